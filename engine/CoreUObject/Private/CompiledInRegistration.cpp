/*
 * Queues packages and enums at registration and builds them later. RegisterCompiledInInfo fills
 * the queues, and ProcessNewlyLoadedUObjects empties them by calling the queued functions.
 * ConstructUPackage and ConstructUEnum create the objects and hand them to FRegistry, which owns
 * them and which StaticFindObject searches. One mutex guards the queues and the object list.
 */
#include "UObject/GeneratedCppIncludes.h"
#include "Modules/ModuleManager.h"
#include "UObject/UObjectGlobals.h"

#include <memory>
#include <mutex>
#include <vector>

namespace
{
struct FPendingPackage
{
	UPackage* (*Register)();
	FPackageRegistrationInfo* Info;
};

struct FRegistry
{
	// Recursive, because ProcessNewlyLoadedUObjects holds it while the registered functions run,
	// and the construct functions lock it again on the same thread.
	std::recursive_mutex Mutex;
	std::vector<FPendingPackage> PendingPackages;
	std::vector<FEnumRegisterCompiledInInfo> PendingEnums;
	// Each object has its own allocation, so the raw pointers handed out stay valid when the
	// vector grows.
	std::vector<std::unique_ptr<UObject>> Objects;

	static FRegistry& Get()
	{
		// Made on first use, so static initialisers elsewhere can register before this file's own
		// globals exist.
		static FRegistry Registry;
		return Registry;
	}
};

// Newly loaded modules get their reflected types made before their start-up.
struct FHookModuleManager
{
	// Runs during static initialisation through the global below. The callback ignores the module
	// name, since one pass handles whatever is pending.
	FHookModuleManager()
	{
		FModuleManager::Get().AddProcessLoadedObjectsCallback([](FName) { ProcessNewlyLoadedUObjects(); });
	}
} GHookModuleManager;

FString Utf8(const char* Text)
{
	return FString(Text);
}
}

void RegisterCompiledInInfo(UPackage* (*InOuterRegister)(), const TCHAR* InPackageName, FPackageRegistrationInfo& InInfo, const FPackageReloadVersionInfo& InVersionInfo)
{
	FRegistry& Registry = FRegistry::Get();
	std::lock_guard Lock(Registry.Mutex);
	InInfo.ReloadVersionInfo = InVersionInfo;
	// Only the address of InInfo is queued, so it should be an object of static lifetime.
	Registry.PendingPackages.push_back({InOuterRegister, &InInfo});
}

void RegisterCompiledInInfo(const TCHAR* PackageName, const FClassRegisterCompiledInInfo* ClassInfo, size_t NumClassInfo, const FStructRegisterCompiledInInfo* StructInfo, size_t NumStructInfo, const FEnumRegisterCompiledInInfo* EnumInfo, size_t NumEnumInfo)
{
	FRegistry& Registry = FRegistry::Get();
	std::lock_guard Lock(Registry.Mutex);
	for (size_t i = 0; i < NumEnumInfo; ++i)
	{
		EnumInfo[i].Info->ReloadVersionInfo = EnumInfo[i].VersionInfo;
		Registry.PendingEnums.push_back(EnumInfo[i]);
	}
}

int32 ProcessNewlyLoadedUObjects()
{
	FRegistry& Registry = FRegistry::Get();
	std::lock_guard Lock(Registry.Mutex);
	// The queues are emptied before any function runs. A function that registers more adds to the
	// fresh queues, not to the vectors being walked, and those entries wait for the next call.
	const std::vector<FPendingPackage> Packages = std::exchange(Registry.PendingPackages, {});
	const std::vector<FEnumRegisterCompiledInInfo> Enums = std::exchange(Registry.PendingEnums, {});
	for (const FPendingPackage& Package : Packages)
	{
		Package.Register();
	}
	for (const FEnumRegisterCompiledInInfo& Enum : Enums)
	{
		Enum.OuterRegister();
	}
	// Counts queue entries, not new objects: 1 package and 3 enums give 4 even if some already
	// existed.
	return int32(Packages.size() + Enums.size());
}

UEnum* GetStaticEnum(UEnum* (*InRegister)(), UObject* EnumOuter, const TCHAR* EnumName)
{
	UEnum* Result = InRegister();
	// A null result, a different outer or a different name stops the process.
	checkf(Result && Result->GetOuter() == EnumOuter && Result->GetName() == EnumName, TEXT("Enumeration %s not found in its package"), EnumName);
	return Result;
}

// A linear search over direct children only: an object nested deeper is not found from its
// outermost owner, and a null Outer matches objects that have none.
UObject* StaticFindObject(UObject* Outer, const TCHAR* Name)
{
	FRegistry& Registry = FRegistry::Get();
	std::lock_guard Lock(Registry.Mutex);
	const FName Wanted(Name);
	for (const std::unique_ptr<UObject>& Object : Registry.Objects)
	{
		if (Object->GetOuter() == Outer && Object->GetFName() == Wanted)
		{
			return Object.get();
		}
	}
	return nullptr;
}

UPackage* UPackage::FindPackage(const TCHAR* PackageName)
{
	// The cast gives null both when nothing is found and when the object found is not a package.
	return dynamic_cast<UPackage*>(StaticFindObject(nullptr, PackageName));
}

namespace UECodeGen_Private
{
void ConstructUPackage(UPackage*& OutPackage, const FPackageParams& Params)
{
	// OutPackage is the caller's slot for the one instance, so repeated calls do nothing.
	if (OutPackage)
	{
		return;
	}
	auto Package = std::make_unique<UPackage>(FName(Utf8(Params.NameUTF8)), RF_Public, Params.PackageFlags | PKG_CompiledIn);
	// Set before the singleton functions run, so one that asks for this package again gets this
	// pointer through the early return above instead of building a second package.
	OutPackage = Package.get();
	FRegistry& Registry = FRegistry::Get();
	std::lock_guard Lock(Registry.Mutex);
	Registry.Objects.push_back(std::move(Package));
	for (int32 i = 0; i < Params.NumSingletons; ++i)
	{
		Params.SingletonFuncArray[i]();
	}
}

void ConstructUEnum(UEnum*& OutEnum, const FEnumParams& Params)
{
	if (OutEnum)
	{
		return;
	}
	UObject* Outer = Params.OuterFunc ? Params.OuterFunc() : nullptr;
	auto Enum = std::make_unique<UEnum>(FName(Utf8(Params.NameUTF8)), Outer, Params.ObjectFlags);
	OutEnum = Enum.get();

	const UEnum::ECppForm CppForm = UEnum::ECppForm(Params.CppForm);
	// Regular enums keep bare enumerator names. Other forms are qualified: type EColor and
	// enumerator Red give EColor::Red.
	const FString Prefix = CppForm == UEnum::ECppForm::Regular ? FString() : Utf8(Params.CppTypeUTF8) + TEXT("::");
	TArray<TPair<FName, int64>> Names;
	for (int16 i = 0; i < Params.NumEnumerators; ++i)
	{
		Names.Add({FName(Prefix + Utf8(Params.Enumerators[i].NameUTF8)), Params.Enumerators[i].Value});
	}
	Enum->SetEnums(Names, CppForm, Params.EnumFlags);
	Enum->SetCppType(Utf8(Params.CppTypeUTF8));
	for (int16 i = 0; i < Params.NumMetaData; ++i)
	{
		// The temporary string behind the key pointer lives until the end of this statement, which
		// covers the call.
		Enum->SetMetaData(*Utf8(Params.MetaDataArray[i].NameUTF8), Utf8(Params.MetaDataArray[i].ValueUTF8));
	}

	FRegistry& Registry = FRegistry::Get();
	std::lock_guard Lock(Registry.Mutex);
	// Added only once names and metadata are filled in, so StaticFindObject cannot return a
	// half-built enum.
	Registry.Objects.push_back(std::move(Enum));
}
}
