/*
 * Declares the module whose startup maps the plug-in's shader directory.
 */
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

class FVelmoraShadersModule : public IModuleInterface
{
public:
	virtual void StartupModule() override;
	virtual void ShutdownModule() override;
};
