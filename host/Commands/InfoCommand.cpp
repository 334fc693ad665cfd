/*
 * Starts the engine, then prints the shader directory mappings and the entries of two enums.
 */
#include "HostCommand.h"
#include "HostEngine.h"
#include "HostOptions.h"

#include "CoreMinimal.h"
#include "ShaderCore.h"
#include "UObject/Class.h"
#include "ZYLTextureFormats.h"

#include <cstdio>

namespace
{
void PrintEnum(UEnum* Enum)
{
	std::printf("%s (%s)\n", Enum->GetName().ToUtf8().c_str(), Enum->GetOuter()->GetName().ToUtf8().c_str());
	for (int32 i = 0; i < Enum->NumEnums(); ++i)
	{
		// Names are padded to 12 columns and values to 2, so 3 prints as a space and 3; longer
		// ones widen the row and are not cut.
		std::printf("  %-12s %2lld  \"%s\"\n", Enum->GetNameStringByIndex(i).ToUtf8().c_str(), (long long)Enum->GetValueByIndex(i), Enum->GetDisplayNameStringByIndex(i).ToUtf8().c_str());
	}
}
}

int RunInfoCommand(FHostArgs& Args)
{
	Args.Finish();
	StartHostEngine();
	for (const TPair<FString, FString>& Mapping : AllShaderSourceDirectoryMappings())
	{
		std::printf("shader directory %s -> %s\n", Mapping.Key.ToUtf8().c_str(), Mapping.Value.ToUtf8().c_str());
	}
	PrintEnum(StaticEnum<EZYLOutputTextureFormat>());
	PrintEnum(StaticEnum<EZYLPixelLayoutFormat>());
	return 0;
}
