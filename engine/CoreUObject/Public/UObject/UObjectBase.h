#pragma once

#include "UObject/Class.h"
#include "UObject/Package.h"

struct FEnumReloadVersionInfo
{
	uint32 Hash;
};

struct FPackageReloadVersionInfo
{
	uint32 BodyHash;
	uint32 DeclarationsHash;
};

// Caches of one reflected type: the object made by its constructor (inner) and by its lookup (outer).
template <typename T, typename V>
struct TRegistrationInfo
{
	T* InnerSingleton = nullptr;
	T* OuterSingleton = nullptr;
	V ReloadVersionInfo{};
};

using FEnumRegistrationInfo = TRegistrationInfo<UEnum, FEnumReloadVersionInfo>;
using FPackageRegistrationInfo = TRegistrationInfo<UPackage, FPackageReloadVersionInfo>;

struct FEnumRegisterCompiledInInfo
{
	UEnum* (*OuterRegister)();
	const TCHAR* Name;
	FEnumRegistrationInfo* Info;
	FEnumReloadVersionInfo VersionInfo;
};

struct FClassRegisterCompiledInInfo;
struct FStructRegisterCompiledInInfo;

// Recorded when a library loads; the engine makes the objects once the library's module is loaded.
COREUOBJECT_API void RegisterCompiledInInfo(UPackage* (*InOuterRegister)(), const TCHAR* InPackageName, FPackageRegistrationInfo& InInfo, const FPackageReloadVersionInfo& InVersionInfo);
COREUOBJECT_API void RegisterCompiledInInfo(const TCHAR* PackageName, const FClassRegisterCompiledInInfo* ClassInfo, size_t NumClassInfo, const FStructRegisterCompiledInInfo* StructInfo, size_t NumStructInfo, const FEnumRegisterCompiledInInfo* EnumInfo, size_t NumEnumInfo);

// Makes every package and enumeration registered since the last call. Returns how many were made.
COREUOBJECT_API int32 ProcessNewlyLoadedUObjects();

// Given an enumeration's constructor, its package and its name, the enumeration.
COREUOBJECT_API UEnum* GetStaticEnum(UEnum* (*InRegister)(), UObject* EnumOuter, const TCHAR* EnumName);

// Registers from a static initialiser.
struct FRegisterCompiledInInfo
{
	template <typename... Args>
	explicit FRegisterCompiledInInfo(Args&&... InArgs)
	{
		RegisterCompiledInInfo(std::forward<Args>(InArgs)...);
	}
};
