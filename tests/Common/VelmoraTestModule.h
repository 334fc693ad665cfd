#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IPluginManager.h"
#include "Modules/ModuleManager.h"

// Makes the plug-in and the module's library known the way the engine's start-up does.
inline void RegisterVelmoraPluginAndBinaries()
{
	static bool bRegistered = false;
	if (!bRegistered)
	{
		bRegistered = true;
		IPluginManager::Get().AddPluginSearchPath(FString(VELMORA_PLUGINS_DIR));
		FModuleManager::Get().AddBinariesDirectory(*FString(VELMORA_BINARIES_DIR), false);
	}
}

inline IModuleInterface& LoadVelmoraShadersModule()
{
	RegisterVelmoraPluginAndBinaries();
	return FModuleManager::Get().LoadModuleChecked(FName(TEXT("VelmoraShaders")));
}
