/*
 * Calls the shader setters one at a time and checks the parameter, the byte count and the values
 * of what each records, then checks the static records of the three shader types.
 * RecordParameterWrites runs a setter on a shader and hands back the recorded entries; the lambda
 * also notes which parameter was meant, and ExpectWrite compares the two. Expected numbers are
 * literals rather than a repeat of the formula, so a change in rounding shows up. The type checks
 * at the end record no commands and use plain TEST without the fixture.
 */
#include "WriterTestSupport.h"

#include <climits>

namespace
{
using namespace VelmoraTest;

class WriterSetterTest : public FRenderTest
{
};

// One parameter write: where it went and its bytes as floats.
void ExpectWrite(const FRHITraceEntry& Write, const FShaderParameter& Parameter, const std::vector<float>& Expected, float Tolerance, const std::string& What)
{
	// A failed ASSERT leaves only this helper, not the calling test, so the caller's remaining
	// cases still run.
	ASSERT_TRUE(Parameter.IsBound()) << What << ": parameter not bound";
	EXPECT_EQ(Write.Index, Parameter.GetBaseIndex()) << What << ": written to another parameter";
	// Count is in bytes: one float gives 4, three give 12 and a matrix gives 64.
	EXPECT_EQ(Write.Count, uint32(Expected.size() * sizeof(float))) << What;
	const std::vector<float> Got = AsFloats(Write.Bytes);
	ASSERT_EQ(Got.size(), Expected.size()) << What;
	for (size_t i = 0; i < Got.size(); ++i)
	{
		// Zero tolerance means equal floats, with the bits printed because two neighbouring floats
		// can look the same in decimal.
		if (Tolerance == 0.0f)
		{
			EXPECT_EQ(Got[i], Expected[i]) << What << ", element " << i << ": bits " << std::hex << FloatBits(Got[i]) << " vs " << FloatBits(Expected[i]);
		}
		else
		{
			EXPECT_NEAR(Got[i], Expected[i], Tolerance) << What << ", element " << i;
		}
	}
}

TEST_F(WriterSetterTest, SetAngleWritesTheFractionOfAFullTurn)
{
	// The angle is reduced to its remainder by 360, sign kept, then divided by 360: 540 leaves 180
	// and gives 0.5, -540 gives -0.5. A remainder of 0 is written as 1, a full turn, also for 0
	// and -360. The integer limits leave 127 and -128, which give 0.35277778 and -0.35555556.
	const struct
	{
		int32 Angle;
		float Written;
	} Cases[] = {
		{0, 1.0f}, {360, 1.0f}, {720, 1.0f}, {-360, 1.0f}, {180, 0.5f}, {540, 0.5f}, {90, 0.25f}, {-90, -0.25f}, {-540, -0.5f},
		{1, 0.0027777778f}, {361, 0.0027777778f}, {-1, -0.0027777778f}, {-361, -0.0027777778f}, {120, 0.33333334f}, {359, 0.99722224f},
		{INT_MAX, 0.35277778f}, {INT_MIN, -0.35555556f},
	};
	for (const auto& Case : Cases)
	{
		// Filled in by the lambda, since the shader reference exists only inside it; it points
		// into the shader, which has to stay alive until the comparison.
		const FShaderParameter* Angle = nullptr;
		const TArray<FRHITraceEntry> Writes = RecordParameterWrites<FDomeOutputShaderPS>([&](FRHICommandListImmediate& RHICmdList, const TShaderMapRef<FDomeOutputShaderPS>& PS)
		{
			Angle = &PS->AngleParameter;
			PS->SetAngle(RHICmdList, Case.Angle);
		});
		// Shows that the setter writes once, and guards the access to Writes[0].
		ASSERT_EQ(Writes.Num(), 1) << "Angle " << Case.Angle;
		ExpectWrite(Writes[0], *Angle, {Case.Written}, 0.0f, "Angle " + std::to_string(Case.Angle));
	}
}

TEST_F(WriterSetterTest, SetFocalLengthWritesOnePlusCosineOfHalfTheAngle)
{
	// Cosine is even, so the sign of the angle does not matter: 90 and -90 both give 1 + cos(45
	// degrees) = 1.7071068. The angle is not wrapped at 360, where the half angle is 180 degrees
	// and the result 0; the value is back at 2 only at 720.
	const struct
	{
		int32 FocalLength;
		float Written;
	} Cases[] = {
		{0, 2.0f}, {720, 2.0f}, {1, 1.9999619f}, {-1, 1.9999619f}, {90, 1.7071068f}, {-90, 1.7071068f},
		// At 180 the float angle lies just above pi/2; 1 + cos(90 degrees) in float would give 0.99999994.
		{180, 1.0f}, {-180, 1.0f}, {540, 1.0f},
		{270, 0.29289323f}, {359, 0.000038087368f}, {361, 0.000038087368f}, {360, 0.0f}, {-360, 0.0f},
	};
	for (const auto& Case : Cases)
	{
		const FShaderParameter* FocalLength = nullptr;
		const TArray<FRHITraceEntry> Writes = RecordParameterWrites<FMirrorDomeShaderPS>([&](FRHICommandListImmediate& RHICmdList, const TShaderMapRef<FMirrorDomeShaderPS>& PS)
		{
			FocalLength = &PS->FocalLengthParameter;
			PS->SetFocalLength(RHICmdList, Case.FocalLength);
		});
		ASSERT_EQ(Writes.Num(), 1) << "FocalLength " << Case.FocalLength;
		ExpectWrite(Writes[0], *FocalLength, {Case.Written}, 0.0f, "FocalLength " + std::to_string(Case.FocalLength));
	}
}

// Rows of the rotation matrix of the rotators whose matrices are known; ~0 entries are 0 here and
// compared within 1e-7.
struct FRotationCase
{
	const char* Name;
	FRotator Rotation;
	// Row 0 is the rotated X axis, row 1 the rotated Y axis and row 2 the rotated Z axis.
	float Rows[3][3];
};

// One quarter turn about each axis, so a swapped angle or a wrong sign lands in a different cell:
// pitch 90 lifts X to +Z, and roll 90 takes Y to -Z.
const FRotationCase RotationCases[] = {
	{"zero", FRotator(0, 0, 0), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
	{"yaw 90", FRotator(0, 90, 0), {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}},
	{"pitch 90", FRotator(90, 0, 0), {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
	{"roll 90", FRotator(0, 0, 90), {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
};

std::vector<float> MatrixOfRows(const float Rows[3][3])
{
	// Flattens row by row and pads to 4x4 with no translation. For yaw 90, element 1 is 1 and
	// element 4 is -1; a transposed write would swap them and fail.
	return {Rows[0][0], Rows[0][1], Rows[0][2], 0, Rows[1][0], Rows[1][1], Rows[1][2], 0, Rows[2][0], Rows[2][1], Rows[2][2], 0, 0, 0, 0, 1};
}

TEST_F(WriterSetterTest, BothDomeShadersWriteTheRotationMatrixUntransposed)
{
	// Each rotation goes through both shaders, first against the known rows within 1e-7 and then
	// against each other byte by byte, which also catches differences the tolerance lets through.
	for (const FRotationCase& Case : RotationCases)
	{
		const FShaderParameter* DomeParameter = nullptr;
		const TArray<FRHITraceEntry> DomeWrites = RecordParameterWrites<FDomeOutputShaderPS>([&](FRHICommandListImmediate& RHICmdList, const TShaderMapRef<FDomeOutputShaderPS>& PS)
		{
			DomeParameter = &PS->RotMatrixParameter;
			PS->SetRotationMatrix(RHICmdList, Case.Rotation);
		});
		const FShaderParameter* MirrorParameter = nullptr;
		const TArray<FRHITraceEntry> MirrorWrites = RecordParameterWrites<FMirrorDomeShaderPS>([&](FRHICommandListImmediate& RHICmdList, const TShaderMapRef<FMirrorDomeShaderPS>& PS)
		{
			MirrorParameter = &PS->DomeRotationParameter;
			PS->SetDomeRotation(RHICmdList, Case.Rotation);
		});
		ASSERT_EQ(DomeWrites.Num(), 1) << Case.Name;
		ASSERT_EQ(MirrorWrites.Num(), 1) << Case.Name;
		ExpectWrite(DomeWrites[0], *DomeParameter, MatrixOfRows(Case.Rows), 1e-7f, std::string("dome, ") + Case.Name);
		ExpectWrite(MirrorWrites[0], *MirrorParameter, MatrixOfRows(Case.Rows), 1e-7f, std::string("mirror dome, ") + Case.Name);
		// Exactly the same matrix from both shaders.
		EXPECT_EQ(0, std::memcmp(DomeWrites[0].Bytes.GetData(), MirrorWrites[0].Bytes.GetData(), 64)) << Case.Name;
	}
}

TEST_F(WriterSetterTest, SetProjectorWritesThePositionAsGivenAndTheRotatedAxes)
{
	struct FCase
	{
		const char* Name;
		FVector Location;
		FRotator Rotation;
		float Origin[3];
		float Axes[3][3];
	};
	// The position is compared exactly, the axes within 1e-7. In the last case 16777217 is 2^24 +
	// 1, which a float cannot hold, so 16777216 is expected; 0.1 becomes the nearest float.
	const FCase Cases[] = {
		{"zero", FVector(0, 0, 0), FRotator(0, 0, 0), {0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
		{"yaw 90 at (100, 200, 300)", FVector(100, 200, 300), FRotator(0, 90, 0), {100, 200, 300}, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}},
		{"pitch 90", FVector(0, 0, 0), FRotator(90, 0, 0), {0, 0, 0}, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
		{"roll 90", FVector(0, 0, 0), FRotator(0, 0, 90), {0, 0, 0}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
		// Only the float conversion touches the position.
		{"inexact position", FVector(0.1, 16777217.0, -3.0), FRotator(0, 0, 0), {0.1f, 16777216.0f, -3.0f}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
	};
	for (const FCase& Case : Cases)
	{
		// One shader pointer serves for all four parameters looked up after the recording.
		const FMirrorDomeShaderPS* Shader = nullptr;
		const TArray<FRHITraceEntry> Writes = RecordParameterWrites<FMirrorDomeShaderPS>([&](FRHICommandListImmediate& RHICmdList, const TShaderMapRef<FMirrorDomeShaderPS>& PS)
		{
			Shader = PS.GetShader();
			PS->SetProjector(RHICmdList, Case.Location, Case.Rotation);
		});
		// One call makes four writes in a fixed order: origin, forward, right, up. The indices
		// below depend on it.
		ASSERT_EQ(Writes.Num(), 4) << Case.Name;
		const std::string Name = Case.Name;
		ExpectWrite(Writes[0], Shader->RayOriginParameter, {Case.Origin[0], Case.Origin[1], Case.Origin[2]}, 0.0f, Name + ", MD_RayOffset");
		ExpectWrite(Writes[1], Shader->RayForwardParameter, {Case.Axes[0][0], Case.Axes[0][1], Case.Axes[0][2]}, 1e-7f, Name + ", MD_RayForward");
		// Right is the rotated Y axis, so yaw 90 gives (-1, 0, 0).
		ExpectWrite(Writes[2], Shader->RayRightParameter, {Case.Axes[1][0], Case.Axes[1][1], Case.Axes[1][2]}, 1e-7f, Name + ", MD_RayRight");
		ExpectWrite(Writes[3], Shader->RayUpParameter, {Case.Axes[2][0], Case.Axes[2][1], Case.Axes[2][2]}, 1e-7f, Name + ", MD_RayUp");
	}
}

TEST_F(WriterSetterTest, PixelAspectRatioAndInvertAlphaAreWrittenUnchanged)
{
	// Zero and a negative ratio are included to show that the setter neither clamps nor replaces
	// them. All three values are exact in binary, so exact comparison is fair.
	for (float Aspect : {0.5f, 0.0f, -1.25f})
	{
		const FShaderParameter* Parameter = nullptr;
		const TArray<FRHITraceEntry> Writes = RecordParameterWrites<FMirrorDomeShaderPS>([&](FRHICommandListImmediate& RHICmdList, const TShaderMapRef<FMirrorDomeShaderPS>& PS)
		{
			Parameter = &PS->PixelAspectParameter;
			PS->SetPixelAspectRatio(RHICmdList, Aspect);
		});
		ASSERT_EQ(Writes.Num(), 1);
		ExpectWrite(Writes[0], *Parameter, {Aspect}, 0.0f, "aspect " + std::to_string(Aspect));
	}

	// InvertAlpha is a 32-bit 1 or 0 on each of the three shaders.
	auto InvertAlphaWrite = [](auto Tag, bool bInvert) -> std::pair<FRHITraceEntry, FShaderParameter>
	{
		using ShaderType = typename decltype(Tag)::type;
		// Copied, not pointed to, because it is returned together with the write.
		FShaderParameter Parameter;
		const TArray<FRHITraceEntry> Writes = RecordParameterWrites<ShaderType>([&](FRHICommandListImmediate& RHICmdList, const TShaderMapRef<ShaderType>& PS)
		{
			Parameter = PS->InvertAlphaParameter;
			PS->SetInvertAlpha(RHICmdList, bInvert);
		});
		// ASSERT macros return without a value and cannot be used in a lambda that returns a pair,
		// hence EXPECT here and the fallback entry below in place of reading an empty array.
		EXPECT_EQ(Writes.Num(), 1);
		return {Writes.Num() ? Writes[0] : FRHITraceEntry{}, Parameter};
	};
	for (bool bInvert : {false, true})
	{
		// The identity tag carries the shader type as a value, so the generic lambda can recover
		// it without constructing a shader.
		const std::pair<FRHITraceEntry, FShaderParameter> Writes[] = {InvertAlphaWrite(std::type_identity<FCubeMapOutputPS>{}, bInvert),
			InvertAlphaWrite(std::type_identity<FDomeOutputShaderPS>{}, bInvert), InvertAlphaWrite(std::type_identity<FMirrorDomeShaderPS>{}, bInvert)};
		for (const auto& [Write, Parameter] : Writes)
		{
			ASSERT_TRUE(Parameter.IsBound());
			EXPECT_EQ(Write.Index, Parameter.GetBaseIndex());
			ASSERT_EQ(Write.Bytes.Num(), 4);
			uint32 Value;
			std::memcpy(&Value, Write.Bytes.GetData(), 4);
			EXPECT_EQ(Value, bInvert ? 1u : 0u);
		}
	}
}

// ShouldCache is protected; these expose it.
struct FCubeMapCache : FCubeMapOutputPS
{
	using FCubeMapOutputPS::ShouldCache;
};
struct FDomeCache : FDomeOutputShaderPS
{
	using FDomeOutputShaderPS::ShouldCache;
};
struct FMirrorDomeCache : FMirrorDomeShaderPS
{
	using FMirrorDomeShaderPS::ShouldCache;
};

TEST(WriterShaderTypes, CacheOnlyFromSM5AndCompileEverywhere)
{
	// Caching and compiling are separate answers: on the ES3.1 platform ShouldCache says no, yet
	// the permutation check below still says yes.
	const struct
	{
		EShaderPlatform Platform;
		bool bCache;
	} Platforms[] = {{SP_VULKAN_PCES3_1, false}, {SP_VULKAN_SM5, true}, {SP_VULKAN_SM6, true}, {SP_PCD3D_SM5, true}};
	for (const auto& P : Platforms)
	{
		EXPECT_EQ(FCubeMapCache::ShouldCache(P.Platform), P.bCache) << Narrow(FString(LexToString(P.Platform)));
		EXPECT_EQ(FDomeCache::ShouldCache(P.Platform), P.bCache);
		EXPECT_EQ(FMirrorDomeCache::ShouldCache(P.Platform), P.bCache);
		const FShaderPermutationParameters Parameters(P.Platform, 0);
		// The casts give the list one element type, which a braced list in a range loop needs.
		for (const FShaderType* Type : {static_cast<const FShaderType*>(&FCubeMapOutputPS::StaticType), static_cast<const FShaderType*>(&FDomeOutputShaderPS::StaticType),
				 static_cast<const FShaderType*>(&FMirrorDomeShaderPS::StaticType)})
		{
			EXPECT_TRUE(Type->ShouldCompilePermutation(Parameters)) << Narrow(FString(Type->GetName()));
		}
	}
}

TEST(WriterShaderTypes, RegistrationAndLayoutRecords)
{
	// Order counts: these eight follow the base record in each of the three layouts.
	const char* Shared[] = {"RightFaceParameter", "LeftFaceParameter", "UpFaceParameter", "DownFaceParameter", "FrontFaceParameter", "BackFaceParameter",
		"BilinearTextureSamplerParameter", "InvertAlphaParameter"};
	struct FCase
	{
		const FShaderType* Type;
		const char* Name;
		const char* Entry;
		// Fields the shader adds after the shared ones, in layout order. That differs from write
		// order: PixelAspectParameter is third here but written last in a mirror dome frame.
		std::vector<std::string> Own;
	};
	const FCase Cases[] = {
		{&FCubeMapOutputPS::StaticType, "FCubeMapOutputPS", "CubeMapOutputPS", {}},
		{&FDomeOutputShaderPS::StaticType, "FDomeOutputShaderPS", "DomeMasterOutputPS", {"AngleParameter", "RotMatrixParameter"}},
		{&FMirrorDomeShaderPS::StaticType, "FMirrorDomeShaderPS", "MirrorDomeOutputPS",
			{"FocalLengthParameter", "RayOriginParameter", "PixelAspectParameter", "RayForwardParameter", "RayRightParameter", "RayUpParameter", "DomeRotationParameter"}},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Narrow(FString(Case.Type->GetName())), Case.Name);
		EXPECT_EQ(Narrow(FString(Case.Type->GetShaderFilename())), "/Plugin/ZYLVelmora/Private/ZYL360Shader.usf");
		EXPECT_EQ(Narrow(FString(Case.Type->GetFunctionName())), Case.Entry);
		EXPECT_EQ(Case.Type->GetFrequency(), SF_Pixel);
		EXPECT_EQ(Case.Type->GetPermutationCount(), 1);

		// Builds the full list: base, shared, own. That makes 9 records for the cube map, 11 for
		// the dome and 16 for the mirror dome.
		std::vector<std::string> Expected = {"BASE"};
		Expected.insert(Expected.end(), std::begin(Shared), std::end(Shared));
		Expected.insert(Expected.end(), Case.Own.begin(), Case.Own.end());
		const FTypeLayoutDesc& Layout = Case.Type->GetLayout();
		std::vector<std::string> Records;
		for (const FFieldLayoutDesc& Field : Layout.Fields)
		{
			Records.push_back(Narrow(FString(Field.Name)));
		}
		// Compares whole lists, so a missing, extra or reordered field fails.
		EXPECT_EQ(Records, Expected) << Case.Name;
		EXPECT_EQ(Layout.NumBases, 1u);
		// Compared by address: the base record must point at the very layout object of
		// FGlobalShader, not at an equal one.
		EXPECT_EQ(Layout.Fields[0].Type, &FGlobalShader::StaticGetTypeLayout());
	}
}
}
