#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "HAL/UnrealMemory.h"
#include "Misc/AssertionMacros.h"
#include "Modules/ModuleInterface.h"
#include "UObject/NameTypes.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

using FInitializeModuleFunctionPtr = IModuleInterface* (*)();

// Loads modules by name: statically registered ones (the engine's own) or shared libraries
// "lib<Name>.so" from the binaries directories, whose exported InitializeModule makes the module.
class CORE_API FModuleManager
{
public:
	static FModuleManager& Get();

	IModuleInterface* LoadModule(const FName InModuleName);
	IModuleInterface& LoadModuleChecked(const FName InModuleName);
	bool UnloadModule(const FName InModuleName);
	bool IsModuleLoaded(const FName InModuleName) const;
	IModuleInterface* GetModule(const FName InModuleName) const;
	void AddBinariesDirectory(const TCHAR* InDirectory, bool bIsGameDirectory);
	void RegisterStaticallyLinkedModule(const FName InModuleName, FInitializeModuleFunctionPtr InInitializer);

	// Runs after a module library is loaded and before its StartupModule, so reflected types
	// that the library registered at load are processed first.
	using FProcessLoadedObjectsCallback = void (*)(FName ModuleName);
	void AddProcessLoadedObjectsCallback(FProcessLoadedObjectsCallback Callback);

	template <typename TModuleInterface>
	static TModuleInterface& GetModuleChecked(const FName ModuleName)
	{
		FModuleManager& ModuleManager = FModuleManager::Get();
		checkf(ModuleManager.IsModuleLoaded(ModuleName), TEXT("Tried to get module interface for unloaded module: '%s'"), *ModuleName.ToString());
		return static_cast<TModuleInterface&>(*ModuleManager.GetModule(ModuleName));
	}
	template <typename TModuleInterface>
	static TModuleInterface* GetModulePtr(const FName ModuleName)
	{
		return static_cast<TModuleInterface*>(Get().GetModule(ModuleName));
	}
	template <typename TModuleInterface>
	static TModuleInterface& LoadModuleChecked(const FName ModuleName)
	{
		return static_cast<TModuleInterface&>(Get().LoadModuleChecked(ModuleName));
	}

private:
	struct FModuleInfo
	{
		std::unique_ptr<IModuleInterface> Module;
		void* LibraryHandle = nullptr;
	};

	FModuleInfo* FindLoaded(const FName InModuleName) const;

	mutable std::recursive_mutex Mutex;
	std::vector<std::pair<FName, FModuleInfo>> Modules;
	std::vector<FString> BinariesDirectories;
	std::vector<std::pair<FName, FInitializeModuleFunctionPtr>> StaticInitializers;
	std::vector<FProcessLoadedObjectsCallback> ProcessLoadedObjectsCallbacks;
};

// Registers an engine module that lives in an engine library, found by LoadModule without dlopen.
struct FStaticallyLinkedModuleRegistrant
{
	FStaticallyLinkedModuleRegistrant(const TCHAR* ModuleName, FInitializeModuleFunctionPtr Initializer)
	{
		FModuleManager::Get().RegisterStaticallyLinkedModule(FName(ModuleName), Initializer);
	}
};

class FDefaultModuleImpl : public IModuleInterface
{
};

// Every allocation of a module goes to the engine allocator. Modules link with -Bsymbolic-functions
// so their own calls bind to these; FMemory uses the C heap, so mixing with other code is safe.
#define REPLACEMENT_OPERATOR_NEW_AND_DELETE                                                                                                              \
	void* operator new(size_t Size) { return FMemory::Malloc(Size ? Size : 1, 16); }                            \
	void* operator new[](size_t Size) { return FMemory::Malloc(Size ? Size : 1, 16); }                          \
	void* operator new(size_t Size, const std::nothrow_t&) noexcept { return FMemory::Malloc(Size ? Size : 1, 16); } \
	void* operator new[](size_t Size, const std::nothrow_t&) noexcept { return FMemory::Malloc(Size ? Size : 1, 16); } \
	void operator delete(void* Ptr) noexcept { FMemory::Free(Ptr); }                                           \
	void operator delete[](void* Ptr) noexcept { FMemory::Free(Ptr); }                                         \
	void operator delete(void* Ptr, size_t) noexcept { FMemory::Free(Ptr); }                                   \
	void operator delete[](void* Ptr, size_t) noexcept { FMemory::Free(Ptr); }

// The module's copy of the engine's debugger-visualiser pointers.
#define UE_VISUALIZERS_HELPERS \
	void* GCoreDebugVisualizerNameTable = FName::GetDebugNameTable();

#define PER_MODULE_BOILERPLATE         \
	UE_VISUALIZERS_HELPERS             \
	REPLACEMENT_OPERATOR_NEW_AND_DELETE

#define IMPLEMENT_MODULE(ModuleImplClass, ModuleName)                       \
	extern "C" DLLEXPORT IModuleInterface* InitializeModule()              \
	{                                                                       \
		return new ModuleImplClass();                                       \
	}                                                                       \
	PER_MODULE_BOILERPLATE

// For the engine's own modules, which live in the engine libraries.
#define IMPLEMENT_ENGINE_MODULE(ModuleImplClass, ModuleName)                                        \
	static IModuleInterface* Initialize##ModuleName##Module() { return new ModuleImplClass(); }     \
	static FStaticallyLinkedModuleRegistrant ModuleRegistrant##ModuleName(TEXT(#ModuleName), &Initialize##ModuleName##Module);
