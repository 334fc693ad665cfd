#pragma once

#include "CoreMinimal.h"
#include "PixelFormat.h"
#include "UObject/Object.h"

#ifndef ENGINE_API
#define ENGINE_API DLLEXPORT
#endif

class FTextureRenderTargetResource;

enum ETextureRenderTargetFormat : uint8
{
	RTF_R8,
	RTF_RG8,
	RTF_RGBA8,
	RTF_RGBA8_SRGB,
	RTF_R16f,
	RTF_RG16f,
	RTF_RGBA16f,
	RTF_R32f,
	RTF_RG32f,
	RTF_RGBA32f,
	RTF_RGB10A2,
};

ENGINE_API EPixelFormat GetPixelFormatFromRenderTargetFormat(ETextureRenderTargetFormat Format);

class ENGINE_API UTexture : public UObject
{
public:
	using UObject::UObject;
};

class ENGINE_API UTextureRenderTarget : public UTexture
{
public:
	using UTexture::UTexture;
	~UTextureRenderTarget() override;

	// The resource, for the rendering thread.
	FTextureRenderTargetResource* GetRenderTargetResource() const;
	FTextureRenderTargetResource* GameThread_GetRenderTargetResource() const { return Resource; }

protected:
	void ReleaseResourceNow();
	FTextureRenderTargetResource* Resource = nullptr;
};

class ENGINE_API UTextureRenderTarget2D : public UTextureRenderTarget
{
public:
	explicit UTextureRenderTarget2D(FName InName = NAME_None, UObject* InOuter = nullptr, EObjectFlags InFlags = RF_NoFlags) : UTextureRenderTarget(InName, InOuter, InFlags) {}

	int32 SizeX = 1;
	int32 SizeY = 1;
	// The engine's default clear colour for render targets.
	FLinearColor ClearColor = FLinearColor(0.0f, 1.0f, 0.0f, 1.0f);
	ETextureRenderTargetFormat RenderTargetFormat = RTF_RGBA16f;
	bool bForceLinearGamma = true;
	// Set by InitCustomFormat; wins over RenderTargetFormat.
	EPixelFormat OverrideFormat = PF_Unknown;
	// Keeps the shader-readable texture apart from the render-target texture, so that what is
	// drawn reaches shaders only when it is copied over.
	bool bSeparateShaderTexture = false;

	void InitCustomFormat(uint32 InSizeX, uint32 InSizeY, EPixelFormat InOverrideFormat, bool bInForceLinearGamma);
	void InitAutoFormat(uint32 InSizeX, uint32 InSizeY);
	// Makes the resource anew with the current settings: at once on the rendering thread, else by a render command.
	void UpdateResource();
	void UpdateResourceImmediate(bool bClearRenderTarget = true);

	EPixelFormat GetFormat() const;
	bool IsSRGB() const;
	FIntPoint GetSizeXY() const { return FIntPoint(SizeX, SizeY); }
};
