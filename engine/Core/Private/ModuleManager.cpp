/*
 * Loads modules by name and owns them until they are unloaded. A registered initialiser is
 * preferred; otherwise the binaries directories are searched for a shared library. Loading holds
 * the mutex throughout, even while library code and StartupModule run. These can call back into
 * the manager on the same thread, so the mutex has to be recursive.
 */
#include "Modules/ModuleManager.h"
#include "Misc/Paths.h"

#include <dlfcn.h>
#include <cstdio>

FModuleManager& FModuleManager::Get()
{
	static FModuleManager Instance;
	return Instance;
}

// Takes no lock: callers hold Mutex, and the pointer into Modules is good only while they do.
FModuleManager::FModuleInfo* FModuleManager::FindLoaded(const FName InModuleName) const
{
	for (const auto& [Name, Info] : Modules)
	{
		if (Name == InModuleName)
		{
			return const_cast<FModuleInfo*>(&Info);
		}
	}
	return nullptr;
}

IModuleInterface* FModuleManager::LoadModule(const FName InModuleName)
{
	std::lock_guard Lock(Mutex);
	if (FModuleInfo* Loaded = FindLoaded(InModuleName))
	{
		return Loaded->Module.get();
	}

	FModuleInfo Info;
	FInitializeModuleFunctionPtr Initializer = nullptr;
	for (const auto& [Name, Function] : StaticInitializers)
	{
		if (Name == InModuleName)
		{
			// The search goes on after a match, so the latest registration of a name wins.
			Initializer = Function;
		}
	}
	// Skipped entirely when an initialiser is registered. Otherwise directories are tried in
	// order, and Renderer is looked for as libRenderer.so.
	for (size_t i = 0; !Initializer && i < BinariesDirectories.size(); ++i)
	{
		const FString LibraryPath = FPaths::Combine(BinariesDirectories[i], FString(TEXT("lib")) + InModuleName.ToString() + TEXT(".so"));
		if (!FPaths::FileExists(LibraryPath))
		{
			continue;
		}
		// Loading runs the library's static initialisers before anything else of it.
		Info.LibraryHandle = dlopen(LibraryPath.ToUtf8().c_str(), RTLD_NOW | RTLD_LOCAL);
		// A library that exists but does not load ends the search; later directories are not
		// tried.
		if (!Info.LibraryHandle)
		{
			std::fprintf(stderr, "Module '%s' failed to load: %s\n", InModuleName.ToString().ToUtf8().c_str(), dlerror());
			return nullptr;
		}
		// An engine library registers its module while it loads; a plug-in library exports its entry.
		for (const auto& [Name, Function] : StaticInitializers)
		{
			if (Name == InModuleName)
			{
				Initializer = Function;
			}
		}
		if (!Initializer)
		{
			Initializer = reinterpret_cast<FInitializeModuleFunctionPtr>(dlsym(Info.LibraryHandle, "InitializeModule"));
		}
		if (!Initializer)
		{
			std::fprintf(stderr, "Module '%s' has no InitializeModule\n", InModuleName.ToString().ToUtf8().c_str());
			return nullptr;
		}
	}
	if (!Initializer)
	{
		return nullptr;
	}

	Info.Module.reset(Initializer());
	if (!Info.Module)
	{
		return nullptr;
	}
	IModuleInterface* Module = Info.Module.get();
	// The module is listed before the callbacks and StartupModule run, so lookups made from them
	// find it. Moving Info leaves the module's address unchanged.
	Modules.emplace_back(InModuleName, std::move(Info));
	for (FProcessLoadedObjectsCallback Callback : ProcessLoadedObjectsCallbacks)
	{
		Callback(InModuleName);
	}
	Module->StartupModule();
	Module->PostLoadCallback();
	return Module;
}

IModuleInterface& FModuleManager::LoadModuleChecked(const FName InModuleName)
{
	IModuleInterface* Module = LoadModule(InModuleName);
	checkf(Module, TEXT("Failed to load module '%s'"), *InModuleName.ToString());
	return *Module;
}

bool FModuleManager::UnloadModule(const FName InModuleName)
{
	std::unique_ptr<IModuleInterface> Module;
	{
		std::lock_guard Lock(Mutex);
		for (auto It = Modules.begin(); It != Modules.end(); ++It)
		{
			if (It->first == InModuleName)
			{
				// Ownership is taken under the lock, but the shutdown calls run after it is
				// released. By then the module no longer counts as loaded.
				Module = std::move(It->second.Module);
				Modules.erase(It);
				break;
			}
		}
	}
	if (!Module)
	{
		return false;
	}
	Module->PreUnloadCallback();
	Module->ShutdownModule();
	// The library stays mapped: its exit-time destructors run when the process ends.
	Module.reset();
	return true;
}

bool FModuleManager::IsModuleLoaded(const FName InModuleName) const
{
	std::lock_guard Lock(Mutex);
	return FindLoaded(InModuleName) != nullptr;
}

IModuleInterface* FModuleManager::GetModule(const FName InModuleName) const
{
	std::lock_guard Lock(Mutex);
	FModuleInfo* Info = FindLoaded(InModuleName);
	return Info ? Info->Module.get() : nullptr;
}

void FModuleManager::AddBinariesDirectory(const TCHAR* InDirectory, bool bIsGameDirectory)
{
	std::lock_guard Lock(Mutex);
	const FString Directory(InDirectory);
	if (bIsGameDirectory)
	{
		// Game directories go to the front, so they are searched before the others, the latest
		// added first.
		BinariesDirectories.insert(BinariesDirectories.begin(), Directory);
	}
	else
	{
		BinariesDirectories.push_back(Directory);
	}
}

void FModuleManager::RegisterStaticallyLinkedModule(const FName InModuleName, FInitializeModuleFunctionPtr InInitializer)
{
	std::lock_guard Lock(Mutex);
	StaticInitializers.emplace_back(InModuleName, InInitializer);
}

void FModuleManager::AddProcessLoadedObjectsCallback(FProcessLoadedObjectsCallback Callback)
{
	std::lock_guard Lock(Mutex);
	ProcessLoadedObjectsCallbacks.push_back(Callback);
}
