/*
 * Checks the shader map, the registered projection shader type and the texture vertex declaration.
 * The map tests cover lookups that must stop the program and a second map that must be filled
 * without compiling. The type tests find the projection shader by its registered name and compare
 * its permutations and memory layout with fixed expectations. The declaration tests cover the
 * vertex format and how copies, moves and repeated initialisation share or replace the RHI object.
 */
#include "RenderTestEnvironment.h"

#include "GlobalShader.h"
#include "ScreenRendering.h"
#include "TextureVertexDeclaration.h"

namespace
{
using namespace VelmoraTest;

// A type the platform never compiles, so the map cannot hold it.
class FNeverCompiledPS : public FGlobalShader
{
	DECLARE_GLOBAL_SHADER(FNeverCompiledPS);

public:
	FNeverCompiledPS() = default;
	explicit FNeverCompiledPS(const ShaderMetaType::CompiledShaderInitializerType& Initializer) : FGlobalShader(Initializer) {}
	// Refusing every permutation is what keeps the type out of the map. The source file and entry
	// point below are those of the projection shader, so they are not the reason the lookup fails.
	static bool ShouldCompilePermutation(const FGlobalShaderPermutationParameters&) { return false; }
};
IMPLEMENT_SHADER_TYPE(, FNeverCompiledPS, TEXT("/Plugin/ZYLVelmora/Private/ZYL360Shader.usf"), TEXT("CubeToEquiPS"), SF_Pixel)

using FShaderMapTest = FRenderTest;

TEST_F(FShaderMapTest, AMissingShaderTypeStopsWithItsNameAndPlatform)
{
	FGlobalShaderMap* Map = GetGlobalShaderMap(GShaderPlatformForFeatureLevel[GMaxRHIFeatureLevel]);
	// EXPECT_DEATH runs the statement in a child process and matches the pattern against its error
	// output, so the failed assertion does not end the test program.
	EXPECT_DEATH(TShaderMapRef<FNeverCompiledPS>{Map}, "Assertion failed: Shader\\.IsValid\\(\\).*Failed to find shader type FNeverCompiledPS in Platform SF_VULKAN_SM5");
}

TEST_F(FShaderMapTest, AShaderWithoutItsResourceStopsOnResource)
{
	// Made as for a stored memory image, with no compiled RHI shader behind it.
	FScreenVS Unloaded;
	const TShaderRef<FScreenVS> Ref(&Unloaded);
	EXPECT_DEATH((void)Ref.GetVertexShader(), "Assertion failed: Resource \\[File:");
}

TEST_F(FShaderMapTest, ASecondRunReadsEveryShaderFromTheDiskCache)
{
	// Fresh maps stand for two runs of the program sharing one cache folder.
	FGlobalShaderMap FirstRun(SP_VULKAN_SM5);
	FirstRun.CompileAll();
	// The count is taken once the first map is full, so only compilations caused by the second map
	// can change it.
	const uint32 CompiledBefore = GetNumShaderCompilations();
	FGlobalShaderMap SecondRun(SP_VULKAN_SM5);
	const int32 Made = SecondRun.CompileAll();
	// Without this check a CompileAll that made nothing would also leave the count unchanged and
	// pass.
	EXPECT_GT(Made, 0);
	EXPECT_EQ(GetNumShaderCompilations(), CompiledBefore);
	EXPECT_NE(SecondRun.FindOrCompileShader(&FScreenVS::StaticType, 0), nullptr);
}

TEST_F(FShaderMapTest, ProjectionTypesCompileForEveryPlatformWithOnePermutation)
{
	for (const TCHAR* Name : {TEXT("FCube2EquiShaderDeclaration")})
	{
		const FShaderType* Type = FShaderType::GetShaderTypeByName(Name);
		// Must stop the test here, since Type is dereferenced below.
		ASSERT_NE(Type, nullptr) << FString(Name);
		EXPECT_EQ(Type->GetFrequency(), SF_Pixel);
		EXPECT_EQ(Type->GetPermutationCount(), 1);
		EXPECT_EQ(FString(Type->GetShaderFilename()), FString(TEXT("/Plugin/ZYLVelmora/Private/ZYL360Shader.usf")));
		for (EShaderPlatform Platform : {SP_VULKAN_PCES3_1, SP_VULKAN_SM5, SP_VULKAN_SM6})
		{
			EXPECT_TRUE(Type->ShouldCompilePermutation(FShaderPermutationParameters(Platform)));
		}
	}
	EXPECT_EQ(FString(FShaderType::GetShaderTypeByName(TEXT("FCube2EquiShaderDeclaration"))->GetFunctionName()), FString(TEXT("CubeToEquiPS")));
}

TEST_F(FShaderMapTest, OnlyPermutationZeroExists)
{
	const FShaderType* Type = FShaderType::GetShaderTypeByName(TEXT("FCube2EquiShaderDeclaration"));
	FShaderCompilerEnvironment Environment;
	Type->ModifyCompilationEnvironment(FShaderPermutationParameters(SP_VULKAN_SM5, 0), Environment);
	EXPECT_TRUE(Environment.GetDefinitions().empty());
	// With one permutation the only valid id is 0, so id 1 is already out of range.
	EXPECT_DEATH(Type->ModifyCompilationEnvironment(FShaderPermutationParameters(SP_VULKAN_SM5, 1), Environment), "Invalid shader permutation id 1\\.");
}

TEST_F(FShaderMapTest, TheEquirectangularTypeLayoutListsTheBaseThenTheEightParameters)
{
	const FTypeLayoutDesc& Layout = FShaderType::GetShaderTypeByName(TEXT("FCube2EquiShaderDeclaration"))->GetLayout();
	EXPECT_EQ(FString(Layout.Name), FString(TEXT("FCube2EquiShaderDeclaration")));
	EXPECT_EQ(Layout.NumBases, 1u);
	EXPECT_EQ(Layout.Interface, ETypeLayoutInterface::NonVirtual);
	const char* Expected[] = {"BASE", "UpParameter", "DownParameter", "FrontParameter", "BackParameter", "LeftParameter", "RightParameter", "TextureSamplerParameter", "InvertAlphaParameter"};
	// The loop indexes Expected by field number, so a layout with more than these nine entries
	// must stop the test before it reads past the array.
	ASSERT_EQ(Layout.Fields.Num(), int32(std::size(Expected)));
	for (int32 i = 0; i < Layout.Fields.Num(); ++i)
	{
		EXPECT_EQ(FString(Layout.Fields[i].Name), FString(Expected[i])) << i;
		EXPECT_EQ(Layout.Fields[i].NumArray, 1u);
	}
	// Field 0 is the base class, so parameters start at index 1: the six faces take 1 to 6, the
	// sampler 7 and the alpha switch 8.
	EXPECT_EQ(FString(Layout.Fields[0].Type->Name), FString(TEXT("FGlobalShader")));
	EXPECT_EQ(Layout.Fields[1].Type, &FShaderResourceParameter::StaticGetTypeLayout());
	EXPECT_EQ(Layout.Fields[8].Type, &FShaderParameter::StaticGetTypeLayout());
}

using FTextureVertexDeclarationTest = FRenderTest;

TEST_F(FTextureVertexDeclarationTest, DeclaresAFloat4AndAFloat2InOne32ByteVertex)
{
	ASSERT_TRUE(GTextureVertexDeclaration.VertexDeclarationRHI.IsValid());
	const FVertexDeclarationElementList& Elements = GTextureVertexDeclaration.VertexDeclarationRHI->Elements;
	ASSERT_EQ(Elements.Num(), 2);
	// The Float4 fills bytes 0 to 15 and the Float2 bytes 16 to 23. The stride is still 32, so 8
	// bytes at the end of each vertex belong to no element.
	EXPECT_EQ(Elements[0], FVertexElement(0, 0, VET_Float4, 0, 32, false));
	EXPECT_EQ(Elements[1], FVertexElement(0, 16, VET_Float2, 1, 32, false));
}

TEST_F(FTextureVertexDeclarationTest, ReinitialisingReplacesAndCopiesShare)
{
	FTextureVertexDeclaration Declaration;
	Declaration.ReleaseRHI();
	EXPECT_FALSE(Declaration.VertexDeclarationRHI.IsValid());
	Declaration.InitResource();
	// This extra reference keeps the old declaration alive. If it were freed, the new one could
	// get the same address and the pointer comparison below would mean nothing.
	FVertexDeclarationRHIRef First = Declaration.VertexDeclarationRHI;
	ASSERT_TRUE(First.IsValid());
	Declaration.InitRHI();
	EXPECT_NE(Declaration.VertexDeclarationRHI.GetReference(), First.GetReference());
	// Only First still holds the old object, which shows that InitRHI dropped the member's
	// reference instead of leaking it.
	EXPECT_EQ(First.GetRefCount(), 1u);

	FTextureVertexDeclaration Copy(Declaration);
	EXPECT_EQ(Copy.VertexDeclarationRHI.GetReference(), Declaration.VertexDeclarationRHI.GetReference());
	// One reference each for Declaration and Copy; First points at the older object and does not
	// count here.
	EXPECT_EQ(Declaration.VertexDeclarationRHI.GetRefCount(), 2u);
	FTextureVertexDeclaration Moved(std::move(Copy));
	// The move hands over the reference, so Copy is deliberately read after the move to see that
	// it was left empty.
	EXPECT_FALSE(Copy.VertexDeclarationRHI.IsValid());
	EXPECT_EQ(Moved.VertexDeclarationRHI.GetReference(), Declaration.VertexDeclarationRHI.GetReference());
	Declaration.ReleaseResource();
}
}
