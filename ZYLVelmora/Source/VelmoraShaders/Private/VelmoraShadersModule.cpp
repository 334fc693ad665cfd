#include "VelmoraShadersModule.h"

#include "Interfaces/IPluginManager.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "ShaderCore.h"

void FVelmoraShadersModule::StartupModule()
{
	// The shader types name their sources under this directory; it must stand before they compile.
	const FString PluginShaderDir = FPaths::Combine(IPluginManager::Get().FindPlugin(TEXT("ZYLVelmora"))->GetBaseDir(), TEXT("Shaders"));
	AddShaderSourceDirectoryMapping(TEXT("/Plugin/ZYLVelmora"), PluginShaderDir);
}

void FVelmoraShadersModule::ShutdownModule()
{
}

IMPLEMENT_MODULE(FVelmoraShadersModule, VelmoraShaders)
