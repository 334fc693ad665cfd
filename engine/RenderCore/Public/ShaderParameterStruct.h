#pragma once

// Setting a shader parameter structure on a bound shader, and the checks around it.

#include "RenderGraphResources.h"
#include "Shader.h"
#include "ShaderParameterMacros.h"

#include <initializer_list>

// Fatal when the shader was bound to another structure layout, or when a member the shader uses is null.
RENDERCORE_API void ValidateShaderParameters(const TShaderRef<FShader>& Shader, const FShaderParametersMetadata* ParametersMetadata, const void* Parameters);

// Writes the structure's loose values, textures and samplers to the shader's bound slots.
RENDERCORE_API void SetShaderParameters(FRHICommandList& RHICmdList, FRHIGraphicsShader* ShaderRHI, const FShaderParameterBindings& Bindings,
	const FShaderParametersMetadata* ParametersMetadata, const void* Parameters);

// Clears every graph texture of the structure that the compiled shader does not read, so the graph
// neither tracks nor transitions it; render targets and the textures listed stay.
RENDERCORE_API void ClearUnusedGraphResourcesImpl(const FShaderParameterBindings& Bindings, const FShaderParametersMetadata* ParametersMetadata, void* Parameters,
	std::initializer_list<FRDGTextureRef> ExcludeList);

template <typename TShaderClass, typename TShaderRHI>
void SetShaderParameters(FRHICommandList& RHICmdList, const TShaderRef<TShaderClass>& Shader, TShaderRHI* ShaderRHI, const typename TShaderClass::FParameters& Parameters)
{
	const FShaderParametersMetadata* Metadata = TShaderClass::FParameters::FTypeInfo::GetStructMetadata();
	ValidateShaderParameters(Shader, Metadata, &Parameters);
	SetShaderParameters(RHICmdList, ShaderRHI, Shader->Bindings, Metadata, &Parameters);
}

template <typename TShaderClass>
void ClearUnusedGraphResources(const TShaderRef<TShaderClass>& Shader, typename TShaderClass::FParameters* Parameters, std::initializer_list<FRDGTextureRef> ExcludeList = {})
{
	const FShaderParametersMetadata* Metadata = TShaderClass::FParameters::FTypeInfo::GetStructMetadata();
	ValidateShaderParameters(Shader, Metadata, Parameters);
	ClearUnusedGraphResourcesImpl(Shader->Bindings, Metadata, Parameters, ExcludeList);
}
