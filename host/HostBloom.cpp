#include "HostBloom.h"
#include "HostEngine.h"

#include "Engine/TextureRenderTarget2D.h"
#include "QuorvanePostProcess.h"
#include "RenderingThread.h"

std::array<std::unique_ptr<UTextureRenderTarget2D>, 6> ApplyHostBloom(std::array<std::unique_ptr<UTextureRenderTarget2D>, 6> FaceTargets, const FBloomSettings& Settings)
{
	TArray<UTextureRenderTarget2D*> FaceArray;
	for (size_t k = 0; k < FaceTargets.size(); ++k)
	{
		// 8-bit faces are decoded to float on the device.
		if (GetTargetPixels(*FaceTargets[k]) != EHostPixels::LinearFloat)
		{
			FaceTargets[k] = CopyRenderTarget(FaceTargets[k].get(), EHostPixels::LinearFloat);
		}
		FaceArray.Add(FaceTargets[k].get());
	}
	// The conversions run on the device while the bloom is recorded.
	RunOnRenderingThread([](FRHICommandListImmediate& RHICmdList) { RHICmdList.ImmediateFlush(EImmediateFlushType::DispatchToRHIThread); });
	FBloomSettings Levels = Settings;
	{
		FQuorvanePostProcess Bloom;
		Bloom.ApplyBloom(FaceArray, Settings.Intensity, Settings.Threshold, Settings.BleedPercent, 0.0f, Levels.LevelTints, Levels.LevelBlurSizes);
		// The command reads the object and the level arrays when it runs.
		FlushRenderingCommands();
	}
	return FaceTargets;
}
