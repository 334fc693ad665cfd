#include "HostBloom.h"
#include "HostCommand.h"
#include "HostEngine.h"
#include "HostImages.h"
#include "HostOptions.h"
#include "HostProjection.h"
#include "HostScenes.h"

#include "Engine/TextureRenderTarget2D.h"

#include <cstdio>

int RunDemoCommand(FHostArgs& Args)
{
	const std::filesystem::path Directory = Args.RequirePath("-o");
	const int32 Size = Args.GetInt("--size", 512, 1, HostMaxImageSide / 4);
	Args.Finish();

	const struct
	{
		EHostProjection Projection;
		const char* File;
	} Projections[] = {
		{EHostProjection::Equirect, "equirect.png"},
		{EHostProjection::CubeMap, "cubemap.png"},
		{EHostProjection::Dome, "dome.png"},
		{EHostProjection::MirrorDome, "mirrordome.png"},
	};
	// All of it appears once everything is written, or none of it.
	FHostOutputFiles Outputs;
	Outputs.MakeFolder(Directory);
	AddCubeFaceOutputs(Outputs, Directory / "faces", ".png");
	for (const auto& Output : Projections)
	{
		Outputs.Add(Directory / Output.File);
	}
	AddCubeFaceOutputs(Outputs, Directory / "bloom", ".png");
	Outputs.Add(Directory / "bloom-equirect.png");

	// Project the faces as the PNG files hold them, so that the demo shows what
	// `velmora equirect --faces DIR/faces` and the others would make of them.
	const std::array<FHostImage, 6> SceneFaces = RenderSceneFaces(*FindHostScene("grid"), Size);
	std::array<FHostImage, 6> Faces;
	for (size_t k = 0; k < Faces.size(); ++k)
	{
		Faces[k] = SceneFaces[k].ToSrgb8();
	}
	SaveCubeFaces(Outputs, Directory / "faces", Faces, ".png");

	StartHostEngine();
	const auto FaceTargets = MakeFaceRenderTargets(Faces);
	for (const auto& Output : Projections)
	{
		SaveRenderTarget(Outputs, Directory / Output.File, RenderProjection(DefaultProjectionSettings(Output.Projection), FaceTargets, EHostPixels::Srgb8).get());
	}

	// The bloom of the scene in float, whose light sources an 8-bit face would cut down to white,
	// and its panorama.
	const auto Bloomed = ApplyHostBloom(MakeFaceRenderTargets(SceneFaces), FBloomSettings());
	SaveCubeFaces(Outputs, Directory / "bloom", ReadRenderTargets(Bloomed, EHostPixels::Srgb8), ".png");
	SaveRenderTarget(Outputs, Directory / "bloom-equirect.png", RenderProjection(DefaultProjectionSettings(EHostProjection::Equirect), Bloomed, EHostPixels::Srgb8).get());
	Outputs.Commit();

	std::printf("%s\n", (Directory / "faces").c_str());
	for (const auto& Output : Projections)
	{
		std::printf("%s\n", (Directory / Output.File).c_str());
	}
	std::printf("%s\n%s\n", (Directory / "bloom").c_str(), (Directory / "bloom-equirect.png").c_str());
	return 0;
}
