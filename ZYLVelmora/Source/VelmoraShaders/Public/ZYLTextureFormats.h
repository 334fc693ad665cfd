/*
 * Two unscoped enums name the frame formats and the pixel layouts. Each numbers its own entries:
 * UYVY is 2 in both, but the unknown entry is 11 in the first and 3 in the second, so a value cast
 * from one to the other can change meaning.
 */
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"
#include "ZYLTextureFormats.generated.h"

UENUM()
enum EZYLOutputTextureFormat : int
{
	ZPX_BGRA UMETA(DisplayName = "BGRA 8Bit"),
	ZPX_RGBA UMETA(DisplayName = "RGBA 8Bit"),
	ZPX_UYVY UMETA(DisplayName = "UYVY 8bit"),
	// NDI formats -- unimplemented so far
	ZPX_I420 UMETA(DisplayName = "I420 (NDI)"),
	ZPX_P216 UMETA(DisplayName = "P216 (NDI)"),
	ZPX_UYVA UMETA(DisplayName = "UYVA (NDI)"),
	ZPX_PA16 UMETA(DisplayName = "PA16 (NDI)"),
	ZPX_YV12 UMETA(DisplayName = "YV12 (NDI)"),
	ZPX_NV12 UMETA(DisplayName = "NV12 (NDI)"),
	ZPX_BGRX UMETA(DisplayName = "BGRX (NDI)"),
	ZPX_RGBX UMETA(DisplayName = "RGBX (NDI)"),
	// End NDI
	ZPX_None UMETA(DisplayName = "Unknown Format"),
};

UENUM()
enum EZYLPixelLayoutFormat : int
{
	ZPL_BGRA UMETA(DisplayName = "BGRA"),
	ZPL_RGBA UMETA(DisplayName = "RGBA"),
	ZPL_UYVY UMETA(DisplayName = "UYVY"),
	ZPL_Unknown UMETA(DisplayName = "Unknown Format"),
};
