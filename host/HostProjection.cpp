/*
 * Turns a projection command's options into settings and draws six cube faces into one output
 * image. RunProjectionCommand settles the options, paths and size before it loads pixels, then
 * renders, saves and commits. RenderProjection uses an executor object for the equirectangular
 * image and one shader function for each of the other three, all on the rendering thread. Both get
 * the output size from GetProjectionSize, so the early check and the drawing agree.
 */
#include "HostProjection.h"

#include "HostCommand.h"
#include "HostEngine.h"

#include "Cube2EquiExecutor.h"
#include "CubeMapOutputDeclaration.h"
#include "DomeShaderDeclaration.h"
#include "Engine/TextureRenderTarget2D.h"
#include "MirrorDomeShaderDeclaration.h"
#include "RenderingThread.h"
#include "TextureResource.h"

#include <algorithm>
#include <cmath>

FProjectionSettings DefaultProjectionSettings(EHostProjection Projection)
{
	FProjectionSettings Settings;
	Settings.Projection = Projection;
	if (Projection == EHostProjection::Dome)
	{
		Settings.DomeRotation = FRotator(90.0, 0.0, 0.0);
	}
	if (Projection == EHostProjection::MirrorDome)
	{
		// The reflection of the projector's centre ray heads back towards -X; turning that to the
		// zenith puts the whole upper hemisphere inside the mirror's rim.
		Settings.DomeRotation = FRotator(-90.0, 0.0, 0.0);
	}
	return Settings;
}

FProjectionSettings ReadProjectionOptions(FHostArgs& Args, EHostProjection Projection)
{
	// The defaults for this projection double as the getters' defaults, so an option that is not
	// given keeps its value.
	FProjectionSettings Settings = DefaultProjectionSettings(Projection);
	Settings.Size = Args.GetSize("--size", HostMaxImageSide);
	Settings.bInvertAlpha = Args.Flag("--invert-alpha");
	// Options are looked up only for the projections that take them. "--angle" given to the cube
	// map command is thus never marked as used, and Finish() rejects it.
	if (Projection == EHostProjection::Dome)
	{
		Settings.Angle = Args.GetInt("--angle", Settings.Angle, 1, 360);
		Settings.DomeRotation = Args.GetRotator("--dome-rotation", Settings.DomeRotation);
	}
	if (Projection == EHostProjection::MirrorDome)
	{
		Settings.FocalLength = Args.GetInt("--focal-length", Settings.FocalLength, 0, 359);
		Settings.ProjectorLocation = Args.GetVector("--projector-location", Settings.ProjectorLocation, -1000.0, 1000.0);
		Settings.ProjectorRotation = Args.GetRotator("--projector-rotation", Settings.ProjectorRotation);
		Settings.DomeRotation = Args.GetRotator("--dome-rotation", Settings.DomeRotation);
		// Get() only tests for presence here. Without the option PixelAspect stays unset, which
		// RenderProjection reads as width over height; the 1.0f below is never the result.
		if (Args.Get("--pixel-aspect"))
		{
			Settings.PixelAspect = Args.GetFloat("--pixel-aspect", 1.0f, 0.01f, 100.0f);
		}
		// The range on each coordinate cannot ensure this: (0.5, 0.5, 0.5) is in range but only
		// about 0.87 from the centre. A point on the sphere itself is refused as well.
		if (Settings.ProjectorLocation.Size() <= 1.0)
		{
			FailUsage("option --projector-location: the projector must be outside the unit mirror sphere");
		}
	}
	return Settings;
}

FIntPoint GetProjectionSize(const FProjectionSettings& Settings, int32 FaceSize)
{
	// A given size is used as it is; GetSize has already held it to HostMaxImageSide, so the limit
	// below concerns default sizes only.
	if (Settings.Size)
	{
		return *Settings.Size;
	}
	FIntPoint Size;
	switch (Settings.Projection)
	{
	case EHostProjection::Equirect: Size = FIntPoint(4 * FaceSize, 2 * FaceSize); break;
	case EHostProjection::CubeMap: Size = FIntPoint(3 * FaceSize, 2 * FaceSize); break;
	case EHostProjection::Dome: Size = FIntPoint(2 * FaceSize, 2 * FaceSize); break;
	// Faces of 512 give 1024x576. The height is rounded to the nearest pixel and kept at 1 or
	// more.
	case EHostProjection::MirrorDome: Size = FIntPoint(2 * FaceSize, std::max(1, int32(std::lround(2 * FaceSize * 9.0 / 16.0)))); break;
	}
	if (Size.X > HostMaxImageSide || Size.Y > HostMaxImageSide)
	{
		FailUsage("the default output size " + std::to_string(Size.X) + "x" + std::to_string(Size.Y) + " is larger than " + std::to_string(HostMaxImageSide) + " on a side: give --size");
	}
	return Size;
}

std::unique_ptr<UTextureRenderTarget2D> RenderProjection(const FProjectionSettings& Settings, const std::array<std::unique_ptr<UTextureRenderTarget2D>, 6>& Faces, EHostPixels Pixels)
{
	const FIntPoint Size = GetProjectionSize(Settings, Faces[0]->SizeX);
	std::unique_ptr<UTextureRenderTarget2D> Output = MakeOutputRenderTarget(Size, Pixels);
	FlushRenderingCommands();

	// These are borrowed pointers in the order of Faces, which keeps ownership and must outlive
	// the drawing.
	TArray<UTextureRenderTarget2D*> FaceTargets;
	for (const std::unique_ptr<UTextureRenderTarget2D>& Face : Faces)
	{
		FaceTargets.Add(Face.get());
	}

	if (Settings.Projection == EHostProjection::Equirect)
	{
		TArray<TRefCountPtr<FRHITexture>> FaceTextures;
		for (UTextureRenderTarget2D* Face : FaceTargets)
		{
			FaceTextures.Add(Face->GameThread_GetRenderTargetResource()->GetRenderTargetTexture());
		}
		FCube2EquiExecutor Executor;
		Executor.SetTextures(Output.get(), FaceTextures);
		if (!Executor.CanExecute())
		{
			FailInput("the equirectangular projection could not be started");
		}
		Executor.bIsExecuting = true;
		const bool bInvertAlpha = Settings.bInvertAlpha;
		// The lambda refers to the local Executor, as the one below refers to other locals, so
		// both rely on RunOnRenderingThread returning only after the work has run.
		RunOnRenderingThread([&Executor, bInvertAlpha](FRHICommandListImmediate& RHICmdList) { Executor.ExecuteShaderRHI(RHICmdList, bInvertAlpha); });
	}
	else
	{
		UTextureRenderTarget2D* Target = Output.get();
		// For a 1024x576 image the fallback is about 1.78.
		const float PixelAspect = Settings.PixelAspect.value_or(float(Size.X) / float(Size.Y));
		RunOnRenderingThread([&Settings, &FaceTargets, Target, PixelAspect](FRHICommandListImmediate& RHICmdList)
		{
			switch (Settings.Projection)
			{
			case EHostProjection::CubeMap:
				CubeMapOutputShader::WriteCubeMap_RHI(RHICmdList, FaceTargets, Target, Settings.bInvertAlpha);
				break;
			case EHostProjection::Dome:
				DomeOutputShader::WriteDomeMaster_RHI(RHICmdList, FaceTargets, Target, Settings.Angle, Settings.DomeRotation, Settings.bInvertAlpha);
				break;
			case EHostProjection::MirrorDome:
				MirrorDomeOutputShader::WriteMirrorDome_RHI(RHICmdList, FaceTargets, Target, Settings.FocalLength, Settings.ProjectorRotation, Settings.ProjectorLocation,
					Settings.DomeRotation, PixelAspect, Settings.bInvertAlpha);
				break;
			// Already drawn in the branch above; listed so that the switch covers every
			// projection.
			case EHostProjection::Equirect:
				break;
			}
		});
	}
	return Output;
}

int RunProjectionCommand(FHostArgs& Args, EHostProjection Projection)
{
	const std::filesystem::path FaceDirectory = Args.RequirePath("--faces");
	const std::filesystem::path OutputPath = Args.RequirePath("-o");
	const FProjectionSettings Settings = ReadProjectionOptions(Args, Projection);
	// All options have been asked for by now, so a mistyped one fails before the faces are looked
	// up or an output is registered.
	Args.Finish();
	CheckImageExtension(OutputPath);
	const EHostPixels Pixels = GetFilePixels(OutputPath);

	FHostOutputFiles Outputs;
	Outputs.Add(OutputPath);
	Outputs.RefuseInput(FaceDirectory);
	const std::array<std::filesystem::path, 6> FaceFiles = FindCubeFaceFiles(FaceDirectory);
	// A face may be a link to a file elsewhere.
	for (const std::filesystem::path& Face : FaceFiles)
	{
		Outputs.RefuseInput(Face);
	}
	FCubeFaceFiles FaceHeaders(FaceFiles);
	// A default size too large for the host fails here, before any pixel is decoded.
	GetProjectionSize(Settings, FaceHeaders.GetSize());
	const std::array<std::unique_ptr<UTextureRenderTarget2D>, 6> FaceTargets = MakeFaceRenderTargets(FaceHeaders);
	// The rendered target is a temporary that lives until the end of this statement, so the raw
	// pointer is valid for the whole save.
	SaveRenderTarget(Outputs, OutputPath, RenderProjection(Settings, FaceTargets, Pixels).get());
	// Comes last, so an exception from loading, drawing or saving leaves the function without
	// committing.
	Outputs.Commit();
	return 0;
}
