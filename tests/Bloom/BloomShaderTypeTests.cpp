/*
 * Looks up the bloom pixel shaders by their registered names and compares what each one reports
 * with a table written out by hand. One loop takes each row through the same checks: source and
 * entry point, the defines set for two Vulkan platforms, then the field order and base of the type
 * layout. A renamed, added or reordered shader parameter therefore needs the same change in its
 * row.
 */
#include "RenderTestEnvironment.h"

#include "GlobalShader.h"

#include <map>
#include <string>
#include <vector>

namespace
{
using namespace VelmoraTest;

std::string Utf8(const TCHAR* Text) { return FString(Text).ToUtf8(); }

struct FBloomTypeCase
{
	const char* Name;
	const char* Entry;
	// Compared as a whole map, so an extra define fails the case just as a missing one does.
	std::map<std::string, std::string> Defines;
	// Null: the layout's base is FGlobalShader's.
	const char* Base;
	// The type's own fields in layout order, without the leading BASE entry, which the test adds.
	std::vector<std::string> Fields;
};

// The bloom shader classes are the module's own; the engine reaches them through their
// registered types, and so do these checks.
TEST_F(FRenderTest, BloomShaderTypesRegisterTheirSourceEntryDefinesAndLayout)
{
	const FBloomTypeCase Cases[] = {
		{"FQuorvaneDownSamplePS", "DownSamplePS", {}, nullptr, {"EquiTextureParameter", "BilinearTextureSamplerParameter"}},
		{"FBaseBlurPS<true>", "BlurPS", {{"NEEDS_ADDITIVE", "1"}}, "FQuorvaneDownSamplePS",
			{"VerticalOnlyEquiTextureParameter", "BlurDirectionParameter", "SampleWeights", "SampleOffsets", "SampleCount"}},
		{"FBaseBlurPS<false>", "BlurPS", {{"NEEDS_ADDITIVE", "0"}}, "FQuorvaneDownSamplePS",
			{"VerticalOnlyEquiTextureParameter", "BlurDirectionParameter", "SampleWeights", "SampleOffsets", "SampleCount"}},
		{"FHighestBrightnessThresholdPS", "HighestBrightnessThresholdPS", {{"HAS_USER_BLEED_PERCENT", "1"}}, nullptr,
			{"RightFaceParameter", "LeftFaceParameter", "UpFaceParameter", "DownFaceParameter", "FrontFaceParameter", "BackFaceParameter",
				"BilinearTextureSamplerParameter", "BloomThresholdParameter", "BleedPercentParameter"}},
		{"FCompositeAndAdditiveBlendPS", "AdditiveBlendPS", {{"HAS_USER_BLEED_PERCENT", "1"}}, "FQuorvaneDownSamplePS",
			{"RightOriginalParameter", "LeftOriginalParameter", "UpOriginalParameter", "DownOriginalParameter", "FrontOriginalParameter",
				"BackOriginalParameter", "BloomIntensityParameter", "BleedPercentParameter"}},
	};
	for (const FBloomTypeCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FShaderType* Type = FShaderType::GetShaderTypeByName(*FString(Case.Name));
		// Stops on an unregistered name, because everything below dereferences Type.
		ASSERT_NE(Type, nullptr);
		EXPECT_EQ(Utf8(Type->GetName()), Case.Name);
		EXPECT_EQ(Utf8(Type->GetShaderFilename()), "/Plugin/ZYLVelmora/Private/ZYL360Shader.usf");
		EXPECT_EQ(Utf8(Type->GetFunctionName()), Case.Entry);
		EXPECT_EQ(Type->GetFrequency(), SF_Pixel);
		// One permutation means that id 0, used for the platforms below, covers the whole type.
		EXPECT_EQ(Type->GetPermutationCount(), 1);
		EXPECT_EQ(Type->GetRootParametersMetadata(), nullptr);

		for (const EShaderPlatform Platform : {SP_VULKAN_SM5, SP_VULKAN_PCES3_1})
		{
			const FShaderPermutationParameters Parameters(Platform, 0);
			EXPECT_TRUE(Type->ShouldCompilePermutation(Parameters));
			FShaderCompilerEnvironment Environment;
			Type->ModifyCompilationEnvironment(Parameters, Environment);
			std::map<std::string, std::string> Defines;
			for (const auto& [Name, Value] : Environment.GetDefinitions())
			{
				Defines[Name.ToUtf8()] = Value.ToUtf8();
			}
			EXPECT_EQ(Defines, Case.Defines);
		}

		const FTypeLayoutDesc& Layout = Type->GetLayout();
		std::vector<std::string> Fields;
		for (const FFieldLayoutDesc& Field : Layout.Fields)
		{
			Fields.push_back(Utf8(Field.Name));
		}
		// Inherited fields are not repeated after BASE: the blur rows leave out
		// EquiTextureParameter, which belongs to FQuorvaneDownSamplePS.
		std::vector<std::string> Expected{"BASE"};
		Expected.insert(Expected.end(), Case.Fields.begin(), Case.Fields.end());
		EXPECT_EQ(Fields, Expected);
		ASSERT_EQ(Layout.NumBases, 1u);
		const FTypeLayoutDesc* Base = Case.Base ? &FShaderType::GetShaderTypeByName(*FString(Case.Base))->GetLayout() : &FGlobalShader::StaticGetTypeLayout();
		// Compares addresses: the base must be the very layout object the named type returns, not
		// one with equal contents.
		EXPECT_EQ(Layout.Fields[0].Type, Base);
	}
}
}
