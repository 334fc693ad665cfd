/*
 * Carries parameter records from reflection code to two construct functions, which hand the result
 * back through a pointer reference. Arrays travel as a bare pointer with a separate count, so both
 * must be changed together.
 */
#pragma once

// What the reflection generator's code includes.
#include "UObject/UObjectBase.h"

namespace UECodeGen_Private
{
struct FEnumeratorParam
{
	const char* NameUTF8;
	int64 Value;
};

struct FMetaDataPairParam
{
	const char* NameUTF8;
	const char* ValueUTF8;
};

using FEnumDisplayNameFn = FString (*)(int32);

struct FEnumParams
{
	UObject* (*OuterFunc)();
	FEnumDisplayNameFn DisplayNameFunc;
	const char* NameUTF8;
	const char* CppTypeUTF8;
	const FEnumeratorParam* Enumerators;
	int16 NumEnumerators;
	EObjectFlags ObjectFlags;
	EEnumFlags EnumFlags;
	uint8 CppForm;
	const FMetaDataPairParam* MetaDataArray;
	int16 NumMetaData;
};

struct FPackageParams
{
	const char* NameUTF8;
	UObject* (*const* SingletonFuncArray)();
	int32 NumSingletons;
	uint32 PackageFlags;
	uint32 BodyCRC;
	uint32 DeclarationsCRC;
	const FMetaDataPairParam* MetaDataArray;
	int32 NumMetaData;
};

COREUOBJECT_API void ConstructUPackage(UPackage*& OutPackage, const FPackageParams& Params);
COREUOBJECT_API void ConstructUEnum(UEnum*& OutEnum, const FEnumParams& Params);
}

// Expands to two initialisers, filling a record's MetaDataArray and then its count, so those two
// fields must stay adjacent.
#define METADATA_PARAMS(x, y) x, y
