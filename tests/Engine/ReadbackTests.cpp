// Texels read back as stored (RHILockTexture2D) and through the engine's surface readers.
#include "RenderTestEnvironment.h"

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using namespace VelmoraTest;

// Sends a small image to the GPU in several pixel formats and checks that both ways back to the
// CPU return it: the memory of a lock, compared byte for byte, and the surface readers, compared
// as colours or as floats. One parameterised body makes the texels, uploads them and then uses the
// same bytes as the expected result. A death test covers the locking rules: the process must stop
// when another texture is read while one is locked, or when a texture that is not locked is
// unlocked.
constexpr int32 Width = 5;
constexpr int32 Height = 3;

struct FReadbackCase
{
	const char* Name;
	EPixelFormat Format;
	bool bSrgb;
	uint32 BytesPerPixel;
};

void PrintTo(const FReadbackCase& Case, std::ostream* Out)
{
	*Out << Case.Name;
}

class ReadbackTest : public FRenderTest, public testing::WithParamInterface<FReadbackCase>
{
protected:
	// Texels of distinct bytes; float formats get floats in [0, 1].
	static std::vector<uint8> MakeTexels(const FReadbackCase& Case)
	{
		std::vector<uint8> Bytes(size_t(Width) * Height * Case.BytesPerPixel);
		if (Case.Format == PF_A32B32G32R32F)
		{
			// 5 * 3 * 16 = 240 bytes give 60 floats, from 0 up to 59 / 64 = 0.921875. Division by
			// 64 is exact in binary, so no rounding enters the bitwise comparison.
			for (size_t i = 0; i < Bytes.size() / 4; ++i)
			{
				const float Value = float(i) / 64.0f;
				std::memcpy(&Bytes[i * 4], &Value, 4);
			}
			return Bytes;
		}
		for (size_t i = 0; i < Bytes.size(); ++i)
		{
			// The cast wraps modulo 256: byte 19 is 254 and byte 20 is 267 - 256 = 11. As 13 is
			// odd, values repeat only after 256 bytes, and a four-byte format needs just 60.
			Bytes[i] = uint8(i * 13 + 7);
		}
		return Bytes;
	}

	FTextureRHIRef MakeTexture(const FReadbackCase& Case, const std::vector<uint8>& Texels, const TCHAR* Name = TEXT("ReadbackTexture"))
	{
		FTextureRHIRef Texture = RHICreateTexture(FRHITextureCreateDesc::Create2D(Name, Width, Height, Case.Format)
				.SetFlags(TexCreate_ShaderResource | (Case.bSrgb ? TexCreate_SRGB : TexCreate_None)));
		RHIUpdateTexture2D(Texture, 0, FUpdateTextureRegion2D(0, 0, 0, 0, Width, Height), uint32(Width) * Case.BytesPerPixel, Texels.data());
		return Texture;
	}
};

TEST_P(ReadbackTest, LockGivesTheTexelsAsStoredAndTheReadersAgree)
{
	const FReadbackCase& Case = GetParam();
	const std::vector<uint8> Texels = MakeTexels(Case);
	FTextureRHIRef Texture = MakeTexture(Case, Texels);

	uint32 Stride = 0;
	const uint8* Locked = static_cast<const uint8*>(RHILockTexture2D(Texture, 0, RLM_ReadOnly, Stride, false));
	// Rows may be padded: each is read at the stride the lock gives.
	const size_t RowBytes = size_t(Width) * Case.BytesPerPixel;
	ASSERT_GE(Stride, RowBytes);
	std::vector<uint8> Rows;
	for (int32 Y = 0; Y < Height; ++Y)
	{
		Rows.insert(Rows.end(), Locked + size_t(Y) * Stride, Locked + size_t(Y) * Stride + RowBytes);
	}
	EXPECT_EQ(Rows, Texels) << "sRGB texels are not decoded, nor channels reordered";
	// Rows holds a copy, so nothing below reads through Locked after the lock ends.
	RHIUnlockTexture2D(Texture, 0, false);

	if (Case.BytesPerPixel == 4)
	{
		// FColor holds R, G, B, A as stored, whatever the channel order in memory.
		TArray<FColor> Colors;
		CmdList().ReadSurfaceData(Texture, FIntRect(0, 0, Width, Height), Colors, FReadSurfaceDataFlags());
		ASSERT_EQ(Colors.Num(), Width * Height);
		const bool bBgra = Case.Format == PF_B8G8R8A8;
		for (int32 i = 0; i < Colors.Num(); ++i)
		{
			const uint8* T = &Texels[size_t(i) * 4];
			// Texel 0 is stored as 7, 20, 33, 46: in BGRA order that is red 33, green 20, blue 7,
			// alpha 46.
			const FColor Expected = bBgra ? FColor(T[2], T[1], T[0], T[3]) : FColor(T[0], T[1], T[2], T[3]);
			EXPECT_EQ(Colors[i], Expected) << "texel " << i;
		}
	}
	else
	{
		const TArray<FLinearColor> Floats = ReadPixels(Texture);
		ASSERT_EQ(Floats.Num(), Width * Height);
		// Compares bits with no tolerance, which relies on FLinearColor being four packed floats
		// in R, G, B, A order.
		EXPECT_EQ(std::memcmp(Floats.GetData(), Texels.data(), Texels.size()), 0);
	}
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadbackTest,
	testing::Values(FReadbackCase{"Rgba8Srgb", PF_R8G8B8A8, true, 4}, FReadbackCase{"Bgra8", PF_B8G8R8A8, false, 4}, FReadbackCase{"Rgba32Float", PF_A32B32G32R32F, false, 16}),
	[](const testing::TestParamInfo<FReadbackCase>& Info) { return std::string(Info.param.Name); });

class ReadbackDeathTest : public ReadbackTest
{
};

TEST_F(ReadbackDeathTest, NothingElseIsReadBackWhileATextureIsLocked)
{
	// TEST_F supplies no parameter, so GetParam() cannot be used here and the case is built by
	// hand.
	const FReadbackCase Case{"Rgba8", PF_R8G8B8A8, false, 4};
	FTextureRHIRef Locked = MakeTexture(Case, MakeTexels(Case), TEXT("LockedTexture"));
	FTextureRHIRef Other = MakeTexture(Case, MakeTexels(Case), TEXT("OtherTexture"));
	// The lock is taken only in the child process, so this process holds none when the next checks
	// start.
	EXPECT_DEATH(
		{
			uint32 Stride = 0;
			RHILockTexture2D(Locked, 0, RLM_ReadOnly, Stride, false);
			RHILockTexture2D(Other, 0, RLM_ReadOnly, Stride, false);
		},
		"Read-back of OtherTexture while LockedTexture is locked");
	EXPECT_DEATH(
		{
			uint32 Stride = 0;
			RHILockTexture2D(Locked, 0, RLM_ReadOnly, Stride, false);
			TArray<FColor> Texels;
			CmdList().ReadSurfaceData(Other, FIntRect(0, 0, Width, Height), Texels, FReadSurfaceDataFlags());
		},
		"Read-back of OtherTexture while LockedTexture is locked");
	EXPECT_DEATH(RHIUnlockTexture2D(Other, 0, false), "RHIUnlockTexture2D: OtherTexture is not locked");
}
}
