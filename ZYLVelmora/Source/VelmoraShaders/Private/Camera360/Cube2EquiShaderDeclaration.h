#pragma once

#include "CoreMinimal.h"
#include "GlobalShader.h"
#include "ShaderParameterUtils.h"

class FCube2EquiShaderDeclaration : public FGlobalShader
{
	DECLARE_GLOBAL_SHADER(FCube2EquiShaderDeclaration);

public:
	FCube2EquiShaderDeclaration();
	explicit FCube2EquiShaderDeclaration(const ShaderMetaType::CompiledShaderInitializerType& Initializer);

	static bool ShouldCompilePermutation(const FGlobalShaderPermutationParameters& Parameters) { return true; }

	// Six views and six textures in face order; each bound face gets its view, then its texture.
	void SetTextureParameters(FRHICommandList& RHICmdList, TArray<TRefCountPtr<FRHIShaderResourceView>> TextureParametersSRV, TArray<TRefCountPtr<FRHITexture>> InTextures);
	void SetInvertAlpha(FRHICommandList& RHICmdList, bool bInvertAlpha);
	// Clears the six face views after the draw; the sampler and InvertAlpha stay.
	void UnbindBuffers(FRHICommandList& RHICmdList);

	LAYOUT_FIELD(FShaderResourceParameter, UpParameter);
	LAYOUT_FIELD(FShaderResourceParameter, DownParameter);
	LAYOUT_FIELD(FShaderResourceParameter, FrontParameter);
	LAYOUT_FIELD(FShaderResourceParameter, BackParameter);
	LAYOUT_FIELD(FShaderResourceParameter, LeftParameter);
	LAYOUT_FIELD(FShaderResourceParameter, RightParameter);
	LAYOUT_FIELD(FShaderResourceParameter, TextureSamplerParameter);
	LAYOUT_FIELD(FShaderParameter, InvertAlphaParameter);
};
