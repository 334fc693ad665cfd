/*
 * Draws six cube-face textures into one equirectangular render target. SetTextures stores the
 * target and marks the faces that changed, CanExecute tells whether a draw may start, and
 * ExecuteShaderRHI rebuilds the marked views, draws and copies the result. ExecuteShaderRHI uses
 * the stored target without looking at bTexturesReady, so CanExecute has to be asked first. The
 * three face arrays run in parallel, in the order Right, Left, Up, Down, Front, Back.
 */
#include "Cube2EquiExecutor.h"

#include "Cube2EquiShaderDeclaration.h"
#include "Engine/TextureRenderTarget2D.h"
#include "Modules/ModuleManager.h"
#include "PipelineStateCache.h"
#include "RendererInterface.h"
#include "RHIStaticStates.h"
#include "RHIUtilities.h"
#include "ScreenRendering.h"
#include "TextureResource.h"
#include "TextureVertexDeclaration.h"

FCube2EquiExecutor::FCube2EquiExecutor()
{
	bIsExecuting = false;
	bIsDestroyed = false;
	bTexturesReady = false;
	OutputRenderTarget = nullptr;
	OutputTextureRHI = nullptr;
	// Fills six slots per array up front, because the other methods index them without adding
	// entries.
	for (int32 i = 0; i < 6; ++i)
	{
		FaceChanged.Add(false);
		FaceTextures.Add(nullptr);
		FaceSRVs.Add(nullptr);
	}
}

FCube2EquiExecutor::~FCube2EquiExecutor()
{
	bIsDestroyed = true;
}

void FCube2EquiExecutor::SetTextures(UTextureRenderTarget2D* RenderTarget, TArray<TRefCountPtr<FRHITexture>> Textures)
{
	if (bIsDestroyed || bIsExecuting)
	{
		return;
	}
	// Without a target just the ready flag drops; stored faces and their change marks stay for a
	// later call.
	if (!RenderTarget)
	{
		bTexturesReady = false;
		return;
	}
	for (int32 i = 0; i < Textures.Num(); ++i)
	{
		// Compares texture objects, not their contents: new pixels in the same texture need no new
		// view. If entry 4 alone differs, the next draw rebuilds one view instead of six. Marks
		// from several calls add up until a draw clears them.
		if (FaceTextures[i].GetReference() != Textures[i].GetReference())
		{
			FaceChanged[i] = true;
			FaceTextures[i] = Textures[i];
		}
	}
	OutputRenderTarget = RenderTarget;
	bTexturesReady = true;
}

bool FCube2EquiExecutor::CanExecute()
{
	return !bIsDestroyed && !bIsExecuting && bTexturesReady;
}

void FCube2EquiExecutor::ExecuteShaderRHI(FRHICommandListImmediate& RHICmdList, bool bInvertAlpha)
{
	check(IsInRenderingThread());

	if (bIsDestroyed)
	{
		for (TRefCountPtr<FRHIShaderResourceView>& SRV : FaceSRVs)
		{
			SRV.SafeRelease();
		}
		return;
	}

	for (int32 i = 0; i < FaceSRVs.Num(); ++i)
	{
		if (FaceChanged[i])
		{
			FaceChanged[i] = false;
			FaceSRVs[i].SafeRelease();
			FaceSRVs[i] = GRHICommandList.GetImmediateCommandList().CreateShaderResourceView(FaceTextures[i], 0);
		}
	}

	// Fetched for each draw, since a resized render target gets a new RHI texture.
	OutputTextureRHI = OutputRenderTarget->GetRenderTargetResource()->GetRenderTargetTexture();
	if (!OutputTextureRHI)
	{
		return;
	}

	FRHIRenderPassInfo RPInfo(OutputTextureRHI, ERenderTargetActions::Load_Store);
	RHICmdList.BeginRenderPass(RPInfo, TEXT("Cube2EquiPass"));
	{
		FGlobalShaderMap* GlobalShaderMap = GetGlobalShaderMap(GShaderPlatformForFeatureLevel[GMaxRHIFeatureLevel]);
		TShaderMapRef<FScreenVS> VertexShader(GlobalShaderMap);
		TShaderMapRef<FCube2EquiShaderDeclaration> PixelShader(GlobalShaderMap);

		FGraphicsPipelineStateInitializer GraphicsPSOInit;
		// Has to follow BeginRenderPass, as it copies the formats of the current pass's targets
		// into the pipeline state.
		RHICmdList.ApplyCachedRenderTargets(GraphicsPSOInit);
		GraphicsPSOInit.BlendState = TStaticBlendState<>::GetRHI();
		GraphicsPSOInit.RasterizerState = TStaticRasterizerState<>::GetRHI();
		GraphicsPSOInit.DepthStencilState = TStaticDepthStencilState<false, CF_Always>::GetRHI();
		GraphicsPSOInit.PrimitiveType = PT_TriangleList;
		GraphicsPSOInit.BoundShaderState.VertexDeclarationRHI = GTextureVertexDeclaration.VertexDeclarationRHI;
		GraphicsPSOInit.BoundShaderState.VertexShaderRHI = VertexShader.GetVertexShader();
		GraphicsPSOInit.BoundShaderState.PixelShaderRHI = PixelShader.GetPixelShader();
		SetGraphicsPipelineState(RHICmdList, GraphicsPSOInit, 0);

		PixelShader->SetTextureParameters(RHICmdList, FaceSRVs, FaceTextures);
		PixelShader->SetInvertAlpha(RHICmdList, bInvertAlpha);

		IRendererModule* RendererModule = &FModuleManager::GetModuleChecked<IRendererModule>(FName(TEXT("Renderer")));
		// UVs are scaled by the 1x1 texture size, so 0 to 1 passes through unchanged: a 4096x2048
		// target gets a 4096x2048 rectangle with UVs still 0 to 1.
		RendererModule->DrawRectangle(RHICmdList, 0, 0, float(OutputTextureRHI->GetSizeX()), float(OutputTextureRHI->GetSizeY()), 0, 0, 1, 1,
			OutputTextureRHI->GetSizeXY(), FIntPoint(1, 1), VertexShader, EDRF_Default);

		PixelShader->UnbindBuffers(RHICmdList);
	}
	RHICmdList.EndRenderPass();

	// Copies are not allowed inside a render pass, so this waits for EndRenderPass.
	TransitionAndCopyTexture(RHICmdList, OutputTextureRHI, OutputRenderTarget->GetRenderTargetResource()->TextureRHI, FRHICopyTextureInfo());

	bIsExecuting = false;
}
