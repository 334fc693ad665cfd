// Reflection code for ZYLTextureFormats.h, in the form the reflection generator writes it.
#pragma once

#include "UObject/ObjectMacros.h"

// Declares what the reflection code of ZYLTextureFormats.h offers to includers: list macros that
// apply an operation to the enumerators, the functions that construct the enum objects, and the
// StaticEnum specialisations.
class UEnum;

#define FOREACH_ENUM_EZYLOUTPUTTEXTUREFORMAT(op) \
	op(ZPX_BGRA) \
	op(ZPX_RGBA) \
	op(ZPX_UYVY) \
	op(ZPX_I420) \
	op(ZPX_P216) \
	op(ZPX_UYVA) \
	op(ZPX_PA16) \
	op(ZPX_YV12) \
	op(ZPX_NV12) \
	op(ZPX_BGRX) \
	op(ZPX_RGBX) \
	op(ZPX_None)

#define FOREACH_ENUM_EZYLPIXELLAYOUTFORMAT(op) \
	op(ZPL_BGRA) \
	op(ZPL_RGBA) \
	op(ZPL_UYVY) \
	op(ZPL_Unknown)

// An enum can be declared ahead of its enumerators only with a fixed underlying type, so the full
// definitions must also say int.
enum EZYLOutputTextureFormat : int;
enum EZYLPixelLayoutFormat : int;

VELMORASHADERS_API UEnum* Z_Construct_UEnum_VelmoraShaders_EZYLOutputTextureFormat();
VELMORASHADERS_API UEnum* Z_Construct_UEnum_VelmoraShaders_EZYLPixelLayoutFormat();

template <typename EnumType>
UEnum* StaticEnum();
template <>
VELMORASHADERS_API UEnum* StaticEnum<EZYLOutputTextureFormat>();
template <>
VELMORASHADERS_API UEnum* StaticEnum<EZYLPixelLayoutFormat>();
