/*
 * Gives pixel formats fixed numbers with gaps, such as 3 then 10, and declares lookups of
 * per-format facts, whose index has to allow for the unused values.
 */
#pragma once

#include "RHIDefinitions.h"

enum EPixelFormat : uint8
{
	PF_Unknown = 0,
	PF_A32B32G32R32F = 1,
	PF_B8G8R8A8 = 2,
	PF_G8 = 3,
	PF_FloatRGBA = 10,
	PF_R32_FLOAT = 12,
	PF_G16R16F = 13,
	PF_A2B10G10R10 = 16,
	PF_R8G8B8A8 = 30,
	PF_R8G8 = 35,
	PF_R16F = 37,
	PF_MAX = 90,
};

struct FPixelFormatInfo
{
	const TCHAR* Name;
	int32 BlockBytes;
	int32 NumComponents;
	bool Supported;
	EPixelFormat UnrealFormat;
};

// Per-format facts, indexed by EPixelFormat.
RHI_API const FPixelFormatInfo& GetPixelFormatInfo(EPixelFormat Format);
RHI_API bool IsFloatFormat(EPixelFormat Format);
