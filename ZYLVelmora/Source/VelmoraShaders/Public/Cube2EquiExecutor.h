#pragma once

#include "CoreMinimal.h"
#include "RHICommandList.h"

class UTextureRenderTarget2D;

// Draws six cube faces into an equirectangular render target, keeping one view per face between
// draws and re-creating a view only when its face's texture changed.
class VELMORASHADERS_API FCube2EquiExecutor
{
public:
	FCube2EquiExecutor();
	~FCube2EquiExecutor();
	FCube2EquiExecutor(const FCube2EquiExecutor&) = default;
	FCube2EquiExecutor& operator=(const FCube2EquiExecutor&) = default;

	// Stores the output and the faces (in face order, at most six); ignored while destroyed or busy.
	void SetTextures(UTextureRenderTarget2D* RenderTarget, TArray<TRefCountPtr<FRHITexture>> Textures);
	bool CanExecute();
	// Rendering thread only. Clears bIsExecuting when the draw completes.
	void ExecuteShaderRHI(FRHICommandListImmediate& RHICmdList, bool bInvertAlpha);

	// Raised by the owner when it hands a draw to the rendering thread.
	bool bIsExecuting;
	TArray<bool> FaceChanged;
	bool bIsDestroyed;
	bool bTexturesReady;
	TRefCountPtr<FRHITexture> OutputTextureRHI;
	UTextureRenderTarget2D* OutputRenderTarget;
	TArray<TRefCountPtr<FRHITexture>> FaceTextures;
	TArray<TRefCountPtr<FRHIShaderResourceView>> FaceSRVs;
};
