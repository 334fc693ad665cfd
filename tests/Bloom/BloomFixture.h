#pragma once

// Six face render targets and the bloom settings, for the bloom tests.
#include "RenderTestEnvironment.h"

#include "QuorvanePostProcess.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

namespace VelmoraTest
{
struct FBloomSettings
{
	float Intensity = 1.0f;
	float Threshold = 1.0f;
	float BleedPercent = 0.0f;
	float Unused = 0.0f;
	std::array<FLinearColor, 6> Tints{FLinearColor(1, 1, 1, 1), FLinearColor(1, 1, 1, 1), FLinearColor(1, 1, 1, 1), FLinearColor(1, 1, 1, 1), FLinearColor(1, 1, 1, 1), FLinearColor(1, 1, 1, 1)};
	std::array<float, 6> BlurSizes{4, 4, 4, 4, 4, 4};
};

class FBloomTest : public FRenderTest
{
public:
	// Pixel(face, x, y) gives the RGBA of each texel; every face is Size x Size RGBA32F, or 8-bit
	// sRGB when bSrgb8 (the values then are the stored bytes over 255).
	void MakeFaces(int32 Size, const std::function<FLinearColor(int32, int32, int32)>& Pixel, bool bSrgb8 = false)
	{
		Targets.clear();
		Faces.Empty();
		for (int32 k = 0; k < 6; ++k)
		{
			std::vector<float> Floats;
			std::vector<uint8> Bytes;
			for (int32 y = 0; y < Size; ++y)
			{
				for (int32 x = 0; x < Size; ++x)
				{
					const FLinearColor C = Pixel(k, x, y);
					Floats.insert(Floats.end(), {C.R, C.G, C.B, C.A});
					for (const float V : {C.R, C.G, C.B, C.A})
					{
						Bytes.push_back(uint8(std::clamp(V, 0.0f, 1.0f) * 255.0f + 0.5f));
					}
				}
			}
			auto Target = std::make_unique<UTextureRenderTarget2D>();
			Target->InitCustomFormat(uint32(Size), uint32(Size), bSrgb8 ? PF_R8G8B8A8 : PF_A32B32G32R32F, !bSrgb8);
			Targets.push_back(std::move(Target));
			const uint8* Data = bSrgb8 ? Bytes.data() : reinterpret_cast<const uint8*>(Floats.data());
			RHIUpdateTexture2D(FaceTexture(k), 0, FUpdateTextureRegion2D(0, 0, 0, 0, uint32(Size), uint32(Size)), uint32(Size) * (bSrgb8 ? 4 : 16), Data);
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
