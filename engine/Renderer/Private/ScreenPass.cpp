/*
 * Supplies the shared parts of a screen pass: its vertex shader, its pipeline state and the call
 * into the renderer module. DrawScreenPass sets the state first, then the shader parameters, and
 * draws last, because the rectangle draw reads the bound state.
 */
#include "ScreenPass.h"

#include "Modules/ModuleManager.h"

// The path is virtual and needs a directory mapping to reach a real file; ScreenPassVS is the
// entry point.
IMPLEMENT_GLOBAL_SHADER(FScreenPassVS, "/Engine/Private/ScreenPass.usf", "ScreenPassVS", SF_Vertex)

void SetScreenPassPipelineState(FRHICommandList& RHICmdList, const FScreenPassPipelineState& ScreenPassDraw)
{
	FGraphicsPipelineStateInitializer GraphicsPSOInit;
	// Takes the target setup from the open pass, so this must run inside one, after its render
	// targets are set.
	RHICmdList.ApplyCachedRenderTargets(GraphicsPSOInit);
	GraphicsPSOInit.BlendState = ScreenPassDraw.BlendState;
	GraphicsPSOInit.RasterizerState = TStaticRasterizerState<>::GetRHI();
	GraphicsPSOInit.DepthStencilState = ScreenPassDraw.DepthStencilState;
	GraphicsPSOInit.BoundShaderState.VertexDeclarationRHI = ScreenPassDraw.VertexDeclaration;
	GraphicsPSOInit.BoundShaderState.VertexShaderRHI = ScreenPassDraw.VertexShader.GetVertexShader();
	GraphicsPSOInit.BoundShaderState.PixelShaderRHI = ScreenPassDraw.PixelShader.GetPixelShader();
	GraphicsPSOInit.PrimitiveType = ScreenPassDraw.PrimitiveType;
	SetGraphicsPipelineState(RHICmdList, GraphicsPSOInit, 0);
}

void DrawPostProcessPass(FRHICommandList& RHICmdList, float X, float Y, float SizeX, float SizeY, float U, float V, float SizeU, float SizeV, FIntPoint TargetSize,
	FIntPoint TextureSize, const TShaderRef<FShader>& VertexShader, int32 StereoViewIndex, bool bHasCustomMesh, EDrawRectangleFlags Flags)
{
	// The checked lookup expects the Renderer module to be loaded already and does not load it.
	IRendererModule& RendererModule = FModuleManager::GetModuleChecked<IRendererModule>(FName(TEXT("Renderer")));
	RendererModule.DrawRectangle(RHICmdList, X, Y, SizeX, SizeY, U, V, SizeU, SizeV, TargetSize, TextureSize, VertexShader, Flags);
}
