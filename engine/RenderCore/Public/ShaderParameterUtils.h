/*
 * Feeds single shader parameters to a command list by way of the slots found when the shader was
 * bound. Loose values are clipped to the bytes the shader declares, and resources are set only
 * when their parameter is bound. A caller can therefore pass parameters the compiled shader does
 * not use without testing them first.
 */
#pragma once

#include "RHICommandList.h"
#include "ShaderParameters.h"

// Writes a value to a loose parameter: at most the parameter's declared bytes, nothing when unbound.
template <typename ShaderRHIParamRef, typename ParameterType, typename TRHICmdList>
void SetShaderValue(TRHICmdList& RHICmdList, const ShaderRHIParamRef& Shader, const FShaderParameter& Parameter, const ParameterType& Value, uint32 ElementIndex = 0)
{
	// The bytes at &Value are what gets written, so a pointer argument would send an address
	// instead of the data.
	static_assert(!std::is_pointer_v<ParameterType>, "Passing by pointer is not valid.");
	// Rounds up to whole 16-byte registers: 12 bytes become 16, 20 become 32 and 64 stay 64.
	constexpr uint32 AlignedTypeSize = (uint32(sizeof(ParameterType)) + 15u) & ~15u;
	// The subtraction is signed so that an element past the end, or an unbound parameter of 0
	// bytes, gives zero or less and is skipped; unsigned it would wrap to a huge size. A 64-byte
	// matrix for a 48-byte parameter writes 48 bytes.
	const int32 NumBytesToSet = FMath::Min<int32>(int32(sizeof(ParameterType)), int32(Parameter.GetNumBytes()) - int32(ElementIndex * AlignedTypeSize));
	if (NumBytesToSet > 0)
	{
		RHICmdList.SetShaderParameter(Shader, Parameter.GetBufferIndex(), Parameter.GetBaseIndex() + ElementIndex * AlignedTypeSize, uint32(NumBytesToSet), &Value);
	}
}

// Writes consecutive array elements, each in its own 16-byte register as shader arrays are laid out.
template <typename ShaderRHIParamRef, typename ParameterType, typename TRHICmdList>
void SetShaderValueArray(TRHICmdList& RHICmdList, const ShaderRHIParamRef& Shader, const FShaderParameter& Parameter, const ParameterType* Values, uint32 NumElements, uint32 BaseElementIndex = 0)
{
	constexpr uint32 ElementSize = uint32(sizeof(ParameterType));
	constexpr uint32 AlignedTypeSize = (ElementSize + 15u) & ~15u;
	for (uint32 i = 0; i < NumElements; ++i)
	{
		// Only the destination is spaced by registers and shifted by BaseElementIndex; Values is
		// read tightly packed from its start. A float[3] of 36 bytes takes 4 bytes at 0, 16 and
		// 32, and a fourth element would leave 36 - 48 = -12.
		const int32 Offset = int32((BaseElementIndex + i) * AlignedTypeSize);
		const int32 NumBytesToSet = FMath::Min<int32>(int32(ElementSize), int32(Parameter.GetNumBytes()) - Offset);
		// Offsets only grow, so once one element does not fit, no later one can.
		if (NumBytesToSet <= 0)
		{
			break;
		}
		RHICmdList.SetShaderParameter(Shader, Parameter.GetBufferIndex(), Parameter.GetBaseIndex() + uint32(Offset), uint32(NumBytesToSet), &Values[i]);
	}
}

// Writes the texture to its slot when bound, then the sampler to its slot when bound.
template <typename ShaderRHIParamRef, typename TRHICmdList>
void SetTextureParameter(TRHICmdList& RHICmdList, const ShaderRHIParamRef& Shader, const FShaderResourceParameter& TextureParameter,
	const FShaderResourceParameter& SamplerParameter, FRHISamplerState* SamplerStateRHI, FRHITexture* TextureRHI, uint32 ElementIndex = 0)
{
	// Texture and sampler are tested separately, since a shader may load texels without a sampler.
	// ElementIndex shifts both slots.
	if (TextureParameter.IsBound())
	{
		RHICmdList.SetShaderTexture(Shader, TextureParameter.GetBaseIndex() + ElementIndex, TextureRHI);
	}
	if (SamplerParameter.IsBound())
	{
		RHICmdList.SetShaderSampler(Shader, SamplerParameter.GetBaseIndex() + ElementIndex, SamplerStateRHI);
	}
}

template <typename ShaderRHIParamRef, typename TRHICmdList>
void SetSamplerParameter(TRHICmdList& RHICmdList, const ShaderRHIParamRef& Shader, const FShaderResourceParameter& Parameter, FRHISamplerState* SamplerStateRHI)
{
	if (Parameter.IsBound())
	{
		RHICmdList.SetShaderSampler(Shader, Parameter.GetBaseIndex(), SamplerStateRHI);
	}
}

template <typename ShaderRHIParamRef, typename TRHICmdList>
void SetSRVParameter(TRHICmdList& RHICmdList, const ShaderRHIParamRef& Shader, const FShaderResourceParameter& Parameter, FRHIShaderResourceView* SRV)
{
	if (Parameter.IsBound())
	{
		RHICmdList.SetShaderResourceViewParameter(Shader, Parameter.GetBaseIndex(), SRV);
	}
}
