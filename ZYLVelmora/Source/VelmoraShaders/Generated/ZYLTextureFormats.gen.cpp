// Reflection code for ZYLTextureFormats.h, in the form the reflection generator writes it.
#include "UObject/GeneratedCppIncludes.h"
#include "ZYLTextureFormats.h"

// Builds the runtime reflection objects for two enums and the script package that holds them, and
// registers them with the engine when the module is loaded. The registration objects at the end
// hand over function pointers, so the enums themselves are built later, on request. A request
// through StaticEnum goes to a file-local getter and on to a constructing function, which reads
// constant parameter tables. Getter and constructing function share one registration info per enum
// but keep their results in separate slots, and a filled slot is returned without building again.
VELMORASHADERS_API UEnum* Z_Construct_UEnum_VelmoraShaders_EZYLOutputTextureFormat();
VELMORASHADERS_API UEnum* Z_Construct_UEnum_VelmoraShaders_EZYLPixelLayoutFormat();
UPackage* Z_Construct_UPackage__Script_VelmoraShaders();

// InnerSingleton holds the enum made from the tables below, OuterSingleton the pointer the getter
// hands out; a null slot means not yet built.
static FEnumRegistrationInfo Z_Registration_Info_UEnum_EZYLOutputTextureFormat;
static UEnum* EZYLOutputTextureFormat_StaticEnum()
{
	if (!Z_Registration_Info_UEnum_EZYLOutputTextureFormat.OuterSingleton)
	{
		// The constructing function goes in as a pointer, while the package is built right here as
		// an argument, so the enum's outer exists before the enum is made.
		Z_Registration_Info_UEnum_EZYLOutputTextureFormat.OuterSingleton = GetStaticEnum(Z_Construct_UEnum_VelmoraShaders_EZYLOutputTextureFormat, (UObject*)Z_Construct_UPackage__Script_VelmoraShaders(), TEXT("EZYLOutputTextureFormat"));
	}
	return Z_Registration_Info_UEnum_EZYLOutputTextureFormat.OuterSingleton;
}
// The getter above is static and cannot be named elsewhere; this exported specialisation is the
// way in for other modules.
template <>
VELMORASHADERS_API UEnum* StaticEnum<EZYLOutputTextureFormat>()
{
	return EZYLOutputTextureFormat_StaticEnum();
}

struct Z_Construct_UEnum_VelmoraShaders_EZYLOutputTextureFormat_Statics
{
	static const UECodeGen_Private::FEnumeratorParam Enumerators[];
	static const UECodeGen_Private::FMetaDataPairParam Enum_MetaDataParams[];
	static const UECodeGen_Private::FEnumParams EnumParams;
};
// Pairs a name with the value taken from the enum itself. A changed value is picked up on
// compiling, but a new or renamed enumerator needs its own row here and in the header's FOREACH
// list.
const UECodeGen_Private::FEnumeratorParam Z_Construct_UEnum_VelmoraShaders_EZYLOutputTextureFormat_Statics::Enumerators[] = {
	{"ZPX_BGRA", (int64)ZPX_BGRA},
	{"ZPX_RGBA", (int64)ZPX_RGBA},
	{"ZPX_UYVY", (int64)ZPX_UYVY},
	{"ZPX_I420", (int64)ZPX_I420},
	{"ZPX_P216", (int64)ZPX_P216},
	{"ZPX_UYVA", (int64)ZPX_UYVA},
	{"ZPX_PA16", (int64)ZPX_PA16},
	{"ZPX_YV12", (int64)ZPX_YV12},
	{"ZPX_NV12", (int64)ZPX_NV12},
	{"ZPX_BGRX", (int64)ZPX_BGRX},
	{"ZPX_RGBX", (int64)ZPX_RGBX},
	{"ZPX_None", (int64)ZPX_None},
};
// Keys have the form Enumerator.Key, apart from the enum-wide ModuleRelativePath. The Comment and
// ToolTip rows of ZPX_I420 and ZPX_None hold section remarks, so ZPX_None has the tip "End NDI"
// beside the display name "Unknown Format".
const UECodeGen_Private::FMetaDataPairParam Z_Construct_UEnum_VelmoraShaders_EZYLOutputTextureFormat_Statics::Enum_MetaDataParams[] = {
	{"ModuleRelativePath", "Public/ZYLTextureFormats.h"},
	{"ZPX_BGRA.DisplayName", "BGRA 8Bit"},
	{"ZPX_BGRA.Name", "ZPX_BGRA"},
	{"ZPX_BGRX.DisplayName", "BGRX (NDI)"},
	{"ZPX_BGRX.Name", "ZPX_BGRX"},
	{"ZPX_I420.Comment", "// NDI formats -- unimplemented so far\n"},
	{"ZPX_I420.DisplayName", "I420 (NDI)"},
	{"ZPX_I420.Name", "ZPX_I420"},
	{"ZPX_I420.ToolTip", "NDI formats -- unimplemented so far"},
	{"ZPX_None.Comment", "// End NDI\n"},
	{"ZPX_None.DisplayName", "Unknown Format"},
	{"ZPX_None.Name", "ZPX_None"},
	{"ZPX_None.ToolTip", "End NDI"},
	{"ZPX_NV12.DisplayName", "NV12 (NDI)"},
	{"ZPX_NV12.Name", "ZPX_NV12"},
	{"ZPX_P216.DisplayName", "P216 (NDI)"},
	{"ZPX_P216.Name", "ZPX_P216"},
	{"ZPX_PA16.DisplayName", "PA16 (NDI)"},
	{"ZPX_PA16.Name", "ZPX_PA16"},
	{"ZPX_RGBA.DisplayName", "RGBA 8Bit"},
	{"ZPX_RGBA.Name", "ZPX_RGBA"},
	{"ZPX_RGBX.DisplayName", "RGBX (NDI)"},
	{"ZPX_RGBX.Name", "ZPX_RGBX"},
	{"ZPX_UYVA.DisplayName", "UYVA (NDI)"},
	{"ZPX_UYVA.Name", "ZPX_UYVA"},
	{"ZPX_UYVY.DisplayName", "UYVY 8bit"},
	{"ZPX_UYVY.Name", "ZPX_UYVY"},
	{"ZPX_YV12.DisplayName", "YV12 (NDI)"},
	{"ZPX_YV12.Name", "ZPX_YV12"},
};
// The package goes in as a function pointer, which lets this table be constant data while no
// package exists yet. The counts follow the arrays through UE_ARRAY_COUNT, here 12 enumerators.
// ECppForm::Regular marks a plain unscoped enum, matching the enumerator names without a prefix.
const UECodeGen_Private::FEnumParams Z_Construct_UEnum_VelmoraShaders_EZYLOutputTextureFormat_Statics::EnumParams = {
	(UObject * (*)()) Z_Construct_UPackage__Script_VelmoraShaders,
	nullptr,
	"EZYLOutputTextureFormat",
	"EZYLOutputTextureFormat",
	Z_Construct_UEnum_VelmoraShaders_EZYLOutputTextureFormat_Statics::Enumerators,
	(int16)UE_ARRAY_COUNT(Z_Construct_UEnum_VelmoraShaders_EZYLOutputTextureFormat_Statics::Enumerators),
	RF_Public | RF_Transient | RF_MarkAsNative,
	EEnumFlags::None,
	(uint8)UEnum::ECppForm::Regular,
	METADATA_PARAMS(Z_Construct_UEnum_VelmoraShaders_EZYLOutputTextureFormat_Statics::Enum_MetaDataParams, (int16)UE_ARRAY_COUNT(Z_Construct_UEnum_VelmoraShaders_EZYLOutputTextureFormat_Statics::Enum_MetaDataParams))
};
UEnum* Z_Construct_UEnum_VelmoraShaders_EZYLOutputTextureFormat()
{
	if (!Z_Registration_Info_UEnum_EZYLOutputTextureFormat.InnerSingleton)
	{
		// ConstructUEnum writes the new enum into InnerSingleton through its first argument, so
		// later calls skip this and return the same object.
		UECodeGen_Private::ConstructUEnum(Z_Registration_Info_UEnum_EZYLOutputTextureFormat.InnerSingleton, Z_Construct_UEnum_VelmoraShaders_EZYLOutputTextureFormat_Statics::EnumParams);
	}
	return Z_Registration_Info_UEnum_EZYLOutputTextureFormat.InnerSingleton;
}

// The second enum needs a registration info of its own: with a shared one, whichever enum came
// second would return the other's object.
static FEnumRegistrationInfo Z_Registration_Info_UEnum_EZYLPixelLayoutFormat;
static UEnum* EZYLPixelLayoutFormat_StaticEnum()
{
	if (!Z_Registration_Info_UEnum_EZYLPixelLayoutFormat.OuterSingleton)
	{
		Z_Registration_Info_UEnum_EZYLPixelLayoutFormat.OuterSingleton = GetStaticEnum(Z_Construct_UEnum_VelmoraShaders_EZYLPixelLayoutFormat, (UObject*)Z_Construct_UPackage__Script_VelmoraShaders(), TEXT("EZYLPixelLayoutFormat"));
	}
	return Z_Registration_Info_UEnum_EZYLPixelLayoutFormat.OuterSingleton;
}
template <>
VELMORASHADERS_API UEnum* StaticEnum<EZYLPixelLayoutFormat>()
{
	return EZYLPixelLayoutFormat_StaticEnum();
}

struct Z_Construct_UEnum_VelmoraShaders_EZYLPixelLayoutFormat_Statics
{
	static const UECodeGen_Private::FEnumeratorParam Enumerators[];
	static const UECodeGen_Private::FMetaDataPairParam Enum_MetaDataParams[];
	static const UECodeGen_Private::FEnumParams EnumParams;
};
const UECodeGen_Private::FEnumeratorParam Z_Construct_UEnum_VelmoraShaders_EZYLPixelLayoutFormat_Statics::Enumerators[] = {
	{"ZPL_BGRA", (int64)ZPL_BGRA},
	{"ZPL_RGBA", (int64)ZPL_RGBA},
	{"ZPL_UYVY", (int64)ZPL_UYVY},
	{"ZPL_Unknown", (int64)ZPL_Unknown},
};
const UECodeGen_Private::FMetaDataPairParam Z_Construct_UEnum_VelmoraShaders_EZYLPixelLayoutFormat_Statics::Enum_MetaDataParams[] = {
	{"ModuleRelativePath", "Public/ZYLTextureFormats.h"},
	{"ZPL_BGRA.DisplayName", "BGRA"},
	{"ZPL_BGRA.Name", "ZPL_BGRA"},
	{"ZPL_RGBA.DisplayName", "RGBA"},
	{"ZPL_RGBA.Name", "ZPL_RGBA"},
	{"ZPL_Unknown.DisplayName", "Unknown Format"},
	{"ZPL_Unknown.Name", "ZPL_Unknown"},
	{"ZPL_UYVY.DisplayName", "UYVY"},
	{"ZPL_UYVY.Name", "ZPL_UYVY"},
};
const UECodeGen_Private::FEnumParams Z_Construct_UEnum_VelmoraShaders_EZYLPixelLayoutFormat_Statics::EnumParams = {
	(UObject * (*)()) Z_Construct_UPackage__Script_VelmoraShaders,
	nullptr,
	"EZYLPixelLayoutFormat",
	"EZYLPixelLayoutFormat",
	Z_Construct_UEnum_VelmoraShaders_EZYLPixelLayoutFormat_Statics::Enumerators,
	(int16)UE_ARRAY_COUNT(Z_Construct_UEnum_VelmoraShaders_EZYLPixelLayoutFormat_Statics::Enumerators),
	RF_Public | RF_Transient | RF_MarkAsNative,
	EEnumFlags::None,
	(uint8)UEnum::ECppForm::Regular,
	METADATA_PARAMS(Z_Construct_UEnum_VelmoraShaders_EZYLPixelLayoutFormat_Statics::Enum_MetaDataParams, (int16)UE_ARRAY_COUNT(Z_Construct_UEnum_VelmoraShaders_EZYLPixelLayoutFormat_Statics::Enum_MetaDataParams))
};
UEnum* Z_Construct_UEnum_VelmoraShaders_EZYLPixelLayoutFormat()
{
	if (!Z_Registration_Info_UEnum_EZYLPixelLayoutFormat.InnerSingleton)
	{
		UECodeGen_Private::ConstructUEnum(Z_Registration_Info_UEnum_EZYLPixelLayoutFormat.InnerSingleton, Z_Construct_UEnum_VelmoraShaders_EZYLPixelLayoutFormat_Statics::EnumParams);
	}
	return Z_Registration_Info_UEnum_EZYLPixelLayoutFormat.InnerSingleton;
}

static FPackageRegistrationInfo Z_Registration_Info_UPackage__Script_VelmoraShaders;
// Builds the package once and returns the stored pointer afterwards. Both enums name this function
// as their outer, so either can be the one that triggers it.
UPackage* Z_Construct_UPackage__Script_VelmoraShaders()
{
	if (!Z_Registration_Info_UPackage__Script_VelmoraShaders.OuterSingleton)
	{
		// The nullptr and 0 after the name are an empty list of singletons, so the package brings
		// no further objects into being with it.
		static const UECodeGen_Private::FPackageParams PackageParams = {
			"/Script/VelmoraShaders",
			nullptr,
			0,
			PKG_CompiledIn | 0x00000000,
			0x5A4C9E31,
			0x7B1D20C6,
			METADATA_PARAMS(nullptr, 0)
		};
		UECodeGen_Private::ConstructUPackage(Z_Registration_Info_UPackage__Script_VelmoraShaders.OuterSingleton, PackageParams);
	}
	return Z_Registration_Info_UPackage__Script_VelmoraShaders.OuterSingleton;
}
// Runs during static initialisation. It repeats the two version words of PackageParams, so a
// change to one pair belongs in the other too.
static FRegisterCompiledInInfo Z_CompiledInDeferPackage_UPackage__Script_VelmoraShaders(Z_Construct_UPackage__Script_VelmoraShaders, TEXT("/Script/VelmoraShaders"), Z_Registration_Info_UPackage__Script_VelmoraShaders, FPackageReloadVersionInfo{0x5A4C9E31, 0x7B1D20C6});

struct Z_CompiledInDeferFile_ZYLTextureFormats_h_Statics
{
	static const FEnumRegisterCompiledInInfo EnumInfo[];
};
// The getters are listed as pointers and called later. The registration infos go in by address, so
// that engine and getter see the same slots.
const FEnumRegisterCompiledInInfo Z_CompiledInDeferFile_ZYLTextureFormats_h_Statics::EnumInfo[] = {
	{EZYLOutputTextureFormat_StaticEnum, TEXT("EZYLOutputTextureFormat"), &Z_Registration_Info_UEnum_EZYLOutputTextureFormat, FEnumReloadVersionInfo{0x3C6E1A52U}},
	{EZYLPixelLayoutFormat_StaticEnum, TEXT("EZYLPixelLayoutFormat"), &Z_Registration_Info_UEnum_EZYLPixelLayoutFormat, FEnumReloadVersionInfo{0x9D0B47E8U}},
};
// The null and 0 pairs are the empty class and struct lists. Objects at namespace scope are
// initialised in order of definition, so the registration infos defined higher up are ready when
// this one refers to them.
static FRegisterCompiledInInfo Z_CompiledInDeferFile_ZYLTextureFormats_h(TEXT("/Script/VelmoraShaders"), nullptr, 0, nullptr, 0, Z_CompiledInDeferFile_ZYLTextureFormats_h_Statics::EnumInfo, UE_ARRAY_COUNT(Z_CompiledInDeferFile_ZYLTextureFormats_h_Statics::EnumInfo));
