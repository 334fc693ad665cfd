/*
 * Checks a shader compiler from HLSL source through SPIR-V and reflection to its disk cache, by
 * compiling small shaders and comparing the results with values worked out by hand. Request()
 * builds the input, a resolver turns virtual paths into source text, and Compile() returns the
 * module, its reflection, messages and cache state in one FCompileResult. The cache tests give
 * each test its own folder and compile the same request repeatedly. They tell a hit from a compile
 * by differences in GetRealCompileCount(), and their steps must stay in order, since each depends
 * on the entry left on disk before it.
 */
#include "ShaderCache.h"
#include "ShaderCompiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program. It is handed to posix_spawn so
// that the validator inherits the environment of the test.
extern char** environ;

namespace fs = std::filesystem;
using namespace ShaderCompilerBackend;

namespace
{

// The trailing slash matters: the resolver strips this prefix and needs a relative remainder.
// PrivateDir is built from this string during static initialisation, so it has to stay below it in
// the same file.
const std::string PluginRoot = "/Plugin/ZYLVelmora/";
const std::string PrivateDir = PluginRoot + "Private/";

// Maps the two virtual roots onto the fixture folder, as the engine layer's directory mappings do,
// and counts how often each virtual path is read.
struct FFixtureResolver
{
	// Held by shared pointer so that copies of the resolver count into one map. A test can pass
	// its resolver to Compile() and read the counts from its own object afterwards, and the const
	// call operator can still increment them.
	std::shared_ptr<std::map<std::string, int>> Reads = std::make_shared<std::map<std::string, int>>();

	std::optional<std::string> operator()(const std::string& VirtualPath) const
	{
		// Counted before the lookup, so requests for paths that do not exist show up too.
		++(*Reads)[VirtualPath];
		const std::pair<std::string, std::string> Mappings[] = {
			{"/Engine/", "Engine/"},
			{PluginRoot, "Plugin/"},
		};
		for (const auto& [Virtual, Folder] : Mappings)
		{
			// Searching backwards from position 0 can match only at the start, which makes this a
			// prefix test.
			if (VirtualPath.rfind(Virtual, 0) == 0)
			{
				// For example "/Plugin/ZYLVelmora/Private/Common.ush" loses its root and is opened
				// as "Plugin/Private/Common.ush" below the fixture folder. A remainder that began
				// with a slash would make operator/ discard the fixture folder.
				std::ifstream File(fs::path(SHADER_COMPILER_FIXTURE_DIR) / Folder / VirtualPath.substr(Virtual.size()));
				if (!File)
				{
					// A file that cannot be opened and a path outside both roots give the same
					// answer, no source at all, which is distinct from a file with empty text.
					return std::nullopt;
				}
				std::stringstream Text;
				Text << File.rdbuf();
				return Text.str();
			}
		}
		return std::nullopt;
	}
};

FCompileRequest Request(const std::string& File, const std::string& Entry, EStage Stage,
						std::vector<std::pair<std::string, std::string>> Defines = {})
{
	// The braces fill the request by position, so the values must follow the order of the fields
	// in FCompileRequest. File is relative to PrivateDir.
	return FCompileRequest{PrivateDir + File, Entry, Stage, std::move(Defines), ""};
}

// Uses EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
// returns a value. A failed compile therefore still returns, and callers must check the pointers
// they look up before using them.
FCompileResult CompileFixture(const FCompileRequest& In)
{
	FCompileResult Result = Compile(In, FFixtureResolver{});
	EXPECT_TRUE(Result.bSucceeded) << In.VirtualPath << ":" << In.EntryPoint << "\n" << Result.Errors;
	return Result;
}

// Lists each descriptor on a line of its own. The tests append this to their assertions, so that a
// failure shows what the reflection did contain.
std::string Describe(const FReflection& Reflection)
{
	std::string Text;
	for (const FUniformBlock& Block : Reflection.UniformBlocks)
	{
		Text += "block " + Block.Name + " set " + std::to_string(Block.Set) + " binding " + std::to_string(Block.Binding) + "\n";
	}
	for (const FResource& Resource : Reflection.Resources)
	{
		Text += "resource " + Resource.Name + " set " + std::to_string(Resource.Set) + " binding " +
				std::to_string(Resource.Binding) + "\n";
	}
	return Text;
}

// Every descriptor (blocks and resources) of one stage: set must be the stage's, bindings distinct.
void ExpectStageBindings(const FReflection& Reflection, uint32_t ExpectedSet)
{
	// Duplicates disappear in the set but not in Count: two descriptors that share binding 1 leave
	// one element against a count of 2. Blocks and resources go through the same check because
	// they share the binding numbers of a set.
	std::set<uint32_t> Bindings;
	size_t Count = 0;
	auto Check = [&](const std::string& Name, uint32_t Set, uint32_t Binding) {
		EXPECT_EQ(Set, ExpectedSet) << Name << " in the wrong set\n" << Describe(Reflection);
		Bindings.insert(Binding);
		++Count;
	};
	for (const FUniformBlock& Block : Reflection.UniformBlocks)
	{
		Check(Block.Name, Block.Set, Block.Binding);
	}
	for (const FResource& Resource : Reflection.Resources)
	{
		Check(Resource.Name, Resource.Set, Resource.Binding);
	}
	EXPECT_EQ(Bindings.size(), Count) << "bindings collide\n" << Describe(Reflection);
}

// A fresh cache folder per test and process: ctest runs tests in parallel.
class CacheTest : public ::testing::Test
{
protected:
	// Leaves the folder absent, not empty, so the first compile of a test also covers creating it.
	// The removal clears what a crashed process with the same id may have left, and is harmless
	// when there is nothing to remove.
	void SetUp() override
	{
		const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
		// Names of parameterised tests contain slashes, as in "ShaderCompiler/CacheInvalidation",
		// which would turn into nested folders if they were not replaced below.
		std::string Name = std::string(Info->test_suite_name()) + "." + Info->name();
		for (char& C : Name)
		{
			// The cast is needed because isalnum is undefined for negative char values.
			C = std::isalnum(static_cast<unsigned char>(C)) ? C : '_';
		}
		CacheDir = (fs::temp_directory_path() / ("ShaderCompilerTests-" + std::to_string(::getpid()) + "-" + Name)).string();
		fs::remove_all(CacheDir);
	}
	void TearDown() override { fs::remove_all(CacheDir); }

	// Returns an equal request on every call, so repeated compiles within a test address the same
	// cache entry.
	FCompileRequest CachedRequest() const
	{
		FCompileRequest In = Request("LooseParams.usf", "MainPS", EStage::Pixel);
		In.CacheDir = CacheDir;
		return In;
	}

	std::string CacheDir;
};

// Looks at the file name alone, so a folder with ".tmp." in its name does not count.
bool IsTempFile(const fs::path& Path)
{
	return Path.filename().string().find(".tmp.") != std::string::npos;
}

} // namespace

// The expected layout adds up by hand: V ends at 16 + 12 = 28, where InvertAlpha fits into the
// last 4 bytes of the slot, and the matrix follows at 32. V is not read by the entry point, yet
// keeps its place and is reported with bActive false.
TEST(ShaderCompiler, LooseParametersReflectOffsetsSizesAndActivity)
{
	const FCompileResult Result = CompileFixture(Request("LooseParams.usf", "MainPS", EStage::Pixel));
	const FUniformBlock* Globals = FindGlobalBlock(Result.Reflection);
	ASSERT_NE(Globals, nullptr) << Describe(Result.Reflection);
	EXPECT_EQ(Globals->Set, 1u);
	// The last member starts at 32 and takes 64 bytes, which gives 96.
	EXPECT_EQ(Globals->Size, 96u);

	// std140-like: a float3 starts a new 16-byte slot and an int packs in behind it.
	struct FCase
	{
		const char* Name;
		uint32_t Offset;
		uint32_t Size;
		bool bActive;
		EScalarType Type;
	};
	const FCase Cases[] = {
		{"A", 0, 4, true, EScalarType::Float},
		{"V", 16, 12, false, EScalarType::Float},
		{"InvertAlpha", 28, 4, true, EScalarType::Int},
		{"DomeRotMat", 32, 64, true, EScalarType::Float},
	};
	// Comparing the count first catches members that the table does not know, which the lookups by
	// name below would miss.
	ASSERT_EQ(Globals->Members.size(), std::size(Cases));
	for (const FCase& Case : Cases)
	{
		const FUniformMember* Member = FindMember(*Globals, Case.Name);
		ASSERT_NE(Member, nullptr) << Case.Name;
		EXPECT_EQ(Member->Offset, Case.Offset) << Case.Name;
		EXPECT_EQ(Member->Size, Case.Size) << Case.Name;
		EXPECT_EQ(Member->bActive, Case.bActive) << Case.Name;
		EXPECT_EQ(Member->ScalarType, Case.Type) << Case.Name;
	}
}

// Counterpart to the inactive member V above: one unread member stays in the block as long as
// others are read, but when an entry point reads none of them the whole block must be gone.
TEST(ShaderCompiler, EntryPointReadingNoGlobalHasNoGlobalBlock)
{
	const FCompileResult Result = CompileFixture(Request("LooseParams.usf", "TextureOnlyPS", EStage::Pixel));
	EXPECT_EQ(FindGlobalBlock(Result.Reflection), nullptr) << Describe(Result.Reflection);
	EXPECT_NE(FindResource(Result.Reflection, "FaceTexture"), nullptr) << Describe(Result.Reflection);
}

// HLSL rows are represented as SPIR-V columns, so row_major in the source appears as ColMajor in
// the reflection. With a stride of 16, element [2][3] lies 16 * 2 + 4 * 3 = 44 bytes into the
// matrix.
TEST(ShaderCompiler, RowMajorPragmaMakesHlslRowsContiguous)
{
	const FCompileResult Result = CompileFixture(Request("LooseParams.usf", "MainPS", EStage::Pixel));
	const FUniformBlock* Globals = FindGlobalBlock(Result.Reflection);
	ASSERT_NE(Globals, nullptr);
	const FUniformMember* Matrix = FindMember(*Globals, "DomeRotMat");
	ASSERT_NE(Matrix, nullptr);
	EXPECT_EQ(Matrix->Rows, 4u);
	EXPECT_EQ(Matrix->Columns, 4u);
	EXPECT_EQ(Matrix->MatrixDecoration, EMatrixDecoration::ColMajor);
	EXPECT_EQ(Matrix->MatrixStride, 16u);
	for (uint32_t Row = 0; Row < 4; ++Row)
	{
		for (uint32_t Col = 0; Col < 4; ++Col)
		{
			EXPECT_EQ(HlslMatrixElementOffset(*Matrix, Row, Col), Matrix->Offset + 16 * Row + 4 * Col) << "[" << Row << "][" << Col << "]";
		}
	}
}

// Non-square matrices tell the two packings apart by footprint: under row_major a float4x3 takes
// four 16-byte rows, under column_major three 16-byte columns. The footprint is measured from the
// next member's offset, independently of the reflected size.
struct FPackingCase
{
	const char* Label;
	bool bColumnMajor;
	// Bytes from the start of M43 to the start of M34, the member expected right behind it.
	uint32_t M43Footprint;
	EMatrixDecoration Decoration;
};

// GoogleTest finds this overload by argument type. Without it the parameter would be printed as
// raw bytes, which include the value of the Label pointer.
void PrintTo(const FPackingCase& Case, std::ostream* Out)
{
	*Out << Case.Label;
}

class MatrixPacking : public ::testing::TestWithParam<FPackingCase>
{
};

TEST_P(MatrixPacking, LayoutFollowsPragma)
{
	const FPackingCase& Case = GetParam();
	std::vector<std::pair<std::string, std::string>> Defines;
	if (Case.bColumnMajor)
	{
		// For row-major the define is left out altogether rather than set to 0, so a test for mere
		// presence in the shader works as well.
		Defines.push_back({"COLUMN_MAJOR", "1"});
	}
	const FCompileResult Result = CompileFixture(Request("Matrices.usf", "MainPS", EStage::Pixel, Defines));
	const FUniformBlock* Globals = FindGlobalBlock(Result.Reflection);
	ASSERT_NE(Globals, nullptr);
	const FUniformMember* M43 = FindMember(*Globals, "M43");
	const FUniformMember* M34 = FindMember(*Globals, "M34");
	ASSERT_TRUE(M43 && M34);

	EXPECT_EQ(M43->Rows, 4u);
	EXPECT_EQ(M43->Columns, 3u);
	EXPECT_EQ(M34->Rows, 3u);
	EXPECT_EQ(M34->Columns, 4u);
	EXPECT_EQ(M43->MatrixDecoration, Case.Decoration);
	EXPECT_EQ(M43->MatrixStride, 16u);
	// The subtraction is unsigned, so M34 has to come after M43; in the other order the result
	// would wrap to a huge number and fail here.
	EXPECT_EQ(M34->Offset - M43->Offset, Case.M43Footprint);
	EXPECT_EQ(M43->Size, Case.M43Footprint);

	for (uint32_t Row = 0; Row < 4; ++Row)
	{
		for (uint32_t Col = 0; Col < 3; ++Col)
		{
			// Element [2][1] shows the difference: 16 * 2 + 4 * 1 = 36 bytes into a row-major
			// matrix, but 16 * 1 + 4 * 2 = 24 into a column-major one.
			const uint32_t Expected = Case.bColumnMajor ? M43->Offset + 16 * Col + 4 * Row : M43->Offset + 16 * Row + 4 * Col;
			EXPECT_EQ(HlslMatrixElementOffset(*M43, Row, Col), Expected) << Case.Label << " [" << Row << "][" << Col << "]";
		}
	}
}

INSTANTIATE_TEST_SUITE_P(ShaderCompiler, MatrixPacking,
						 ::testing::Values(FPackingCase{"RowMajor", false, 64, EMatrixDecoration::ColMajor},
										   FPackingCase{"ColumnMajor", true, 48, EMatrixDecoration::RowMajor}),
						 [](const auto& Info) { return std::string(Info.param.Label); });

TEST(ShaderCompiler, ArraysReflectDimensionsAndStride)
{
	const FCompileResult Result = CompileFixture(Request("Matrices.usf", "MainPS", EStage::Pixel));
	const FUniformBlock* Globals = FindGlobalBlock(Result.Reflection);
	ASSERT_NE(Globals, nullptr);

	struct FCase
	{
		const char* Name;
		uint32_t Count;
		uint32_t Columns;
	};
	for (const FCase& Case : {FCase{"SampleWeights", 16, 4}, FCase{"Taps", 4, 1}})
	{
		const FUniformMember* Member = FindMember(*Globals, Case.Name);
		ASSERT_NE(Member, nullptr) << Case.Name;
		// The braces make a vector with one element, the count itself. Parentheses would make a
		// vector of that many zeros.
		EXPECT_EQ(Member->ArrayDims, std::vector<uint32_t>{Case.Count}) << Case.Name;
		EXPECT_EQ(Member->Columns, Case.Columns) << Case.Name;
		// Every element gets its own 16-byte slot, scalars included.
		EXPECT_EQ(Member->ArrayStride, 16u) << Case.Name;
		// SampleWeights takes 16 * 16 = 256 bytes. Taps takes 4 * 16 = 64, although its four
		// scalars hold only 16 bytes of data.
		EXPECT_EQ(Member->Size, 16u * Case.Count) << Case.Name;
		EXPECT_TRUE(Member->bActive) << Case.Name;
	}
	const FUniformMember* Weights = FindMember(*Globals, "SampleWeights");
	const FUniformMember* Taps = FindMember(*Globals, "Taps");
	EXPECT_EQ(Taps->Offset, Weights->Offset + Weights->Size);
}

TEST(ShaderCompiler, PixelResourcesInSetOneWithUniqueBindingsAndUnusedTextureAbsent)
{
	const FCompileResult Result = CompileFixture(Request("LooseParams.usf", "MainPS", EStage::Pixel));
	const FResource* Texture = FindResource(Result.Reflection, "FaceTexture");
	const FResource* Sampler = FindResource(Result.Reflection, "FaceSampler");
	ASSERT_TRUE(Texture && Sampler) << Describe(Result.Reflection);
	EXPECT_EQ(Texture->Kind, EResourceKind::Texture);
	EXPECT_EQ(Texture->Dim, ETextureDim::Dim2D);
	EXPECT_EQ(Sampler->Kind, EResourceKind::Sampler);
	EXPECT_EQ(FindResource(Result.Reflection, "UnusedTexture"), nullptr) << Describe(Result.Reflection);
	// Also catches an unused resource that survives under another name, which the lookup above
	// would not find.
	EXPECT_EQ(Result.Reflection.Resources.size(), 2u) << Describe(Result.Reflection);
	// The check covers the uniform blocks too, so the globals must not share a binding with the
	// texture or the sampler.
	ExpectStageBindings(Result.Reflection, 1);
}

TEST(ShaderCompiler, VertexShaderInputsByDeclarationOrderAndResourcesInSetZero)
{
	const FCompileResult Result = CompileFixture(Request("Vertex.usf", "MainVS", EStage::Vertex));
	const std::vector<FStageInput> Expected = {
		{"InPosition", 0, EScalarType::Float, 2},
		{"InUV", 1, EScalarType::Float, 2},
		{"InIds", 2, EScalarType::Int, 4},
	};
	// Compares the whole list, so order, locations and the absence of further inputs are checked
	// at once.
	EXPECT_EQ(Result.Reflection.Inputs, Expected) << "SV_VertexID is a built-in and must not be listed";

	ASSERT_NE(FindGlobalBlock(Result.Reflection), nullptr);
	const FUniformBlock* View = FindUniformBlock(Result.Reflection, "View");
	ASSERT_NE(View, nullptr) << Describe(Result.Reflection);
	ASSERT_EQ(View->Members.size(), 1u);
	EXPECT_EQ(View->Members[0].Name, "ViewProj");
	EXPECT_NE(FindResource(Result.Reflection, "HeightMap"), nullptr);
	EXPECT_NE(FindResource(Result.Reflection, "HeightSampler"), nullptr);
	// Two blocks, the globals and View, plus HeightMap and HeightSampler make 4, so nothing
	// unnamed can hide among the descriptors.
	EXPECT_EQ(Result.Reflection.UniformBlocks.size() + Result.Reflection.Resources.size(), 4u) << Describe(Result.Reflection);
	ExpectStageBindings(Result.Reflection, 0);
}

TEST(ShaderCompiler, IncludesResolveAbsoluteAndRelativeAndEachFileIsReadOnce)
{
	// LooseParams includes Platform.ush directly and through Common.ush, and Common.ush twice
	// (as "Common.ush" and "./Common.ush"): without once-only includes PlatformSaturate and
	// ApplyInvertAlpha would be redefined.
	FFixtureResolver Resolver;
	// Calls Compile() directly because CompileFixture() creates a resolver of its own, whose
	// counts could not be read here.
	const FCompileResult Result = Compile(Request("LooseParams.usf", "MainPS", EStage::Pixel), Resolver);
	ASSERT_TRUE(Result.bSucceeded) << Result.Errors;
	const std::map<std::string, int> Expected = {
		{"/Engine/Public/Platform.ush", 1},
		{PrivateDir + "Common.ush", 1},
		{PrivateDir + "LooseParams.usf", 1},
	};
	// Equality of the whole map also rejects additional keys, such as a path that still contains
	// "./" when it reaches the resolver.
	EXPECT_EQ(*Resolver.Reads, Expected);
}

// The folder of the including file is the base for a relative request: from
// ".../Private/Sub/B.ush", "../Common.ush" leaves Sub and ends in Private. Doubled slashes
// collapse, so that one file has one name. The last case climbs above the virtual root.
TEST(ShaderCompiler, IncludePathsResolveAgainstTheIncludingFile)
{
	struct FCase
	{
		const char* Including;
		const char* Requested;
		const char* Expected;
	};
	const FCase Cases[] = {
		{"/Plugin/ZYLVelmora/Private/A.usf", "/Engine/Public/Platform.ush", "/Engine/Public/Platform.ush"},
		{"/Plugin/ZYLVelmora/Private/A.usf", "Common.ush", "/Plugin/ZYLVelmora/Private/Common.ush"},
		{"/Plugin/ZYLVelmora/Private/A.usf", "./Sub/B.ush", "/Plugin/ZYLVelmora/Private/Sub/B.ush"},
		{"/Plugin/ZYLVelmora/Private/Sub/B.ush", "../Common.ush", "/Plugin/ZYLVelmora/Private/Common.ush"},
		{"/Engine/Private/X.ush", "../Public//Platform.ush", "/Engine/Public/Platform.ush"},
		{"/Engine/X.ush", "../../Escape.ush", ""},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(ResolveIncludePath(Case.Including, Case.Requested), Case.Expected) << Case.Including << " + " << Case.Requested;
	}
}

TEST(ShaderCompiler, FailuresNameWhatIsMissing)
{
	struct FCase
	{
		const char* File;
		const char* Entry;
		std::string ExpectedInErrors;
	};
	const FCase Cases[] = {
		{"MissingInclude.usf", "MainPS", "DoesNotExist.ush"},
		{"LooseParams.usf", "NoSuchEntryPS", "NoSuchEntryPS"},
		{"NotThere.usf", "MainPS", PrivateDir + "NotThere.usf"},
		// The right name for the wrong stage is missing too.
		{"Vertex.usf", "MainPS", "MainPS"},
	};
	for (const FCase& Case : Cases)
	{
		// Every case asks for the pixel stage, whichever stage the file was written for.
		const FCompileResult Result = Compile(Request(Case.File, Case.Entry, EStage::Pixel), FFixtureResolver{});
		EXPECT_FALSE(Result.bSucceeded) << Case.File << ":" << Case.Entry;
		// A failed compile must not hand out a partial module next to its errors.
		EXPECT_TRUE(Result.Spirv.empty()) << Case.File << ":" << Case.Entry;
		EXPECT_NE(Result.Errors.find(Case.ExpectedInErrors), std::string::npos)
			<< Case.File << ":" << Case.Entry << " errors do not name " << Case.ExpectedInErrors << ":\n"
			<< Result.Errors;
	}
}

// The module holds only the entry point it was compiled for, so TextureOnlyPS is absent although
// the source file defines it. "MainP" makes sure that a prefix of the name is not accepted.
TEST(ShaderCompiler, EntryPointLookupMatchesNameAndStage)
{
	const FCompileResult Result = CompileFixture(Request("LooseParams.usf", "MainPS", EStage::Pixel));
	struct FCase
	{
		const char* Entry;
		EStage Stage;
		bool bExpected;
	};
	for (const FCase& Case : {FCase{"MainPS", EStage::Pixel, true}, FCase{"MainPS", EStage::Vertex, false},
							  FCase{"TextureOnlyPS", EStage::Pixel, false}, FCase{"MainP", EStage::Pixel, false}})
	{
		EXPECT_EQ(HasEntryPoint(Result.Spirv, Case.Entry, Case.Stage), Case.bExpected) << Case.Entry;
	}
}

// The key has to depend on the value of a define and not just its name, or the 3.0 variant would
// be served the code of the 2.0 variant. Equal inputs must give identical words.
TEST(ShaderCompiler, DefinesChangeOutputAndEqualInputsGiveEqualOutput)
{
	auto CompileWithScale = [](const char* Scale) {
		return CompileFixture(Request("LooseParams.usf", "MainPS", EStage::Pixel, {{"OUTPUT_SCALE", Scale}}));
	};
	const FCompileResult Two = CompileWithScale("2.0");
	const FCompileResult Three = CompileWithScale("3.0");
	const FCompileResult TwoAgain = CompileWithScale("2.0");
	EXPECT_NE(Two.CacheKey, Three.CacheKey);
	EXPECT_NE(Two.Spirv, Three.Spirv);
	EXPECT_EQ(Two.CacheKey, TwoAgain.CacheKey);
	EXPECT_EQ(Two.Spirv, TwoAgain.Spirv);
}

#ifdef SPIRV_VAL_PATH
TEST(ShaderCompiler, OutputPassesSpirvValForVulkan13)
{
	const std::string SpirvVal = SPIRV_VAL_PATH;
	const FCompileRequest Cases[] = {
		Request("LooseParams.usf", "MainPS", EStage::Pixel),
		Request("Matrices.usf", "MainPS", EStage::Pixel),
		Request("Vertex.usf", "MainVS", EStage::Vertex),
	};
	for (const FCompileRequest& Case : Cases)
	{
		const FCompileResult Result = CompileFixture(Case);
		// Two of the cases share the entry point name MainPS, so the cache key is what keeps their
		// files apart. The process id separates test processes running in parallel.
		const fs::path File = fs::temp_directory_path() /
							  ("ShaderCompilerTests-" + std::to_string(::getpid()) + "-" + Case.EntryPoint + "-" + Result.CacheKey + ".spv");
		{
			// The surrounding block closes the stream, which flushes it, before the validator
			// opens the file.
			std::ofstream Out(File, std::ios::binary);
			// The module is stored as 32-bit words, hence four bytes for each.
			Out.write(reinterpret_cast<const char*>(Result.Spirv.data()), static_cast<std::streamsize>(Result.Spirv.size() * 4));
		}
		// Fixed arguments, no shell.
		std::string Program = SpirvVal, Target = "--target-env", Env = "vulkan1.3", Path = File.string();
		// posix_spawn takes writable strings and an array ended by a null pointer. The named
		// std::string objects own that storage and must outlive the call.
		char* Argv[] = {Program.data(), Target.data(), Env.data(), Path.data(), nullptr};
		pid_t Child = 0;
		// The null file actions let the child inherit the output streams, so the messages of the
		// validator appear in the test log. The function returns the error number instead of
		// setting errno.
		ASSERT_EQ(posix_spawn(&Child, Program.c_str(), nullptr, nullptr, Argv, environ), 0) << SpirvVal;
		int Status = 0;
		ASSERT_EQ(waitpid(Child, &Status, 0), Child);
		// Removed after the child has ended, since it reads the file, and before the check, so
		// that a failed validation leaves nothing behind.
		fs::remove(File);
		// The exit status has a meaning only after a normal exit. A validator killed by a signal
		// counts as a failure.
		EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Case.VirtualPath << ":" << Case.EntryPoint << " fails spirv-val";
	}
}
#else
TEST(ShaderCompiler, OutputPassesSpirvValForVulkan13)
{
	// A failure rather than a skip, so that a missing tool cannot quietly switch this check off.
	FAIL() << "spirv-val (package spirv-tools) was not found when the tests were configured";
}
#endif

TEST_F(CacheTest, SecondCompileComesFromDiskWithoutCompiling)
{
	// The counter keeps running across the tests of a process, so only the difference from this
	// value says anything.
	const uint64_t Before = GetRealCompileCount();
	const FCompileResult First = Compile(CachedRequest(), FFixtureResolver{});
	ASSERT_TRUE(First.bSucceeded) << First.Errors;
	EXPECT_FALSE(First.bFromCache);
	EXPECT_EQ(GetRealCompileCount(), Before + 1);
	EXPECT_TRUE(fs::exists(GetCacheFilePath(CacheDir, First.CacheKey)));

	// Preprocessing would read every include a second time through the resolver.
	FFixtureResolver SecondResolver;
	const FCompileResult Second = Compile(CachedRequest(), SecondResolver);
	ASSERT_TRUE(Second.bSucceeded) << Second.Errors;
	EXPECT_TRUE(Second.bFromCache);
	EXPECT_EQ(GetRealCompileCount(), Before + 1) << "a cache hit must not compile";
	const std::map<std::string, int> ReadOnce = {
		{"/Engine/Public/Platform.ush", 1},
		{PrivateDir + "Common.ush", 1},
		{PrivateDir + "LooseParams.usf", 1},
	};
	EXPECT_EQ(*SecondResolver.Reads, ReadOnce) << "a cache hit reads each file once, to check it, and preprocesses nothing";
	EXPECT_EQ(Second.CacheKey, First.CacheKey);
	EXPECT_EQ(Second.Spirv, First.Spirv);
	EXPECT_EQ(Second.Reflection, First.Reflection);

	// A successful store must rename or remove its temporary file, so none may remain in the
	// folder.
	for (const auto& Entry : fs::directory_iterator(CacheDir))
	{
		EXPECT_FALSE(IsTempFile(Entry.path())) << "left behind: " << Entry.path();
	}
}

// An edit to any file the shader reads, however deep, replaces the entry; a file that is gone
// fails the compile instead of being served from the cache.
struct FSourceEdit
{
	const char* Label;
	std::string VirtualPath;
	// No value means that the file is deleted, as opposed to replaced by new text.
	std::optional<std::string> NewText;
};

void PrintTo(const FSourceEdit& Case, std::ostream* Out)
{
	*Out << Case.Label;
}

// Takes the parameter through WithParamInterface because CacheTest already derives from
// ::testing::Test, and TestWithParam would bring in a second copy of that base.
class CacheInvalidation : public CacheTest, public ::testing::WithParamInterface<FSourceEdit>
{
};

TEST_P(CacheInvalidation, EditedSourceIsRecompiledAndCachedAgain)
{
	// In-memory sources: Main.usf includes Gain.ush, which includes Platform.ush.
	auto Sources = std::make_shared<std::map<std::string, std::string>>(std::map<std::string, std::string>{
		{"/Engine/Public/Platform.ush", "#pragma pack_matrix(row_major)\nfloat Bias() { return 0.0; }\n"},
		{PrivateDir + "Gain.ush", "#include \"/Engine/Public/Platform.ush\"\nfloat Gain() { return 1.0; }\n"},
		{PrivateDir + "Main.usf", "#include \"Gain.ush\"\nfloat4 MainPS() : SV_Target0 { return Gain() + Bias(); }\n"},
	});
	// The lambda shares ownership of the map and looks paths up at the time of the call, so the
	// edit made below is seen by the same resolver on the next compile.
	const FSourceResolver Resolver = [Sources](const std::string& Path) -> std::optional<std::string> {
		const auto Found = Sources->find(Path);
		return Found == Sources->end() ? std::nullopt : std::optional<std::string>(Found->second);
	};
	FCompileRequest In = Request("Main.usf", "MainPS", EStage::Pixel);
	In.CacheDir = CacheDir;
	const FCompileResult Before = Compile(In, Resolver);
	ASSERT_TRUE(Before.bSucceeded) << Before.Errors;

	const FSourceEdit& Edit = GetParam();
	if (Edit.NewText)
	{
		(*Sources)[Edit.VirtualPath] = *Edit.NewText;
	}
	else
	{
		Sources->erase(Edit.VirtualPath);
	}
	// Taken after the first compile, so that the expected increase belongs to the second one
	// alone.
	const uint64_t Count = GetRealCompileCount();
	const FCompileResult After = Compile(In, Resolver);
	EXPECT_FALSE(After.bFromCache);
	// Holds for the removed file as well: an attempt that fails still counts as a real compile.
	EXPECT_EQ(GetRealCompileCount(), Count + 1);
	if (!Edit.NewText)
	{
		EXPECT_FALSE(After.bSucceeded);
		EXPECT_NE(After.Errors.find("Platform.ush"), std::string::npos) << After.Errors;
		return;
	}
	ASSERT_TRUE(After.bSucceeded) << After.Errors;
	EXPECT_NE(After.Spirv, Before.Spirv);
	// An outdated entry is normal and must be replaced without the warning that a damaged one
	// causes.
	EXPECT_EQ(After.Warnings.find("corrupt"), std::string::npos) << After.Warnings;

	const FCompileResult Again = Compile(In, Resolver);
	EXPECT_TRUE(Again.bFromCache) << "the recompiled entry should have replaced the stale one";
	EXPECT_EQ(GetRealCompileCount(), Count + 1);
	EXPECT_EQ(Again.Spirv, After.Spirv);
}

INSTANTIATE_TEST_SUITE_P(
	ShaderCompiler, CacheInvalidation,
	::testing::Values(
		FSourceEdit{"MainSource", PrivateDir + "Main.usf", "#include \"Gain.ush\"\nfloat4 MainPS() : SV_Target0 { return Gain() * 2.0 + Bias(); }\n"},
		FSourceEdit{"DirectInclude", PrivateDir + "Gain.ush", "#include \"/Engine/Public/Platform.ush\"\nfloat Gain() { return 0.5; }\n"},
		FSourceEdit{"NestedInclude", "/Engine/Public/Platform.ush", "#pragma pack_matrix(row_major)\nfloat Bias() { return 0.25; }\n"},
		FSourceEdit{"NestedIncludeRemoved", "/Engine/Public/Platform.ush", std::nullopt}),
	[](const auto& Info) { return std::string(Info.param.Label); });

struct FCorruption
{
	const char* Label;
	// A plain function pointer, so the lambdas in the table cannot capture anything. All they need
	// comes in as arguments: the bytes to damage and the contents of another intact entry.
	void (*Apply)(std::vector<char>& Bytes, const std::vector<char>& OtherEntry);
};

void PrintTo(const FCorruption& Case, std::ostream* Out)
{
	*Out << Case.Label;
}

class CacheCorruption : public CacheTest, public ::testing::WithParamInterface<FCorruption>
{
};

TEST_P(CacheCorruption, CorruptEntryIsRecompiledAndRewritten)
{
	// A second, valid entry of another shader, to plant under the wrong key.
	FCompileRequest Other = CachedRequest();
	Other.EntryPoint = "TextureOnlyPS";
	const FCompileResult OtherResult = Compile(Other, FFixtureResolver{});
	ASSERT_TRUE(OtherResult.bSucceeded) << OtherResult.Errors;
	const FCompileResult Original = Compile(CachedRequest(), FFixtureResolver{});
	ASSERT_TRUE(Original.bSucceeded) << Original.Errors;

	auto ReadAll = [](const std::string& Path) {
		std::ifstream File(Path, std::ios::binary);
		return std::vector<char>((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
	};
	const std::string Path = GetCacheFilePath(CacheDir, Original.CacheKey);
	std::vector<char> Bytes = ReadAll(Path);
	// The corruptions index relative to the size, for example size() - 40, so an unreadable file
	// must stop the test here.
	ASSERT_FALSE(Bytes.empty());
	GetParam().Apply(Bytes, ReadAll(GetCacheFilePath(CacheDir, OtherResult.CacheKey)));
	{
		// Truncation is needed for the cases that shorten the entry, or its old tail would
		// survive. The block closes the file before the next compile reads it.
		std::ofstream File(Path, std::ios::binary | std::ios::trunc);
		File.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
	}

	const uint64_t Before = GetRealCompileCount();
	const FCompileResult Recovered = Compile(CachedRequest(), FFixtureResolver{});
	ASSERT_TRUE(Recovered.bSucceeded) << Recovered.Errors;
	EXPECT_FALSE(Recovered.bFromCache);
	EXPECT_EQ(GetRealCompileCount(), Before + 1);
	EXPECT_EQ(Recovered.Spirv, Original.Spirv);
	EXPECT_EQ(Recovered.Reflection, Original.Reflection);
	// The warning is what distinguishes recovery from a damaged entry from an ordinary recompile.
	EXPECT_NE(Recovered.Warnings.find("corrupt"), std::string::npos) << Recovered.Warnings;

	const FCompileResult Healed = Compile(CachedRequest(), FFixtureResolver{});
	EXPECT_TRUE(Healed.bFromCache) << "the recompiled entry should have replaced the corrupt one";
	EXPECT_EQ(GetRealCompileCount(), Before + 1);
}

// The XOR cases change a single bit and keep the length, so a size check alone would not notice
// them. The last case plants an entry that is intact in itself, which only a comparison with the
// requested key can refuse.
INSTANTIATE_TEST_SUITE_P(
	ShaderCompiler, CacheCorruption,
	::testing::Values(FCorruption{"Empty", [](std::vector<char>& B, const std::vector<char>&) { B.clear(); }},
					  FCorruption{"Truncated", [](std::vector<char>& B, const std::vector<char>&) { B.resize(B.size() / 2); }},
					  FCorruption{"OneByteFlippedInSpirv", [](std::vector<char>& B, const std::vector<char>&) { B[B.size() / 3] ^= 0x20; }},
					  FCorruption{"OneByteFlippedInReflection", [](std::vector<char>& B, const std::vector<char>&) { B[B.size() - 40] ^= 0x01; }},
					  FCorruption{"TrailingGarbage", [](std::vector<char>& B, const std::vector<char>&) { B.push_back('x'); }},
					  FCorruption{"OtherShadersEntry", [](std::vector<char>& B, const std::vector<char>& Other) { B = Other; }}),
	[](const auto& Info) { return std::string(Info.param.Label); });

TEST_F(CacheTest, ConcurrentCompilesOfOneShaderAllSucceedAlike)
{
	// Writers rename complete files over each other while readers read: nobody may see half a file.
	constexpr int ThreadCount = 8;
	constexpr int Rounds = 4;
	// Sized in advance so that no thread makes the vector grow. Each compile writes an element of
	// its own: thread 2 in round 3 stores at 2 * 4 + 3 = 11.
	std::vector<FCompileResult> Results(ThreadCount * Rounds);
	std::vector<std::thread> Threads;
	for (int Thread = 0; Thread < ThreadCount; ++Thread)
	{
		// Thread is captured by value because the loop variable changes while earlier threads are
		// still running.
		Threads.emplace_back([&, Thread] {
			for (int Round = 0; Round < Rounds; ++Round)
			{
				Results[Thread * Rounds + Round] = Compile(CachedRequest(), FFixtureResolver{});
			}
		});
	}
	for (std::thread& Thread : Threads)
	{
		// Results may be read only after all threads have been joined.
		Thread.join();
	}
	for (const FCompileResult& Result : Results)
	{
		ASSERT_TRUE(Result.bSucceeded) << Result.Errors;
		EXPECT_EQ(Result.Spirv, Results[0].Spirv);
		EXPECT_EQ(Result.Reflection, Results[0].Reflection);
		EXPECT_EQ(Result.Warnings.find("corrupt"), std::string::npos) << Result.Warnings;
	}
	for (const auto& Entry : fs::directory_iterator(CacheDir))
	{
		EXPECT_FALSE(IsTempFile(Entry.path())) << "left behind: " << Entry.path();
	}
}

TEST(ShaderCache, SerializedEntryRoundTripsAndRefusesAnotherKey)
{
	const FCompileResult Result = CompileFixture(Request("Vertex.usf", "MainVS", EStage::Vertex));
	// The first hash needs more than 32 bits, so a format that narrowed it would fail the
	// comparison.
	const FCacheEntry Entry{{{"/Engine/Public/Platform.ush", 0x0123456789abcdefull}, {PrivateDir + "Common.ush", 42}}, Result.Spirv, Result.Reflection};
	const std::vector<uint8_t> Bytes = SerializeCacheEntry(Result.CacheKey, Entry);
	FCacheEntry Back;
	ASSERT_TRUE(DeserializeCacheEntry(Bytes, Result.CacheKey, Back));
	EXPECT_EQ(Back, Entry);
	// The same bytes were accepted just above, so the refusal comes from the key alone.
	EXPECT_FALSE(DeserializeCacheEntry(Bytes, "0000000000000000", Back));
}
