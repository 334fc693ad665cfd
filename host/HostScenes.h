#pragma once

// Built-in procedural scenes: a colour for every direction, rendered into six faces on the CPU.

#include "HostImages.h"

#include "CoreMinimal.h"

#include <array>
#include <string>

struct FHostScene
{
	const char* Name;
	const char* Help;
	// Linear RGBA seen along a unit direction (X forward, Y right, Z up).
	FLinearColor (*Sample)(const FVector& Direction);
};

// Ends at the first row with a null Name.
extern const FHostScene GHostScenes[];
const FHostScene* FindHostScene(const std::string& Name);
std::string ListHostSceneNames();

// The unit direction through the centre of texel (X, Y) of face Face (face order) of Size texels.
FVector GetFaceTexelDirection(int32 Face, int32 X, int32 Y, int32 Size);

// Linear float faces, in face order.
std::array<FHostImage, 6> RenderSceneFaces(const FHostScene& Scene, int32 Size);
