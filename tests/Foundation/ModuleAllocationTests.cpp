/*
 * Checks that a module library uses its own operator new and delete without offering them to the
 * rest of the process, and that its allocations fail in the engine's way. Libraries are opened by
 * path with dlopen, and the dynamic linker is asked which file defines each operator.
 */
#include "CoreMinimal.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace
{
// The mangled names dlsym needs: plain, array and nothrow new, then plain, array and sized delete.
const char* const ReplacementOperators[] = {
	"_Znwm", "_Znam", "_ZnwmRKSt9nothrow_t", "_ZnamRKSt9nothrow_t", "_ZdlPv", "_ZdaPv", "_ZdlPvm", "_ZdaPvm",
};

std::string LibraryPath(const char* Name)
{
	return std::string(VELMORA_BINARIES_DIR) + "/" + Name;
}

// The file of the library that defines what a lookup of Symbol from Handle finds.
std::string DefiningLibrary(void* Handle, const char* Symbol)
{
	// A symbol that isn't found, or has no known file, gives an empty string.
	Dl_info Info{};
	void* Address = dlsym(Handle, Symbol);
	return Address && dladdr(Address, &Info) && Info.dli_fname ? std::string(Info.dli_fname) : std::string();
}

TEST(ModuleAllocationTest, ModuleLibrariesKeepTheirOperatorNewAndDeleteToThemselves)
{
	for (const char* Library : {"libVelmoraShaders.so", "libVelmoraAllocationTest.so"})
	{
		void* Handle = dlopen(LibraryPath(Library).c_str(), RTLD_NOW | RTLD_LOCAL);
		ASSERT_NE(Handle, nullptr) << dlerror();
		for (const char* Operator : ReplacementOperators)
		{
			// A lookup from the library's handle searches the library itself first.
			const std::string FromModule = DefiningLibrary(Handle, Operator);
			// An empty name would pass the suffix checks below, so it is ruled out first.
			EXPECT_FALSE(FromModule.empty()) << Operator;
			EXPECT_FALSE(FromModule.ends_with(Library)) << Library << " exports " << Operator;
			EXPECT_FALSE(DefiningLibrary(RTLD_DEFAULT, Operator).ends_with(Library)) << "the process takes " << Operator << " from " << Library;
		}
		dlclose(Handle);
	}
}

TEST(ModuleAllocationDeathTest, FailedAllocationInAModuleNamesTheSizeAndExitsWith1)
{
	void* Handle = dlopen(LibraryPath("libVelmoraAllocationTest.so").c_str(), RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(Handle, nullptr) << dlerror();
	auto* AllocateInModule = reinterpret_cast<void* (*)(SIZE_T)>(dlsym(Handle, "AllocateInModule"));
	ASSERT_NE(AllocateInModule, nullptr);
	// 1 << 62 is 4611686018427387904 bytes, more than can be allocated. The standard operator new
	// would throw here instead of exiting with code 1.
	EXPECT_EXIT(AllocateInModule(SIZE_T(1) << 62), testing::ExitedWithCode(1), "Ran out of memory allocating 4611686018427387904 bytes with alignment 16\n$");
}
}
