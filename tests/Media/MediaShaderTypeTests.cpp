/*
 * Checks how the media pixel shaders are registered and how the binding code sees their parameter
 * structures. Types are looked up by name, their defines are collected by running the compile hook
 * on a new environment, and each is compiled so that its bindings can be compared with the
 * reflected structure. ExpectStructure walks structure metadata member by member against a table
 * built with offsetof. A shader class near the end, with one member too few, shows that an unbound
 * shader parameter is fatal.
 */
#include "RenderTestEnvironment.h"

#include "GlobalShader.h"
#include "ZYLMediaUtils.h"

#include <cctype>
#include <cstddef>
#include <map>
#include <string>

namespace
{
using namespace VelmoraTest;
using FMember = FShaderParametersMetadata::FMember;

// A new environment for each call keeps the defines of one type out of the result for another.
// Permutation 0 is enough, as the types tested here have a single permutation.
std::map<FString, FString> DefinesOf(const FShaderType* Type)
{
	FShaderCompilerEnvironment Environment;
	Type->ModifyCompilationEnvironment(FShaderPermutationParameters(GMaxRHIShaderPlatform, 0), Environment);
	return Environment.GetDefinitions();
}

struct FTypeCase
{
	const char* Name;
	const char* EntryPoint;
	// Empty for no define.
	const char* ConvertSrgbToLinear;
};

class MediaShaderTypeTest : public FRenderTest, public testing::WithParamInterface<FTypeCase>
{
};

INSTANTIATE_TEST_SUITE_P(Types, MediaShaderTypeTest,
	testing::Values(FTypeCase{"FInputTextureConvertPS<true>", "InputTextureConvertPS", "1"}, FTypeCase{"FInputTextureConvertPS<false>", "InputTextureConvertPS", "0"},
		FTypeCase{"FLinearToSrgbPS", "LinearToSrgbPS", ""}),
	[](const testing::TestParamInfo<FTypeCase>& Info)
	{
		// "FInputTextureConvertPS<true>" becomes FInputTextureConvertPS_true.
		std::string Name;
		// Test names may hold only letters, digits and underscores, so the closing bracket is
		// dropped. The template argument has to stay: without it the true and false instances
		// would get the same name, which GoogleTest rejects.
		for (const char* C = Info.param.Name; *C; ++C)
		{
			if (std::isalnum(static_cast<unsigned char>(*C)))
			{
				Name += *C;
			}
			else if (*C == '<')
			{
				Name += '_';
			}
		}
		return Name;
	});

TEST_P(MediaShaderTypeTest, IsRegisteredWithItsSourceEntryPointAndDefine)
{
	const FTypeCase& Case = GetParam();
	const FShaderType* Type = FShaderType::GetShaderTypeByName(*FString(Case.Name));
	ASSERT_NE(Type, nullptr);
	EXPECT_EQ(FString(Type->GetShaderFilename()), FString(TEXT("/Plugin/ZYLVelmora/Private/ZYLMediaUtils.usf")));
	EXPECT_EQ(FString(Type->GetFunctionName()), FString(Case.EntryPoint));
	EXPECT_EQ(Type->GetFrequency(), SF_Pixel);
	EXPECT_EQ(Type->GetPermutationCount(), 1);
	ASSERT_NE(Type->GetRootParametersMetadata(), nullptr);

	std::map<FString, FString> Expected;
	// Tests the first character: an empty string leaves Expected empty, and the comparison then
	// also shows that the type sets no define at all.
	if (*Case.ConvertSrgbToLinear)
	{
		Expected[FString(TEXT("CONVERT_SRGB_TO_LINEAR"))] = FString(Case.ConvertSrgbToLinear);
	}
	EXPECT_EQ(DefinesOf(Type), Expected);

	// Compiles and binds its whole structure.
	FShader* Shader = GetGlobalShaderMap(GMaxRHIFeatureLevel)->FindOrCompileShader(Type, 0);
	ASSERT_NE(Shader, nullptr);
	// Equal hashes show that the bindings were made for this very layout, so their offsets point
	// at the right members.
	EXPECT_EQ(Shader->Bindings.StructureLayoutHash, Type->GetRootParametersMetadata()->GetLayoutHash());
	EXPECT_NE(Shader->Bindings.RenderTargetBindingSlotsOffset, FShaderParameterBindings::kInvalidBufferOffset);
	EXPECT_EQ(Shader->Bindings.ResourceParameters.Num(), 2) << "InputTexture and InputSampler";
	// Only the decoding instance reads DoubleSRGBConversion.
	EXPECT_EQ(Shader->Bindings.Parameters.Num(), std::string(Case.ConvertSrgbToLinear) == "1" ? 1 : 0);
}

TEST_F(MediaShaderTypeTest, TheTwoInputConvertInstancesDifferOnlyInTheirDefine)
{
	const FShaderType* True = FShaderType::GetShaderTypeByName(TEXT("FInputTextureConvertPS<true>"));
	const FShaderType* False = FShaderType::GetShaderTypeByName(TEXT("FInputTextureConvertPS<false>"));
	// True and False are pointers to the two types, so this fails when either is not registered.
	ASSERT_TRUE(True && False);
	EXPECT_EQ(FString(True->GetShaderFilename()), FString(False->GetShaderFilename()));
	EXPECT_EQ(FString(True->GetFunctionName()), FString(False->GetFunctionName()));
	EXPECT_EQ(True->GetTypeSize(), False->GetTypeSize());
	std::map<FString, FString> TrueDefines = DefinesOf(True), FalseDefines = DefinesOf(False);
	EXPECT_EQ(TrueDefines.size(), 1u);
	// The maps differ in CONVERT_SRGB_TO_LINEAR, 1 in one and 0 in the other. Once it is erased
	// from both they must be equal, so no second difference can hide.
	EXPECT_NE(TrueDefines, FalseDefines);
	TrueDefines.erase(FString(TEXT("CONVERT_SRGB_TO_LINEAR")));
	FalseDefines.erase(FString(TEXT("CONVERT_SRGB_TO_LINEAR")));
	EXPECT_EQ(TrueDefines, FalseDefines);
	// Each instance has its own metadata of the same content.
	EXPECT_NE(True->GetRootParametersMetadata(), False->GetRootParametersMetadata());
	EXPECT_EQ(True->GetRootParametersMetadata()->GetLayoutHash(), False->GetRootParametersMetadata()->GetLayoutHash());
}

// One row of the table that ExpectStructure compares with a reflected member.
struct FExpectedMember
{
	const char* Name;
	const char* ShaderType;
	EUniformBufferBaseType BaseType;
	// Taken from offsetof, so the metadata is measured against the real layout of the C++
	// structure.
	uint32 Offset;
};

// A fatal check in here ends only this function, so the calling test still goes on to its own
// checks afterwards.
void ExpectStructure(const FShaderParametersMetadata& Metadata, uint32 Size, const std::vector<FExpectedMember>& Expected)
{
	EXPECT_EQ(Metadata.GetUseCase(), FShaderParametersMetadata::EUseCase::ShaderParameterStruct);
	EXPECT_EQ(Metadata.GetBindingFlags(), EUniformBufferBindingFlags::Shader);
	EXPECT_EQ(FString(Metadata.GetLayoutName()), FString(TEXT("FParameters")));
	EXPECT_EQ(FString(Metadata.GetStructTypeName()), FString(TEXT("FParameters")));
	EXPECT_EQ(Metadata.GetShaderVariableName(), nullptr);
	EXPECT_EQ(Metadata.GetStaticSlotName(), nullptr);
	EXPECT_FALSE(Metadata.IsCompleteInitializationForced());
	EXPECT_TRUE(std::string(Metadata.GetFileName()).ends_with("ZYLMediaUtils.h")) << Metadata.GetFileName();
	EXPECT_EQ(Metadata.GetSize(), Size);

	const TArray<FMember>& Members = Metadata.GetMembers();
	// Fatal, because the loop indexes Expected by the member count.
	ASSERT_EQ(Members.Num(), int32(Expected.size()));
	// Starts at the structure's own line, so the first member too must come from a later line. Two
	// members declared on one line would fail.
	int32 PreviousLine = Metadata.GetFileLine();
	for (int32 i = 0; i < Members.Num(); ++i)
	{
		const FMember& Member = Members[i];
		SCOPED_TRACE(Expected[i].Name);
		EXPECT_EQ(FString(Member.GetName()), FString(Expected[i].Name));
		EXPECT_EQ(FString(Member.GetShaderType()), FString(Expected[i].ShaderType));
		EXPECT_EQ(Member.GetBaseType(), Expected[i].BaseType);
		EXPECT_EQ(Member.GetOffset(), Expected[i].Offset);
		EXPECT_GT(Member.GetFileLine(), PreviousLine) << "members in declaration order";
		PreviousLine = Member.GetFileLine();
		EXPECT_EQ(Member.GetPrecision(), EShaderPrecisionModifier::Float);
		EXPECT_EQ(Member.GetNumRows(), 1u);
		EXPECT_EQ(Member.GetNumColumns(), 1u);
		// Zero means that the member is not an array.
		EXPECT_EQ(Member.GetNumElements(), 0u);
		EXPECT_EQ(Member.GetStructMetadata(), nullptr);
	}
}

TEST_F(MediaShaderTypeTest, InputConvertStructureListsItsMembersInOrder)
{
	using FParameters = FInputTextureConvertPS<true>::FParameters;
	ExpectStructure(*FParameters::FTypeInfo::GetStructMetadata(), sizeof(FParameters),
		{{"DoubleSRGBConversion", "", UBMT_UINT32, offsetof(FParameters, DoubleSRGBConversion)},
			{"InputTexture", "Texture2D", UBMT_RDG_TEXTURE, offsetof(FParameters, InputTexture)},
			{"InputSampler", "SamplerState", UBMT_SAMPLER, offsetof(FParameters, InputSampler)},
			{"RenderTargets", "", UBMT_RENDER_TARGET_BINDING_SLOTS, offsetof(FParameters, RenderTargets)}});
	// The module's own metadata, which the registered type holds, has the same layout.
	EXPECT_EQ(FShaderType::GetShaderTypeByName(TEXT("FInputTextureConvertPS<true>"))->GetRootParametersMetadata()->GetLayoutHash(),
		FParameters::FTypeInfo::GetStructMetadata()->GetLayoutHash());
}

TEST_F(MediaShaderTypeTest, LinearToSrgbStructureListsItsMembersInOrder)
{
	using FParameters = FLinearToSrgbPS::FParameters;
	ExpectStructure(*FParameters::FTypeInfo::GetStructMetadata(), sizeof(FParameters),
		{{"InputTexture", "Texture2D", UBMT_RDG_TEXTURE, offsetof(FParameters, InputTexture)},
			{"InputSampler", "SamplerState", UBMT_SAMPLER, offsetof(FParameters, InputSampler)},
			{"RenderTargets", "", UBMT_RENDER_TARGET_BINDING_SLOTS, offsetof(FParameters, RenderTargets)}});
	// The test and the module can each hold a metadata object for the structure, so layouts are
	// compared by hash and not by address.
	EXPECT_EQ(FShaderType::GetShaderTypeByName(TEXT("FLinearToSrgbPS"))->GetRootParametersMetadata()->GetLayoutHash(),
		FParameters::FTypeInfo::GetStructMetadata()->GetLayoutHash());
}

// The decoding entry point reads DoubleSRGBConversion, so a structure without it cannot bind it.
class FInputConvertWithoutDoublePS : public FGlobalShader
{
public:
	DECLARE_GLOBAL_SHADER(FInputConvertWithoutDoublePS);
	SHADER_USE_PARAMETER_STRUCT(FInputConvertWithoutDoublePS, FGlobalShader);

	BEGIN_SHADER_PARAMETER_STRUCT(FParameters, )
		SHADER_PARAMETER_RDG_TEXTURE(Texture2D, InputTexture)
		SHADER_PARAMETER_SAMPLER(SamplerState, InputSampler)
		RENDER_TARGET_BINDING_SLOTS()
	END_SHADER_PARAMETER_STRUCT()

	static void ModifyCompilationEnvironment(const FGlobalShaderPermutationParameters& Parameters, FShaderCompilerEnvironment& OutEnvironment)
	{
		// Without this define the entry point would not read DoubleSRGBConversion, and the missing
		// member would go unnoticed.
		OutEnvironment.SetDefine(TEXT("CONVERT_SRGB_TO_LINEAR"), true);
	}
};

IMPLEMENT_SHADER_TYPE(, FInputConvertWithoutDoublePS, TEXT("/Plugin/ZYLVelmora/Private/ZYLMediaUtils.usf"), TEXT("InputTextureConvertPS"), SF_Pixel)

TEST_F(MediaShaderTypeTest, AShaderParameterMissingFromTheStructureIsFatal)
{
	// The lookup is inside the death test because it is what compiles and binds the shader. The
	// message has to name the missing parameter.
	EXPECT_DEATH(GetGlobalShaderMap(GMaxRHIFeatureLevel)->GetShader<FInputConvertWithoutDoublePS>(), "does not hold: DoubleSRGBConversion");
}
}
