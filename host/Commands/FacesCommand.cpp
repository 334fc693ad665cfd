/*
 * Renders a scene, looked up by name, into six cube faces and commits them together as png or hdr
 * files.
 */
#include "HostCommand.h"
#include "HostImages.h"
#include "HostOptions.h"
#include "HostScenes.h"

int RunFacesCommand(FHostArgs& Args)
{
	const std::string SceneName = Args.Require("--scene");
	const std::filesystem::path Directory = Args.RequirePath("-o");
	const int32 Size = Args.GetInt("--size", 512, 1, HostMaxImageSide);
	const std::string Format = Args.Get("--format").value_or("png");
	Args.Finish();
	const FHostScene* Scene = FindHostScene(SceneName);
	if (!Scene)
	{
		FailUsage("option --scene: no scene " + QuoteUserText(SceneName) + " (scenes: " + ListHostSceneNames() + ")");
	}
	if (Format != "png" && Format != "hdr")
	{
		FailUsage("option --format: expected png or hdr, got " + QuoteUserText(Format));
	}

	FHostOutputFiles Outputs;
	// Outputs are registered before the scene is rendered, because FHostOutputFiles throws on a
	// write to a path that was not added.
	AddCubeFaceOutputs(Outputs, Directory, "." + Format);
	SaveCubeFaces(Outputs, Directory, RenderSceneFaces(*Scene, Size), "." + Format);
	Outputs.Commit();
	return 0;
}
