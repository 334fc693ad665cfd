#pragma once

#include "RenderResource.h"

class UTextureRenderTarget2D;

// The rendering-thread side of a render target: what it renders to and what shaders read.
class ENGINE_API FTextureRenderTargetResource : public FTexture, public FRenderTarget
{
public:
	FIntPoint GetSizeXY() const override = 0;
	uint32 GetSizeX() const override { return uint32(GetSizeXY().X); }
	uint32 GetSizeY() const override { return uint32(GetSizeXY().Y); }
};

class ENGINE_API FTextureRenderTarget2DResource : public FTextureRenderTargetResource
{
public:
	explicit FTextureRenderTarget2DResource(const UTextureRenderTarget2D* InOwner);

	void InitDynamicRHI() override;
	void ReleaseDynamicRHI() override;
	FIntPoint GetSizeXY() const override { return FIntPoint(TargetSizeX, TargetSizeY); }
	FString GetFriendlyName() const override { return FString(TEXT("FTextureRenderTarget2DResource")); }

	// Clears the render-target texture to the owner's clear colour.
	void ClearRenderTarget(FRHICommandListImmediate& RHICmdList);

private:
	int32 TargetSizeX;
	int32 TargetSizeY;
	EPixelFormat Format;
	ETextureCreateFlags Flags;
	FLinearColor ClearColor;
	bool bSeparateShaderTexture;
};
