#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"
#include "RHICommandList.h"
#include "Shader.h"

#ifndef RENDERER_API
#define RENDERER_API DLLEXPORT
#endif

enum EDrawRectangleFlags
{
	EDRF_Default,
	EDRF_UseTriangleOptimization,
	EDRF_UseTesselatedIndexBuffer,
};

class IRendererModule : public IModuleInterface
{
public:
	// Draws the pixel rectangle X, Y, SizeX, SizeY of a TargetSize target with texture coordinates
	// U, V, SizeU, SizeV in texels of TextureSize, through the given vertex shader and the pipeline
	// state already set.
	virtual void DrawRectangle(FRHICommandList& RHICmdList, float X, float Y, float SizeX, float SizeY, float U, float V, float SizeU, float SizeV, FIntPoint TargetSize,
		FIntPoint TextureSize, const TShaderRef<FShader>& VertexShader, EDrawRectangleFlags Flags = EDRF_Default) = 0;
};
