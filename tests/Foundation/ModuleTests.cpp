/*
 * Follows the shader module through loading, unloading and loading again, and checks what it
 * leaves in process-wide state: the shader directory mapping and the reflected package. That state
 * outlives a test, so tests that need it absent check for that before they load anything.
 */
#include "VelmoraTestModule.h"

#include "Misc/Paths.h"
#include "Shader.h"
#include "ShaderCore.h"
#include "UObject/Package.h"

#include <gtest/gtest.h>

namespace
{
const FString VirtualDirectory(TEXT("/Plugin/ZYLVelmora"));

// Gives null when the virtual directory isn't mapped. The result points at the entry itself, not
// at a copy.
const TPair<FString, FString>* FindMapping(const FString& Virtual)
{
	for (const TPair<FString, FString>& Mapping : AllShaderSourceDirectoryMappings())
	{
		if (Mapping.Key == Virtual)
		{
			return &Mapping;
		}
	}
	return nullptr;
}

TEST(ModuleDeathTest, MissingPluginStopsTheProcessOnIsValid)
{
	// Only the binaries folder is registered, not the plug-in, so the module's library can be
	// found but its plug-in can't. The load happens in the death test's child process and leaves
	// this one without the module.
	FModuleManager::Get().AddBinariesDirectory(*FString(VELMORA_BINARIES_DIR), false);
	EXPECT_DEATH(FModuleManager::Get().LoadModule(FName(TEXT("VelmoraShaders"))), "Assertion failed: IsValid\\(\\)");
}

TEST(ModuleTest, LoadingMapsThePluginShaderDirectory)
{
	// The library's shader types register when it loads, before the module starts and maps its folder.
	ASSERT_EQ(FindMapping(VirtualDirectory), nullptr);
	for (const TCHAR* Type : {TEXT("FCube2EquiShaderDeclaration"), TEXT("FCubeMapOutputPS"), TEXT("FDomeOutputShaderPS"), TEXT("FMirrorDomeShaderPS")})
	{
		EXPECT_NE(FShaderType::GetShaderTypeByName(Type), nullptr) << FString(Type);
	}
	RegisterVelmoraPluginAndBinaries();
	const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(TEXT("ZYLVelmora"));
	ASSERT_TRUE(Plugin.IsValid());
	// Counted while the local pointer holds its own reference, so a higher count after loading
	// would mean that the module had kept one.
	const int32 PluginRefsBefore = Plugin.GetSharedReferenceCount();

	IModuleInterface* Module = FModuleManager::Get().LoadModule(FName(TEXT("VelmoraShaders")));
	ASSERT_NE(Module, nullptr);

	const TPair<FString, FString>* Mapping = FindMapping(VirtualDirectory);
	ASSERT_NE(Mapping, nullptr);
	EXPECT_EQ(Mapping->Value, Plugin->GetBaseDir() + TEXT("/Shaders"));
	// The rest of a virtual path is appended with its leading slash, so a slash at the end here
	// would be doubled.
	EXPECT_FALSE(Mapping->Value.EndsWith(FString(TEXT("/"))));
	EXPECT_TRUE(FPaths::DirectoryExists(Mapping->Value));
	EXPECT_EQ(GetShaderSourceFilePath(FString(TEXT("/Plugin/ZYLVelmora/Private/ZYL360Shader.usf"))), Mapping->Value + TEXT("/Private/ZYL360Shader.usf"));
	// The module keeps no reference to the plug-in.
	EXPECT_EQ(Plugin.GetSharedReferenceCount(), PluginRefsBefore);
}

TEST(ModuleTest, DefaultsOfTheModuleObjectAreTheEngineDefaults)
{
	IModuleInterface& Module = LoadVelmoraShadersModule();
	EXPECT_TRUE(Module.SupportsDynamicReloading());
	EXPECT_TRUE(Module.SupportsAutomaticShutdown());
	EXPECT_FALSE(Module.IsGameModule());
	// The same address shows that a second request returns the loaded module and doesn't make
	// another.
	EXPECT_EQ(&FModuleManager::Get().LoadModuleChecked(FName(TEXT("VelmoraShaders"))), &Module);
}

TEST(ModuleTest, UnloadingKeepsTheMapping)
{
	LoadVelmoraShadersModule();
	// Copied as a string, because the entry may change when the module is unloaded and loaded
	// again.
	const FString Mapped = FindMapping(VirtualDirectory)->Value;
	ASSERT_TRUE(FModuleManager::Get().UnloadModule(FName(TEXT("VelmoraShaders"))));
	EXPECT_FALSE(FModuleManager::Get().IsModuleLoaded(FName(TEXT("VelmoraShaders"))));
	const TPair<FString, FString>* Mapping = FindMapping(VirtualDirectory);
	ASSERT_NE(Mapping, nullptr);
	EXPECT_EQ(Mapping->Value, Mapped);

	// Loading again makes a new module object and maps the same folder again.
	LoadVelmoraShadersModule();
	EXPECT_EQ(FindMapping(VirtualDirectory)->Value, Mapped);
}

TEST(ModuleTest, ReflectedPackageIsMadeWhenTheModuleLoads)
{
	// Holds only while nothing in the process has loaded the module or asked for one of its
	// enumerations, since either makes the package.
	EXPECT_EQ(UPackage::FindPackage(TEXT("/Script/VelmoraShaders")), nullptr);
	LoadVelmoraShadersModule();
	UPackage* Package = UPackage::FindPackage(TEXT("/Script/VelmoraShaders"));
	ASSERT_NE(Package, nullptr);
	EXPECT_TRUE(Package->HasAnyPackageFlags(PKG_CompiledIn));
}

TEST(ModuleDeathTest, GettingAnUnloadedModuleNamesIt)
{
	// The pattern wants both the failed expression and the message with the module's name; its
	// dots and brackets are escaped to match literally.
	EXPECT_DEATH(FModuleManager::GetModuleChecked<IModuleInterface>(FName(TEXT("Renderer"))), "Assertion failed: ModuleManager\\.IsModuleLoaded\\(ModuleName\\).*Tried to get module interface for unloaded module: 'Renderer'");
}
}
