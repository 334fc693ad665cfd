/*
 * Builds six square face textures from a callback that gives each texel, runs the bloom on them
 * and reads the same textures back. Both MakeFaces overloads end in MakeFaceTargets, which refills
 * Targets and Faces together. A test therefore calls one of these first, then RunBloom, then
 * ReadFaces.
 */
#pragma once

// Six face render targets and the bloom settings, for the bloom tests.
#include "RenderTestEnvironment.h"

#include "QuorvanePostProcess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace VelmoraTest
{
struct FBloomSettings
{
	float Intensity = 1.0f;
	float Threshold = 1.0f;
	float BleedPercent = 0.0f;
	// Still passed to ApplyBloom_RenderThread by position, so it cannot be dropped here alone.
	float Unused = 0.0f;
	std::array<FLinearColor, 6> Tints{FLinearColor(1, 1, 1, 1), FLinearColor(1, 1, 1, 1), FLinearColor(1, 1, 1, 1), FLinearColor(1, 1, 1, 1), FLinearColor(1, 1, 1, 1), FLinearColor(1, 1, 1, 1)};
	std::array<float, 6> BlurSizes{4, 4, 4, 4, 4, 4};
};

// A pixel format the faces (and so the bloom's levels) may have.
struct FFaceFormat
{
	const char* Name;
	EPixelFormat Format;
	bool bSrgb = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the format's name instead of its
// raw bytes. It has to stay in the namespace of FFaceFormat.
inline void PrintTo(const FFaceFormat& Format, std::ostream* Out)
{
	*Out << Format.Name;
}

// One texel of a linear colour as Format stores it (sRGB formats encode the colour channels).
inline std::vector<uint8> EncodeTexel(const FFaceFormat& Format, const FLinearColor& C)
{
	std::vector<uint8> Bytes;
	auto Append = [&](const auto& Value)
	{
		const uint8* P = reinterpret_cast<const uint8*>(&Value);
		Bytes.insert(Bytes.end(), P, P + sizeof(Value));
	};
	auto Unorm = [](float V, float Max, bool bSrgbChannel)
	{
		V = std::clamp(V, 0.0f, 1.0f);
		if (bSrgbChannel)
		{
			// The curve is applied after clamping and before rounding: linear 0.5 becomes about
			// 0.735 and is stored as 188 of 255.
			V = V <= 0.0031308f ? V * 12.92f : 1.055f * std::pow(V, 1.0f / 2.4f) - 0.055f;
		}
		return uint32(V * Max + 0.5f);
	};
	auto Byte = [&](float V, bool bColour = true) { Append(uint8(Unorm(V, 255.0f, bColour && Format.bSrgb))); };
	switch (Format.Format)
	{
	case PF_A32B32G32R32F: Append(C); break;
	case PF_R32_FLOAT: Append(C.R); break;
	case PF_FloatRGBA: for (const float V : {C.R, C.G, C.B, C.A}) { Append(_Float16(V)); } break;
	case PF_G16R16F: Append(_Float16(C.R)); Append(_Float16(C.G)); break;
	case PF_R16F: Append(_Float16(C.R)); break;
	// Alpha is stored linearly even in an sRGB format, hence the false.
	case PF_R8G8B8A8: Byte(C.R); Byte(C.G); Byte(C.B); Byte(C.A, false); break;
	case PF_B8G8R8A8: Byte(C.B); Byte(C.G); Byte(C.R); Byte(C.A, false); break;
	case PF_R8G8: Byte(C.R); Byte(C.G); break;
	case PF_G8: Byte(C.R); break;
	// Red takes the lowest ten bits and alpha the top two, so opaque red packs to 0xC00003FF.
	case PF_A2B10G10R10: Append(Unorm(C.R, 1023.0f, false) | Unorm(C.G, 1023.0f, false) << 10 | Unorm(C.B, 1023.0f, false) << 20 | Unorm(C.A, 3.0f, false) << 30); break;
	// This marks the test as failed but does not stop it; the texel comes back with no bytes.
	default: ADD_FAILURE() << "no encoding for " << Format.Name;
	}
	return Bytes;
}

class FBloomTest : public FRenderTest
{
public:
	// Pixel(face, x, y) gives the RGBA of each texel; every face is Size x Size RGBA32F, or 8-bit
	// sRGB when bSrgb8 (the values then are the stored bytes over 255).
	void MakeFaces(int32 Size, const std::function<FLinearColor(int32, int32, int32)>& Pixel, bool bSrgb8 = false)
	{
		if (!bSrgb8)
		{
			MakeFaces(Size, Pixel, FFaceFormat{"RGBA32F", PF_A32B32G32R32F});
			return;
		}
		// The bytes skip EncodeTexel and its sRGB curve: 0.5 is stored as 128 here, where the
		// overload taking a format would store 188.
		MakeFaceTargets(Size, FFaceFormat{"RGBA8 sRGB", PF_R8G8B8A8, true}, [&](int32 k, int32 x, int32 y)
		{
			const FLinearColor C = Pixel(k, x, y);
			std::vector<uint8> Bytes;
			for (const float V : {C.R, C.G, C.B, C.A})
			{
				Bytes.push_back(uint8(std::clamp(V, 0.0f, 1.0f) * 255.0f + 0.5f));
			}
			return Bytes;
		});
	}

	// The same with faces of Format, each texel the linear colour Pixel gives as Format stores it.
	void MakeFaces(int32 Size, const std::function<FLinearColor(int32, int32, int32)>& Pixel, const FFaceFormat& Format)
	{
		MakeFaceTargets(Size, Format, [&](int32 k, int32 x, int32 y) { return EncodeTexel(Format, Pixel(k, x, y)); });
	}

	void MakeFaceTargets(int32 Size, const FFaceFormat& Format, const std::function<std::vector<uint8>(int32, int32, int32)>& Texel)
	{
		// Emptied together, because Faces points at the objects that Targets owns.
		Targets.clear();
		Faces.Empty();
		for (int32 k = 0; k < 6; ++k)
		{
			std::vector<uint8> Bytes;
			for (int32 y = 0; y < Size; ++y)
			{
				for (int32 x = 0; x < Size; ++x)
				{
					const std::vector<uint8> T = Texel(k, x, y);
					Bytes.insert(Bytes.end(), T.begin(), T.end());
				}
			}
			auto Target = std::make_unique<UTextureRenderTarget2D>();
			// The last argument asks for linear gamma, so it is the opposite of bSrgb.
			Target->InitCustomFormat(uint32(Size), uint32(Size), Format.Format, !Format.bSrgb);
			Targets.push_back(std::move(Target));
			// The row pitch is worked out from the data: 4x4 RGBA32F texels make 256 bytes, so 16
			// a texel and 64 a row. Size must be above zero for the division. FaceTexture(k) needs
			// the target to be in Targets already.
			RHIUpdateTexture2D(FaceTexture(k), 0, FUpdateTextureRegion2D(0, 0, 0, 0, uint32(Size), uint32(Size)), uint32(Bytes.size() / size_t(Size * Size)) * uint32(Size), Bytes.data());
			// The pointer survives later growth of Targets, since only the unique_ptr moves and
			// not the target.
			Faces.Add(Targets.back().get());
		}
	}

	FRHITexture* FaceTexture(int32 k) const { return Targets[size_t(k)]->GetRenderTargetResource()->GetRenderTargetTexture(); }

	void RunBloom(FQuorvanePostProcess& Bloom, FBloomSettings& S)
	{
		Bloom.ApplyBloom_RenderThread(CmdList(), Faces, S.Intensity, S.Threshold, S.BleedPercent, S.Unused, S.Tints.data(), S.BlurSizes.data());
	}

	std::vector<TArray<FLinearColor>> ReadFaces() const
	{
		std::vector<TArray<FLinearColor>> Out;
		for (int32 k = 0; k < 6; ++k)
		{
			Out.push_back(ReadPixels(FaceTexture(k)));
		}
		return Out;
	}

	std::vector<std::unique_ptr<UTextureRenderTarget2D>> Targets;
	TArray<UTextureRenderTarget2D*> Faces;
};
}
