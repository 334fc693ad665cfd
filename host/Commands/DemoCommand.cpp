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

	// Project the faces as the PNG files hold them, so that the demo shows what
	// `velmora equirect --faces DIR/faces` and the others would make of them.
	const std::array<FHostImage, 6> SceneFaces = RenderSceneFaces(*FindHostScene("grid"), Size);
	std::array<FHostImage, 6> Faces;
	for (size_t k = 0; k < Faces.size(); ++k)
	{
		Faces[k] = SceneFaces[k].ToSrgb8();
	}
	PrepareOutputDirectory(Directory);
	SaveCubeFaces(Directory / "faces", Faces, ".png");
	std::printf("%s\n", (Directory / "faces").c_str());

	StartHostEngine();
	const auto FaceTargets = MakeFaceRenderTargets(Faces);
	const struct
	{
		EHostProjection Projection;
		const char* File;
	} Outputs[] = {
		{EHostProjection::Equirect, "equirect.png"},
		{EHostProjection::CubeMap, "cubemap.png"},
		{EHostProjection::Dome, "dome.png"},
		{EHostProjection::MirrorDome, "mirrordome.png"},
	};
	for (const auto& Output : Outputs)
	{
		SaveHostImage(Directory / Output.File, RenderProjection(DefaultProjectionSettings(Output.Projection), FaceTargets));
		std::printf("%s\n", (Directory / Output.File).c_str());
	}

	// The bloom of the scene in float, whose light sources an 8-bit face would cut down to white,
	// and its panorama.
	const std::array<FHostImage, 6> Bloomed = ApplyHostBloom(SceneFaces, FBloomSettings());
	SaveCubeFaces(Directory / "bloom", Bloomed, ".png");
	std::printf("%s\n", (Directory / "bloom").c_str());
	SaveHostImage(Directory / "bloom-equirect.png", RenderProjection(DefaultProjectionSettings(EHostProjection::Equirect), MakeFaceRenderTargets(Bloomed)));
	std::printf("%s\n", (Directory / "bloom-equirect.png").c_str());
	return 0;
}
