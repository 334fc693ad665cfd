#include "HostBloom.h"
#include "HostEngine.h"

#include "Engine/TextureRenderTarget2D.h"
#include "QuorvanePostProcess.h"
#include "RenderingThread.h"

std::array<FHostImage, 6> ApplyHostBloom(const std::array<FHostImage, 6>& Faces, const FBloomSettings& Settings)
{
	std::array<FHostImage, 6> LinearFaces;
	for (size_t k = 0; k < Faces.size(); ++k)
	{
		const FHostImage& Face = Faces[k];
		LinearFaces[k] = FHostImage::MakeLinear(Face.Width, Face.Height);
		for (int32 Y = 0; Y < Face.Height; ++Y)
		{
			for (int32 X = 0; X < Face.Width; ++X)
			{
				LinearFaces[k].SetLinear(X, Y, Face.GetLinear(X, Y));
			}
		}
	}

	StartHostEngine();
	const auto FaceTargets = MakeFaceRenderTargets(LinearFaces);
	TArray<UTextureRenderTarget2D*> FaceArray;
	for (const std::unique_ptr<UTextureRenderTarget2D>& Face : FaceTargets)
	{
		FaceArray.Add(Face.get());
	}
	FBloomSettings Levels = Settings;
	{
		FQuorvanePostProcess Bloom;
		Bloom.ApplyBloom(FaceArray, Settings.Intensity, Settings.Threshold, Settings.BleedPercent, 0.0f, Levels.LevelTints, Levels.LevelBlurSizes);
		// The command reads the object and the level arrays when it runs.
		FlushRenderingCommands();
	}

	std::array<FHostImage, 6> Results;
	for (size_t k = 0; k < Results.size(); ++k)
	{
		Results[k] = ReadRenderTarget(FaceTargets[k].get());
	}
	return Results;
}
