#pragma once

#include "RHI.h"

// Fixed pipeline states made once per distinct set of template arguments.
template <ESamplerFilter Filter = SF_Point, ESamplerAddressMode AddressU = AM_Clamp, ESamplerAddressMode AddressV = AM_Clamp, ESamplerAddressMode AddressW = AM_Clamp,
	int32 MipBias = 0, int32 MaxAnisotropy = 1, uint32 BorderColor = 0, ESamplerCompareFunction SamplerComparisonFunction = SCF_Never>
class TStaticSamplerState
{
public:
	static FRHISamplerState* GetRHI()
	{
		static const FSamplerStateRHIRef State = RHICreateSamplerState(
			FSamplerStateInitializerRHI{Filter, AddressU, AddressV, AddressW, float(MipBias), MaxAnisotropy, BorderColor, SamplerComparisonFunction});
		return State.GetReference();
	}
};

template <ERasterizerFillMode FillMode = FM_Solid, ERasterizerCullMode CullMode = CM_None>
class TStaticRasterizerState
{
public:
	static FRHIRasterizerState* GetRHI()
	{
		static const FRasterizerStateRHIRef State = RHICreateRasterizerState(FRasterizerStateInitializerRHI{FillMode, CullMode, true});
		return State.GetReference();
	}
};

template <bool bEnableDepthWrite = true, ECompareFunction DepthTest = CF_DepthNearOrEqual>
class TStaticDepthStencilState
{
public:
	static FRHIDepthStencilState* GetRHI()
	{
		static const FDepthStencilStateRHIRef State = RHICreateDepthStencilState(FDepthStencilStateInitializerRHI{bEnableDepthWrite, DepthTest, false});
		return State.GetReference();
	}
};

// One colour target's blend; the same state applies to all eight targets.
template <EColorWriteMask RT0ColorWriteMask = CW_RGBA, EBlendOperation RT0ColorBlendOp = BO_Add, EBlendFactor RT0ColorSrcBlend = BF_One, EBlendFactor RT0ColorDestBlend = BF_Zero,
	EBlendOperation RT0AlphaBlendOp = BO_Add, EBlendFactor RT0AlphaSrcBlend = BF_One, EBlendFactor RT0AlphaDestBlend = BF_Zero>
class TStaticBlendState
{
public:
	static FRHIBlendState* GetRHI()
	{
		static const FBlendStateRHIRef State = []
		{
			FBlendStateInitializerRHI Initializer;
			for (FBlendStateInitializerRHI::FRenderTarget& Target : Initializer.RenderTargets)
			{
				Target = {RT0ColorBlendOp, RT0ColorSrcBlend, RT0ColorDestBlend, RT0AlphaBlendOp, RT0AlphaSrcBlend, RT0AlphaDestBlend, RT0ColorWriteMask};
			}
			return RHICreateBlendState(Initializer);
		}();
		return State.GetReference();
	}
};
