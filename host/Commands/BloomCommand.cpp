#include "HostBloom.h"
#include "HostCommand.h"
#include "HostEngine.h"
#include "HostImages.h"
#include "HostOptions.h"

#include "Engine/TextureRenderTarget2D.h"

#include <algorithm>
#include <cstdio>
#include <string>

// velmora bloom --faces DIR -o DIR: the six faces with bloom, written in the input's format
// unless --format says otherwise.
int RunBloomCommand(FHostArgs& Args)
{
	const std::filesystem::path FacesDirectory = Args.RequirePath("--faces");
	const std::filesystem::path OutputDirectory = Args.RequirePath("-o");
	FBloomSettings Settings;
	Settings.Intensity = Args.GetFloat("--intensity", Settings.Intensity, 0.0f, 100.0f);
	Settings.Threshold = Args.GetFloat("--threshold", Settings.Threshold, 0.0f, 1.0e6f);
	Settings.BleedPercent = Args.GetFloat("--bleed", Settings.BleedPercent, 0.0f, 100.0f);
	for (int32 Level = 0; Level < 6; ++Level)
	{
		const std::string Tint = "--tint" + std::to_string(Level);
		const std::string BlurSize = "--blur" + std::to_string(Level);
		const FVector Color = Args.GetVector(Tint.c_str(), FVector(1.0, 1.0, 1.0), 0.0, 100.0);
		Settings.LevelTints[Level] = FLinearColor(float(Color.X), float(Color.Y), float(Color.Z), 1.0f);
		Settings.LevelBlurSizes[Level] = Args.GetFloat(BlurSize.c_str(), Settings.LevelBlurSizes[Level], 0.0f, 100.0f);
	}
	const std::optional<std::string> Format = Args.Get("--format");
	Args.Finish();
	if (Format && *Format != "png" && *Format != "hdr")
	{
		FailUsage("option --format: expected png or hdr, got " + QuoteUserText(*Format));
	}
	// The composite keeps 1 - intensity x bleed of each face and adds the tinted glow: with nothing
	// kept and every tint zero, all six faces would come out black.
	const bool bNoGlow = std::all_of(std::begin(Settings.LevelTints), std::end(Settings.LevelTints), [](const FLinearColor& Tint) { return Tint.R == 0 && Tint.G == 0 && Tint.B == 0; });
	if (bNoGlow && Settings.Intensity * Settings.BleedPercent >= 100.0f)
	{
		FailUsage("options --tint0..5 are all 0,0,0 while --intensity times --bleed leaves none of the faces' own light: the faces would be black");
	}

	FHostOutputFiles Outputs;
	Outputs.MakeFolder(OutputDirectory);
	const std::array<std::filesystem::path, 6> FaceFiles = FindCubeFaceFiles(FacesDirectory);
	// The right face's format, unless --format says otherwise.
	const std::string Extension = Format ? "." + *Format : FaceFiles[0].extension().string();
	AddCubeFaceOutputs(Outputs, OutputDirectory, Extension);
	Outputs.RefuseInput(FacesDirectory);
	// A face may be a link to a file elsewhere.
	for (const std::filesystem::path& Face : FaceFiles)
	{
		Outputs.RefuseInput(Face);
	}
	FCubeFaceFiles Faces(FaceFiles);
	const EHostPixels Pixels = GetFilePixels(OutputDirectory / (std::string(GCubeFaceNames[0]) + Extension));
	SaveCubeFaces(Outputs, OutputDirectory, ReadRenderTargets(ApplyHostBloom(MakeFaceRenderTargets(Faces), Settings), Pixels), Extension);
	Outputs.Commit();
	std::printf("%s\n", OutputDirectory.c_str());
	return 0;
}
