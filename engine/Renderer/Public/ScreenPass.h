#pragma once

// Full-screen passes of the render graph: one rectangle over an output viewport, sampling an input
// viewport, with a pixel shader and its parameter structure.

#include "CommonRenderResources.h"
#include "GlobalShader.h"
#include "PipelineStateCache.h"
#include "RenderGraphBuilder.h"
#include "RendererInterface.h"
#include "RHIStaticStates.h"
#include "SceneView.h"
#include "ShaderParameterStruct.h"

#include <utility>

// The vertex shader of screen passes.
class RENDERER_API FScreenPassVS : public FGlobalShader
{
	DECLARE_GLOBAL_SHADER(FScreenPassVS);

public:
	FScreenPassVS() = default;
	explicit FScreenPassVS(const ShaderMetaType::CompiledShaderInitializerType& Initializer) : FGlobalShader(Initializer) {}
};

// A graph texture and the rectangle of it that holds the image.
struct FScreenPassTexture
{
	FScreenPassTexture() = default;
	explicit FScreenPassTexture(FRDGTextureRef InTexture) : Texture(InTexture), ViewRect(FIntPoint(0, 0), InTexture ? InTexture->Desc.Extent : FIntPoint(0, 0)) {}
	FScreenPassTexture(FRDGTextureRef InTexture, FIntRect InViewRect) : Texture(InTexture), ViewRect(InViewRect) {}

	FRDGTextureRef Texture = nullptr;
	FIntRect ViewRect;
};

// A rectangle inside a texture extent.
struct FScreenPassTextureViewport
{
	FScreenPassTextureViewport() = default;
	explicit FScreenPassTextureViewport(FIntRect InRect) : Extent(InRect.Max), Rect(InRect) {}
	explicit FScreenPassTextureViewport(FScreenPassTexture InTexture) : Extent(InTexture.Texture ? InTexture.Texture->Desc.Extent : FIntPoint(0, 0)), Rect(InTexture.ViewRect) {}
	FScreenPassTextureViewport(FRDGTextureRef InTexture, FIntRect InRect) : FScreenPassTextureViewport(FScreenPassTexture(InTexture, InRect)) {}
	FScreenPassTextureViewport(FIntPoint InExtent, FIntRect InRect) : Extent(InExtent), Rect(InRect) {}

	bool IsEmpty() const { return Rect.Width() <= 0 || Rect.Height() <= 0; }

	FIntPoint Extent = FIntPoint(0, 0);
	FIntRect Rect;
};

enum class EScreenPassDrawFlags : uint8
{
	None = 0,
	FlipYAxisForTextureCoordinates = 1 << 0,
	AllowHMDHiddenAreaMask = 1 << 1,
};

inline constexpr bool EnumHasAnyFlags(EScreenPassDrawFlags Flags, EScreenPassDrawFlags Contains) { return (uint8(Flags) & uint8(Contains)) != 0; }

struct FScreenPassPipelineState
{
	using FDefaultBlendState = TStaticBlendState<>;
	using FDefaultDepthStencilState = TStaticDepthStencilState<false, CF_Always>;

	FScreenPassPipelineState(const TShaderRef<FShader>& InVertexShader, const TShaderRef<FShader>& InPixelShader, FRHIBlendState* InBlendState = FDefaultBlendState::GetRHI(),
		FRHIDepthStencilState* InDepthStencilState = FDefaultDepthStencilState::GetRHI(), FRHIVertexDeclaration* InVertexDeclaration = GFilterVertexDeclaration.VertexDeclarationRHI,
		EPrimitiveType InPrimitiveType = PT_TriangleList)
		: VertexShader(InVertexShader), PixelShader(InPixelShader), BlendState(InBlendState), DepthStencilState(InDepthStencilState), VertexDeclaration(InVertexDeclaration),
		  PrimitiveType(InPrimitiveType)
	{
	}

	void Validate() const
	{
		check(VertexShader.IsValid());
		check(PixelShader.IsValid());
		check(BlendState);
		check(DepthStencilState);
		check(VertexDeclaration);
	}

	TShaderRef<FShader> VertexShader;
	TShaderRef<FShader> PixelShader;
	FRHIBlendState* BlendState;
	FRHIDepthStencilState* DepthStencilState;
	FRHIVertexDeclaration* VertexDeclaration;
	EPrimitiveType PrimitiveType;
};

// Sets the pipeline state for the render targets of the open pass, solid and without culling.
RENDERER_API void SetScreenPassPipelineState(FRHICommandList& RHICmdList, const FScreenPassPipelineState& ScreenPassDraw);

// Draws the pixel rectangle X, Y, SizeX, SizeY of a TargetSize target sampling U, V, SizeU, SizeV
// texels of a TextureSize texture, through the renderer's rectangle draw.
RENDERER_API void DrawPostProcessPass(FRHICommandList& RHICmdList, float X, float Y, float SizeX, float SizeY, float U, float V, float SizeU, float SizeV, FIntPoint TargetSize,
	FIntPoint TextureSize, const TShaderRef<FShader>& VertexShader, int32 StereoViewIndex, bool bHasCustomMesh, EDrawRectangleFlags Flags);

// Draws one rectangle: viewport over the output, pipeline state, then SetupFunction(RHICmdList)
// to feed the shaders, then the rectangle mapping the input rectangle onto the output.
template <typename TSetupFunction>
void DrawScreenPass(FRHICommandList& RHICmdList, const FSceneView& View, const FScreenPassTextureViewport& OutputViewport, const FScreenPassTextureViewport& InputViewport,
	const FScreenPassPipelineState& PipelineState, EScreenPassDrawFlags Flags, TSetupFunction SetupFunction)
{
	PipelineState.Validate();
	const FIntRect OutputRect = OutputViewport.Rect;
	const FIntRect InputRect = InputViewport.Rect;
	RHICmdList.SetViewport(float(OutputRect.Min.X), float(OutputRect.Min.Y), 0.0f, float(OutputRect.Max.X), float(OutputRect.Max.Y), 1.0f);
	SetScreenPassPipelineState(RHICmdList, PipelineState);
	SetupFunction(RHICmdList);

	float InputY = float(InputRect.Min.Y);
	float InputSizeY = float(InputRect.Height());
	if (EnumHasAnyFlags(Flags, EScreenPassDrawFlags::FlipYAxisForTextureCoordinates))
	{
		InputY += InputSizeY;
		InputSizeY = -InputSizeY;
	}
	DrawPostProcessPass(RHICmdList, 0.0f, 0.0f, float(OutputRect.Width()), float(OutputRect.Height()), float(InputRect.Min.X), InputY, float(InputRect.Width()), InputSizeY,
		OutputRect.Size(), InputViewport.Extent, PipelineState.VertexShader, View.StereoViewIndex, false, EDRF_UseTriangleOptimization);
}

// Adds a raster pass that draws PixelShader over the output viewport; the graph binds the
// structure's render targets and makes its textures readable.
template <typename PixelShaderType>
void AddDrawScreenPass(FRDGBuilder& GraphBuilder, FRDGEventName&& PassName, const FSceneView& View, const FScreenPassTextureViewport& OutputViewport,
	const FScreenPassTextureViewport& InputViewport, const TShaderRef<FShader>& VertexShader, const TShaderRef<PixelShaderType>& PixelShader, FRHIBlendState* BlendState,
	FRHIDepthStencilState* DepthStencilState, typename PixelShaderType::FParameters* PixelShaderParameters, EScreenPassDrawFlags Flags = EScreenPassDrawFlags::None)
{
	check(VertexShader.IsValid());
	check(PixelShader.IsValid());
	check(PixelShaderParameters);
	ClearUnusedGraphResources(PixelShader, PixelShaderParameters);

	const FScreenPassPipelineState PipelineState(VertexShader, PixelShader, BlendState, DepthStencilState);
	GraphBuilder.AddPass(std::move(PassName), PixelShaderParameters, ERDGPassFlags::Raster,
		[&View, OutputViewport, InputViewport, PipelineState, PixelShader, PixelShaderParameters, Flags](FRHICommandList& RHICmdList)
		{
			DrawScreenPass(RHICmdList, View, OutputViewport, InputViewport, PipelineState, Flags,
				[&](FRHICommandList& InRHICmdList) { SetShaderParameters(InRHICmdList, PixelShader, PixelShader.GetPixelShader(), *PixelShaderParameters); });
		});
}
