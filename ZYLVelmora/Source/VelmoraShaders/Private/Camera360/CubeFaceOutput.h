#pragma once

// What the cube-map, dome master and mirror-dome shaders have in common: their first eight
// parameters (six faces, the face sampler, InvertAlpha), how those are bound and written, the
// rotation matrix of the two dome shaders, and the one frame the three writers draw with.

#include "CoreMinimal.h"
#include "CommonRenderResources.h"
#include "Engine/TextureRenderTarget2D.h"
#include "GlobalShader.h"
#include "Modules/ModuleManager.h"
#include "PipelineStateCache.h"
#include "RendererInterface.h"
#include "RHIStaticStates.h"
#include "ScreenRendering.h"
#include "ShaderParameterUtils.h"
#include "TextureResource.h"

namespace CubeFaceOutput
{
inline bool ShouldCacheForPlatform(EShaderPlatform Platform)
{
	return GetMaxSupportedFeatureLevel(Platform) >= ERHIFeatureLevel::SM5;
}

// Binds the eight shared members, in face order, then the sampler and InvertAlpha.
template <typename ShaderType>
void BindParameters(ShaderType& Shader, const FShaderParameterMap& ParameterMap)
{
	Shader.RightFaceParameter.Bind(ParameterMap, TEXT("RightFace"), SPF_Optional);
	Shader.LeftFaceParameter.Bind(ParameterMap, TEXT("LeftFace"), SPF_Optional);
	Shader.UpFaceParameter.Bind(ParameterMap, TEXT("UpFace"), SPF_Optional);
	Shader.DownFaceParameter.Bind(ParameterMap, TEXT("DownFace"), SPF_Optional);
	Shader.FrontFaceParameter.Bind(ParameterMap, TEXT("FrontFace"), SPF_Optional);
	Shader.BackFaceParameter.Bind(ParameterMap, TEXT("BackFace"), SPF_Optional);
	Shader.BilinearTextureSamplerParameter.Bind(ParameterMap, TEXT("BilinearTextureSampler"), SPF_Optional);
	Shader.InvertAlphaParameter.Bind(ParameterMap, TEXT("InvertAlpha"), SPF_Optional);
}

// Face k goes to the k-th face member, each with the sampler; the sampler is written in every
// face's turn, bound face or not. Faces beyond the sixth are never read.
template <typename ShaderType>
void SetCubeFaces(FRHICommandListImmediate& RHICmdList, const ShaderType& Shader, const TArray<TRefCountPtr<FRHITexture>>& Faces)
{
	FRHISamplerState* SamplerState = TStaticSamplerState<SF_Bilinear, AM_Clamp, AM_Clamp, AM_Clamp>::GetRHI();
	const FShaderResourceParameter* FaceParameters[6] = {&Shader.RightFaceParameter, &Shader.LeftFaceParameter, &Shader.UpFaceParameter,
		&Shader.DownFaceParameter, &Shader.FrontFaceParameter, &Shader.BackFaceParameter};
	for (int32 k = 0; k < 6; ++k)
	{
		FRHITexture* Face = Faces[k];
		SetTextureParameter(RHICmdList, RHICmdList.GetBoundPixelShader(), *FaceParameters[k], Shader.BilinearTextureSamplerParameter, SamplerState, Face);
	}
}

template <typename ShaderType>
void SetInvertAlpha(FRHICommandListImmediate& RHICmdList, const ShaderType& Shader, bool bInvertAlpha)
{
	const uint32 Value = bInvertAlpha ? 1u : 0u;
	SetShaderValue(RHICmdList, RHICmdList.GetBoundPixelShader(), Shader.InvertAlphaParameter, Value);
}

// "DomeRotMat": the rotator's matrix rounded to float element by element, rows = rotated axes.
inline void SetRotationMatrix(FRHICommandListImmediate& RHICmdList, const FShaderParameter& Parameter, const FRotator& Rotation)
{
	const FRotationMatrix RotationMatrix(Rotation);
	const FMatrix44f Matrix(RotationMatrix);
	SetShaderValue(RHICmdList, RHICmdList.GetBoundPixelShader(), Parameter, Matrix);
}

// The writers' frame: one clearing pass over the output, one pipeline state, the shared face and
// InvertAlpha writes, then SetExtraParameters(PixelShader) for the shader's own values, then one
// rectangle over the whole target. Nothing is transitioned back afterwards.
template <typename PixelShaderType, typename FSetExtraParameters>
void DrawToRenderTarget(FRHICommandListImmediate& RHICmdList, const TArray<UTextureRenderTarget2D*>& CubeFaces, UTextureRenderTarget2D* OutputRenderTarget,
	bool bInvertAlpha, const TCHAR* RenderPassName, FSetExtraParameters&& SetExtraParameters)
{
	check(IsInRenderingThread());

	TRefCountPtr<FRHITexture> OutputTexture = OutputRenderTarget->GetRenderTargetResource()->GetRenderTargetTexture();
	TArray<TRefCountPtr<FRHITexture>> FaceTextures;
	for (int32 k = 0; k < 6; ++k)
	{
		FaceTextures.Add(CubeFaces[k]->GetRenderTargetResource()->GetRenderTargetTexture());
	}
	const FIntPoint OutputSize = OutputRenderTarget->GetRenderTargetResource()->GetSizeXY();

	SCOPED_DRAW_EVENTF(RHICmdList, SceneCapture, TEXT("%s, Output Resolution: %dx%d"), TEXT("CubeMapDraw"), OutputSize.X, OutputSize.Y);

	FGlobalShaderMap* GlobalShaderMap = GetGlobalShaderMap(GShaderPlatformForFeatureLevel[GMaxRHIFeatureLevel]);
	TShaderMapRef<FScreenVS> VertexShader(GlobalShaderMap);
	TShaderMapRef<PixelShaderType> PixelShader(GlobalShaderMap);

	TRefCountPtr<FRHIVertexDeclaration> VertexDecl = GFilterVertexDeclaration.VertexDeclarationRHI;
	check(IsValidRef(VertexDecl));

	FGraphicsPipelineStateInitializer GraphicsPSOInit;
	GraphicsPSOInit.BlendState = TStaticBlendState<>::GetRHI();
	GraphicsPSOInit.RasterizerState = TStaticRasterizerState<>::GetRHI();
	GraphicsPSOInit.DepthStencilState = TStaticDepthStencilState<false, CF_Always>::GetRHI();

	RHICmdList.Transition(FRHITransitionInfo(OutputTexture, ERHIAccess::Unknown, ERHIAccess::WritableMask));
	for (int32 k = 0; k < 6; ++k)
	{
		RHICmdList.Transition(FRHITransitionInfo(FaceTextures[k], ERHIAccess::Unknown, ERHIAccess::ReadableMask));
	}

	// A target whose texture is not made yet (or already released) has nothing to draw into.
	if (!OutputTexture)
	{
		return;
	}

	FRHIRenderPassInfo RPInfo(OutputTexture, ERenderTargetActions::Clear_Store);
	RHICmdList.BeginRenderPass(RPInfo, RenderPassName);

	RHICmdList.ApplyCachedRenderTargets(GraphicsPSOInit);
	GraphicsPSOInit.BoundShaderState.VertexDeclarationRHI = VertexDecl;
	GraphicsPSOInit.BoundShaderState.VertexShaderRHI = VertexShader.GetVertexShader();
	GraphicsPSOInit.BoundShaderState.PixelShaderRHI = PixelShader.GetPixelShader();
	GraphicsPSOInit.PrimitiveType = PT_TriangleList;
	SetGraphicsPipelineState(RHICmdList, GraphicsPSOInit, 0);

	PixelShader->SetCubeFaces(RHICmdList, FaceTextures);
	SetInvertAlpha(RHICmdList, *PixelShader, bInvertAlpha);
	SetExtraParameters(PixelShader);

	IRendererModule* RendererModule = &FModuleManager::GetModuleChecked<IRendererModule>(FName(TEXT("Renderer")));
	RendererModule->DrawRectangle(RHICmdList, 0.0f, 0.0f, float(OutputSize.X), float(OutputSize.Y), 0.0f, 0.0f, 1.0f, 1.0f, OutputSize, FIntPoint(1, 1),
		VertexShader, EDRF_Default);

	RHICmdList.EndRenderPass();
}
}
