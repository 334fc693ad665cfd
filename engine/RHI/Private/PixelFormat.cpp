/*
 * Maps a pixel format to its row in a fixed table by linear search and tells float formats apart
 * by a separate list.
 */
#include "PixelFormat.h"

const FPixelFormatInfo& GetPixelFormatInfo(EPixelFormat Format)
{
	static const FPixelFormatInfo Unknown{TEXT("PF_Unknown"), 0, 0, false, PF_Unknown};
	static const FPixelFormatInfo Infos[] = {
		{TEXT("PF_A32B32G32R32F"), 16, 4, true, PF_A32B32G32R32F},
		{TEXT("PF_B8G8R8A8"), 4, 4, true, PF_B8G8R8A8},
		{TEXT("PF_G8"), 1, 1, true, PF_G8},
		{TEXT("PF_FloatRGBA"), 8, 4, true, PF_FloatRGBA},
		{TEXT("PF_R32_FLOAT"), 4, 1, true, PF_R32_FLOAT},
		{TEXT("PF_G16R16F"), 4, 2, true, PF_G16R16F},
		{TEXT("PF_A2B10G10R10"), 4, 4, true, PF_A2B10G10R10},
		{TEXT("PF_R8G8B8A8"), 4, 4, true, PF_R8G8B8A8},
		{TEXT("PF_R8G8"), 2, 2, true, PF_R8G8},
		{TEXT("PF_R16F"), 2, 1, true, PF_R16F},
	};
	for (const FPixelFormatInfo& Info : Infos)
	{
		if (Info.UnrealFormat == Format)
		{
			return Info;
		}
	}
	// A format without a row gets this shared entry of zeros and false, never null.
	return Unknown;
}

bool IsFloatFormat(EPixelFormat Format)
{
	// A new float format must be added here and to Infos.
	return Format == PF_A32B32G32R32F || Format == PF_FloatRGBA || Format == PF_R32_FLOAT || Format == PF_G16R16F || Format == PF_R16F;
}
