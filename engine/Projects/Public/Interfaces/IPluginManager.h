#pragma once

#include "CoreMinimal.h"

#ifndef PROJECTS_API
#define PROJECTS_API DLLEXPORT
#endif

class IPlugin
{
public:
	virtual ~IPlugin() = default;
	virtual const FString& GetName() const = 0;
	// The folder that holds the plug-in's descriptor.
	virtual FString GetBaseDir() const = 0;
	virtual const FString& GetDescriptorFileName() const = 0;
};

// Knows the plug-ins found under its search paths: a folder with a "<Name>.uplugin" descriptor.
class PROJECTS_API IPluginManager
{
public:
	virtual ~IPluginManager() = default;
	static IPluginManager& Get();

	virtual TSharedPtr<IPlugin> FindPlugin(const FStringView Name) = 0;
	virtual TArray<TSharedRef<IPlugin>> GetDiscoveredPlugins() = 0;
	virtual void AddPluginSearchPath(const FString& ExtraDiscoveryPath, bool bRefresh = true) = 0;
	virtual void RefreshPluginsList() = 0;
};
