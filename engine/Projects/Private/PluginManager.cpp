/*
 * Finds plug-ins on disk and answers queries from the list it built. Search paths accumulate, a
 * refresh scans them all again and rebuilds the list, and lookups read only that list, so a path
 * added without a refresh has no effect until the next one. One mutex guards both the paths and
 * the list.
 */
#include "Interfaces/IPluginManager.h"
#include "Misc/Paths.h"

#include <filesystem>
#include <mutex>
#include <vector>

namespace
{
class FPlugin final : public IPlugin
{
public:
	FPlugin(FString InName, FString InBaseDir, FString InDescriptor) : Name(std::move(InName)), BaseDir(std::move(InBaseDir)), Descriptor(std::move(InDescriptor)) {}
	const FString& GetName() const override { return Name; }
	FString GetBaseDir() const override { return BaseDir; }
	const FString& GetDescriptorFileName() const override { return Descriptor; }

private:
	FString Name;
	FString BaseDir;
	FString Descriptor;
};

class FPluginManager final : public IPluginManager
{
public:
	TSharedPtr<IPlugin> FindPlugin(const FStringView Name) override
	{
		std::lock_guard Lock(Mutex);
		for (const TSharedRef<IPlugin>& Plugin : Plugins)
		{
			if (Plugin->GetName().Equals(FString(Name), true))
			{
				return Plugin;
			}
		}
		return nullptr;
	}

	TArray<TSharedRef<IPlugin>> GetDiscoveredPlugins() override
	{
		std::lock_guard Lock(Mutex);
		// Returns a copy, so a caller can walk it while another thread refreshes.
		return Plugins;
	}

	void AddPluginSearchPath(const FString& ExtraDiscoveryPath, bool bRefresh) override
	{
		{
			// The inner scope releases the mutex before RefreshPluginsList takes it again;
			// std::mutex isn't recursive, so it must not be held across that call.
			std::lock_guard Lock(Mutex);
			SearchPaths.push_back(ExtraDiscoveryPath);
		}
		if (bRefresh)
		{
			RefreshPluginsList();
		}
	}

	// A plug-in is a folder directly under a search path, or the search path itself, holding "<Folder>.uplugin".
	void RefreshPluginsList() override
	{
		namespace fs = std::filesystem;
		std::lock_guard Lock(Mutex);
		Plugins.Empty();
		for (const FString& SearchPath : SearchPaths)
		{
			std::vector<fs::path> Candidates{fs::path(SearchPath.ToUtf8())};
			// With an error code, a missing search path gives an empty iteration instead of an
			// exception.
			std::error_code Error;
			for (const fs::directory_entry& Entry : fs::directory_iterator(Candidates[0], Error))
			{
				if (Entry.is_directory(Error))
				{
					Candidates.push_back(Entry.path());
				}
			}
			for (const fs::path& Folder : Candidates)
			{
				// A folder named Foo qualifies only through Foo.uplugin, and Foo becomes the
				// plug-in's name.
				const fs::path Descriptor = Folder / (Folder.filename().string() + ".uplugin");
				if (fs::is_regular_file(Descriptor, Error))
				{
					Plugins.Add(MakeShared<FPlugin>(FString(Folder.filename().string().c_str()), FString(Folder.string().c_str()), FString(Descriptor.string().c_str())));
				}
			}
		}
	}

private:
	std::mutex Mutex;
	std::vector<FString> SearchPaths;
	TArray<TSharedRef<IPlugin>> Plugins;
};
}

IPluginManager& IPluginManager::Get()
{
	static FPluginManager Manager;
	return Manager;
}
