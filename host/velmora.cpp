// velmora: loads the VelmoraShaders module as the engine does and drives it.
#include "CoreMinimal.h"
#include "Interfaces/IPluginManager.h"
#include "Modules/ModuleManager.h"
#include "ShaderCore.h"
#include "UObject/Class.h"
#include "ZYLTextureFormats.h"

#include <cstdio>
#include <cstring>

namespace
{
void PrintEnum(UEnum* Enum)
{
	std::printf("%s (%s)\n", Enum->GetName().ToUtf8().c_str(), Enum->GetOuter()->GetName().ToUtf8().c_str());
	for (int32 i = 0; i < Enum->NumEnums(); ++i)
	{
		std::printf("  %-12s %2lld  \"%s\"\n", Enum->GetNameStringByIndex(i).ToUtf8().c_str(), (long long)Enum->GetValueByIndex(i), Enum->GetDisplayNameStringByIndex(i).ToUtf8().c_str());
	}
}

int RunInfo()
{
	IPluginManager::Get().AddPluginSearchPath(FString(VELMORA_PLUGINS_DIR));
	FModuleManager::Get().AddBinariesDirectory(*FString(VELMORA_BINARIES_DIR), false);
	if (!FModuleManager::Get().LoadModule(FName(TEXT("VelmoraShaders"))))
	{
		std::fprintf(stderr, "velmora: the module VelmoraShaders could not be loaded\n");
		return 1;
	}
	for (const TPair<FString, FString>& Mapping : AllShaderSourceDirectoryMappings())
	{
		std::printf("shader directory %s -> %s\n", Mapping.Key.ToUtf8().c_str(), Mapping.Value.ToUtf8().c_str());
	}
	PrintEnum(StaticEnum<EZYLOutputTextureFormat>());
	PrintEnum(StaticEnum<EZYLPixelLayoutFormat>());
	return 0;
}
}

int main(int argc, char** argv)
{
	if (argc < 2 || std::strcmp(argv[1], "info") == 0)
	{
		return RunInfo();
	}
	std::fprintf(stderr, "usage: velmora info\n");
	return 2;
}
