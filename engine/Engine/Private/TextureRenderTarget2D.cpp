/*
 * Manages a render target's two halves: an object that holds the settings and a resource that
 * holds the textures. The Init methods store new settings and replace the resource; creation,
 * clearing and deletion are queued as render commands, which run in the order they were queued.
 * The resource copies its settings when constructed, so later edits to the object take effect only
 * at the next UpdateResource.
 */
#include "Engine/TextureRenderTarget2D.h"
#include "RenderingThread.h"
#include "RHIStaticStates.h"
#include "TextureResource.h"

EPixelFormat GetPixelFormatFromRenderTargetFormat(ETextureRenderTargetFormat Format)
{
	switch (Format)
	{
	case RTF_R8: return PF_G8;
	case RTF_RG8: return PF_R8G8;
	case RTF_RGBA8:
	case RTF_RGBA8_SRGB: return PF_B8G8R8A8;
	case RTF_R16f: return PF_R16F;
	case RTF_RG16f: return PF_G16R16F;
	case RTF_R32f: return PF_R32_FLOAT;
	case RTF_RGBA32f: return PF_A32B32G32R32F;
	case RTF_RGB10A2: return PF_A2B10G10R10;
	default: return PF_FloatRGBA;
	}
}

UTextureRenderTarget::~UTextureRenderTarget()
{
	ReleaseResourceNow();
}

FTextureRenderTargetResource* UTextureRenderTarget::GetRenderTargetResource() const
{
	check(IsInRenderingThread());
	return Resource;
}

void UTextureRenderTarget::ReleaseResourceNow()
{
	if (Resource)
	{
		FTextureRenderTargetResource* Old = Resource;
		// Cleared before the command is queued, so the pointer can't be released twice. The
		// command captures Old and not this, because the object may be gone when it runs.
		Resource = nullptr;
		ENQUEUE_RENDER_COMMAND(ReleaseRenderTarget)([Old](FRHICommandListImmediate&)
		{
			Old->ReleaseResource();
			delete Old;
		});
	}
}

void UTextureRenderTarget2D::InitCustomFormat(uint32 InSizeX, uint32 InSizeY, EPixelFormat InOverrideFormat, bool bInForceLinearGamma)
{
	SizeX = int32(InSizeX);
	SizeY = int32(InSizeY);
	OverrideFormat = InOverrideFormat;
	bForceLinearGamma = bInForceLinearGamma;
	UpdateResource();
}

void UTextureRenderTarget2D::InitAutoFormat(uint32 InSizeX, uint32 InSizeY)
{
	SizeX = int32(InSizeX);
	SizeY = int32(InSizeY);
	UpdateResource();
}

void UTextureRenderTarget2D::UpdateResource()
{
	// The old resource's release is queued ahead of the new one's initialisation. Resource points
	// at the new object at once, though its textures exist only after the command has run.
	ReleaseResourceNow();
	FTextureRenderTarget2DResource* NewResource = new FTextureRenderTarget2DResource(this);
	Resource = NewResource;
	ENQUEUE_RENDER_COMMAND(InitRenderTarget)([NewResource](FRHICommandListImmediate&) { NewResource->InitResource(); });
}

void UTextureRenderTarget2D::UpdateResourceImmediate(bool bClearRenderTarget)
{
	UpdateResource();
	if (bClearRenderTarget)
	{
		FTextureRenderTarget2DResource* Target = static_cast<FTextureRenderTarget2DResource*>(Resource);
		// Queued after UpdateResource's own command, so the textures exist by the time the clear
		// runs.
		ENQUEUE_RENDER_COMMAND(ClearRenderTarget)([Target](FRHICommandListImmediate& RHICmdList) { Target->ClearRenderTarget(RHICmdList); });
	}
}

EPixelFormat UTextureRenderTarget2D::GetFormat() const
{
	return OverrideFormat != PF_Unknown ? OverrideFormat : GetPixelFormatFromRenderTargetFormat(RenderTargetFormat);
}

bool UTextureRenderTarget2D::IsSRGB() const
{
	const EPixelFormat Format = GetFormat();
	const bool b8Bit = Format == PF_B8G8R8A8 || Format == PF_R8G8B8A8;
	// Only 8-bit four-channel formats can be sRGB. RTF_RGBA8 is sRGB when bForceLinearGamma is
	// false; RTF_RGBA8_SRGB is so whatever that flag says, unless an override picks another
	// format.
	return b8Bit && (RenderTargetFormat == RTF_RGBA8_SRGB || !bForceLinearGamma);
}

FTextureRenderTarget2DResource::FTextureRenderTarget2DResource(const UTextureRenderTarget2D* InOwner)
	: TargetSizeX(InOwner->SizeX), TargetSizeY(InOwner->SizeY), Format(InOwner->GetFormat()),
	  Flags(TexCreate_RenderTargetable | TexCreate_ShaderResource | (InOwner->IsSRGB() ? TexCreate_SRGB : TexCreate_None)), ClearColor(InOwner->ClearColor),
	  bSeparateShaderTexture(InOwner->bSeparateShaderTexture)
{
}

void FTextureRenderTarget2DResource::InitDynamicRHI()
{
	const FRHITextureCreateDesc Desc = FRHITextureCreateDesc::Create2D(TEXT("FTextureRenderTarget2DResource"), TargetSizeX, TargetSizeY, Format)
		.SetFlags(Flags)
		.SetClearValue(FClearValueBinding(ClearColor))
		.SetInitialState(ERHIAccess::SRVMask);
	RenderTargetTextureRHI = RHICreateTexture(Desc);
	// Without a separate shader texture both references name one texture, so shaders read what was
	// drawn without a copy.
	TextureRHI = bSeparateShaderTexture ? RHICreateTexture(FRHITextureCreateDesc(Desc).SetDebugName(TEXT("FTextureRenderTarget2DResource.Shader"))) : RenderTargetTextureRHI;
	SamplerStateRHI = TStaticSamplerState<SF_Bilinear, AM_Clamp, AM_Clamp, AM_Clamp>::GetRHI();
}

void FTextureRenderTarget2DResource::ReleaseDynamicRHI()
{
	RenderTargetTextureRHI.SafeRelease();
	TextureRHI.SafeRelease();
	SamplerStateRHI.SafeRelease();
}

void FTextureRenderTarget2DResource::ClearRenderTarget(FRHICommandListImmediate& RHICmdList)
{
	// The empty pass does the clearing through its load action; the transition then returns the
	// texture to the state it was created in.
	FRHIRenderPassInfo PassInfo(RenderTargetTextureRHI, ERenderTargetActions::Clear_Store);
	RHICmdList.BeginRenderPass(PassInfo, TEXT("ClearRenderTarget"));
	RHICmdList.EndRenderPass();
	RHICmdList.Transition(FRHITransitionInfo(RenderTargetTextureRHI, ERHIAccess::Unknown, ERHIAccess::SRVMask));
}
