#pragma once

// A loaded module on a running engine, plus helpers to make and read textures, for GPU tests.
#include "VelmoraTestModule.h"

#include "EngineStartup.h"
#include "Engine/TextureRenderTarget2D.h"
#include "RHI.h"
#include "RHICommandList.h"
#include "TextureResource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace VelmoraTest
{
// Starts the engine and loads the module once per process; every test ends with the validation
// layer silent.
class FRenderTest : public testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		static bool bStarted = false;
		if (!bStarted)
		{
			bStarted = true;
			GTEST_FLAG_SET(death_test_style, "threadsafe");
			setenv("VELMORA_VULKAN_VALIDATION", "1", 0);
			FEngineStartupOptions Options;
			Options.ShaderCacheDirectory = FString(VELMORA_SHADER_CACHE_DIR);
			FEngineStartup::Init(Options);
			LoadVelmoraShadersModule();
		}
	}

	void SetUp() override { ValidationErrorsBefore = RHIGetStats().ValidationErrors; }
	void TearDown() override
	{
		FRHICommandListExecutor::GetImmediateCommandList().ImmediateFlush(EImmediateFlushType::FlushRHIThread);
		EXPECT_EQ(RHIGetStats().ValidationErrors, ValidationErrorsBefore) << "the Vulkan validation layer reported errors";
	}

	static FRHICommandListImmediate& CmdList() { return FRHICommandListExecutor::GetImmediateCommandList(); }

	uint32 ValidationErrorsBefore = 0;
};

// A float texture holding RGBA pixels, rows top to bottom, ready to be sampled.
inline FTextureRHIRef MakeTexture(const std::vector<float>& Pixels, int32 Width, int32 Height, const TCHAR* Name = TEXT("TestTexture"))
{
	FTextureRHIRef Texture = RHICreateTexture(FRHITextureCreateDesc::Create2D(Name, Width, Height, PF_A32B32G32R32F).SetFlags(TexCreate_ShaderResource));
	RHIUpdateTexture2D(Texture, 0, FUpdateTextureRegion2D(0, 0, 0, 0, uint32(Width), uint32(Height)), uint32(Width) * 16, reinterpret_cast<const uint8*>(Pixels.data()));
	return Texture;
}

inline std::unique_ptr<UTextureRenderTarget2D> MakeRenderTarget(int32 Width, int32 Height, EPixelFormat Format = PF_A32B32G32R32F)
{
	auto Target = std::make_unique<UTextureRenderTarget2D>();
	Target->InitCustomFormat(uint32(Width), uint32(Height), Format, true);
	return Target;
}

inline TArray<FLinearColor> ReadPixels(FRHITexture* Texture)
{
	TArray<FLinearColor> Pixels;
	FRHICommandListExecutor::GetImmediateCommandList().ReadSurfaceFloatData(Texture, FIntRect(0, 0, int32(Texture->GetSizeX()), int32(Texture->GetSizeY())), Pixels);
	return Pixels;
}
}
