#pragma once

#include "HostImages.h"

#include "CoreMinimal.h"

#include <array>
#include <memory>

struct FBloomSettings
{
	float Intensity = 1.0f;
	float Threshold = 0.8f;
	float BleedPercent = 0.0f;
	FLinearColor LevelTints[6] = {FLinearColor::White, FLinearColor::White, FLinearColor::White, FLinearColor::White, FLinearColor::White, FLinearColor::White};
	float LevelBlurSizes[6] = {4.0f, 4.0f, 4.0f, 4.0f, 4.0f, 4.0f};
};

class UTextureRenderTarget2D;

// Runs the module's bloom over the six face targets through its game-thread entry and returns their
// float render targets: the bloom runs in linear float whatever the files hold (8-bit targets are
// converted first), so highlights keep their range.
std::array<std::unique_ptr<UTextureRenderTarget2D>, 6> ApplyHostBloom(std::array<std::unique_ptr<UTextureRenderTarget2D>, 6> FaceTargets, const FBloomSettings& Settings);
