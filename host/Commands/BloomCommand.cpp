#include "HostCommand.h"
#include "HostEngine.h"
#include "HostImages.h"
#include "HostOptions.h"

#include "Engine/TextureRenderTarget2D.h"
#include "QuorvanePostProcess.h"
#include "RenderingThread.h"

#include <cstdio>
#include <string>

// velmora bloom --faces DIR -o DIR: the six faces with bloom, written in the input's format
// unless --format says otherwise.
int RunBloomCommand(FHostArgs& Args)
{
	const std::filesystem::path FacesDirectory = Args.RequirePath("--faces");
	const std::filesystem::path OutputDirectory = Args.RequirePath("-o");
	const float Intensity = Args.GetFloat("--intensity", 1.0f, 0.0f, 100.0f);
	const float Threshold = Args.GetFloat("--threshold", 0.8f, 0.0f, 1.0e6f);
	const float BleedPercent = Args.GetFloat("--bleed", 0.0f, 0.0f, 100.0f);
	FLinearColor LevelTints[6];
	float LevelBlurSizes[6];
	for (int32 Level = 0; Level < 6; ++Level)
	{
		const std::string Tint = "--tint" + std::to_string(Level);
		const std::string BlurSize = "--blur" + std::to_string(Level);
		const FVector Color = Args.GetVector(Tint.c_str(), FVector(1.0, 1.0, 1.0));
		LevelTints[Level] = FLinearColor(float(Color.X), float(Color.Y), float(Color.Z), 1.0f);
		LevelBlurSizes[Level] = Args.GetFloat(BlurSize.c_str(), 4.0f, 0.0f, 100.0f);
	}
	const std::optional<std::string> Format = Args.Get("--format");
	Args.Finish();
	if (Format && *Format != "png" && *Format != "hdr")
	{
		FailUsage("option --format: expected png or hdr, got '" + *Format + "'");
	}

	// The bloom runs in linear float whatever the files hold, so highlights keep their range.
	std::array<FHostImage, 6> Faces = LoadCubeFaces(FacesDirectory);
	const std::string Extension = "." + Format.value_or(Faces[0].Kind == EHostPixels::Srgb8 ? "png" : "hdr");
	for (FHostImage& Face : Faces)
	{
		FHostImage Linear = FHostImage::MakeLinear(Face.Width, Face.Height);
		for (int32 Y = 0; Y < Face.Height; ++Y)
		{
			for (int32 X = 0; X < Face.Width; ++X)
			{
				Linear.SetLinear(X, Y, Face.GetLinear(X, Y));
			}
		}
		Face = std::move(Linear);
	}
	PrepareOutputDirectory(OutputDirectory);

	StartHostEngine();
	const auto FaceTargets = MakeFaceRenderTargets(Faces);
	TArray<UTextureRenderTarget2D*> FaceArray;
	for (const std::unique_ptr<UTextureRenderTarget2D>& Face : FaceTargets)
	{
		FaceArray.Add(Face.get());
	}
	{
		FQuorvanePostProcess Bloom;
		Bloom.ApplyBloom(FaceArray, Intensity, Threshold, BleedPercent, 0.0f, LevelTints, LevelBlurSizes);
		// The command reads the object and the level arrays when it runs.
		FlushRenderingCommands();
	}

	std::array<FHostImage, 6> Results;
	for (size_t k = 0; k < Results.size(); ++k)
	{
		Results[k] = ReadRenderTarget(FaceTargets[k].get());
	}
	SaveCubeFaces(OutputDirectory, Results, Extension);
	std::printf("%s\n", OutputDirectory.c_str());
	return 0;
}
