#pragma once

// The four projections of six faces into one image, shared by their commands and by the demo.

#include "HostImages.h"
#include "HostOptions.h"

#include "CoreMinimal.h"
#include "Cube2EquiExecutor.h"
#include "Engine/TextureRenderTarget2D.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>

class UTextureRenderTarget2D;

enum class EHostProjection
{
	Equirect,
	CubeMap,
	Dome,
	MirrorDome,
};

struct FProjectionSettings
{
	EHostProjection Projection = EHostProjection::Equirect;
	// Unset: from the face size (see GetProjectionSize).
	std::optional<FIntPoint> Size;
	bool bInvertAlpha = false;
	// Dome and mirror dome; see DefaultProjectionSettings.
	FRotator DomeRotation;
	// Dome: degrees across the fisheye.
	int32 Angle = 180;
	// Mirror dome: a projector below and behind a unit mirror sphere, looking up at its centre.
	// Focal length 0 is the narrowest field, which the mirror just fills at this distance.
	int32 FocalLength = 0;
	FVector ProjectorLocation = FVector(-2.25, 0.0, -0.45);
	FRotator ProjectorRotation = FRotator(11.0, 0.0, 0.0);
	// Unset: width over height, so that pixels are square.
	std::optional<float> PixelAspect;
};

// Dome: zenith at the centre, front at the bottom. Mirror dome: the scene's upper hemisphere on
// the mirror, zenith near its centre, front at the top.
FProjectionSettings DefaultProjectionSettings(EHostProjection Projection);

// Reads the options that Projection takes (not --faces or -o).
FProjectionSettings ReadProjectionOptions(FHostArgs& Args, EHostProjection Projection);

// Equirect 4N x 2N, cube map 3N x 2N, dome 2N x 2N, mirror dome 2N wide at 16:9, for faces of N.
FIntPoint GetProjectionSize(const FProjectionSettings& Settings, int32 FaceSize);

// Draws the faces on the rendering thread into a new target of the projection's size holding Pixels.
std::unique_ptr<UTextureRenderTarget2D> RenderProjection(const FProjectionSettings& Settings, const std::array<std::unique_ptr<UTextureRenderTarget2D>, 6>& Faces, EHostPixels Pixels);

// The whole of `velmora equirect|cubemap|dome|mirrordome`.
int RunProjectionCommand(FHostArgs& Args, EHostProjection Projection);
