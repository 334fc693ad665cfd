/*
 * Each template maps its arguments to one shared RHI state object. GetRHI creates the state on the
 * first call, keeps a counted reference in a function-local static and hands out the raw pointer
 * from then on. Callers borrow that pointer and must not release it. The first call needs an RHI
 * that can already create states.
 */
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
		// Every distinct argument list is its own class with its own static. C++ runs the
		// initializer once even when several threads arrive together, and the others wait for it.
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
		// The lambda keeps the loop inside the one-time initialisation, so later calls skip it.
		static const FBlendStateRHIRef State = []
		{
			FBlendStateInitializerRHI Initializer;
			for (FBlendStateInitializerRHI::FRenderTarget& Target : Initializer.RenderTargets)
			{
				// With the default factors the result is source * 1 + destination * 0, so the new
				// colour replaces the old one.
				Target = {RT0ColorBlendOp, RT0ColorSrcBlend, RT0ColorDestBlend, RT0AlphaBlendOp, RT0AlphaSrcBlend, RT0AlphaDestBlend, RT0ColorWriteMask};
			}
			return RHICreateBlendState(Initializer);
		}();
		return State.GetReference();
	}
};

// Opaque blending with a write mask per colour target; targets without a mask write nothing.
template <EColorWriteMask RT0ColorWriteMask = CW_RGBA, EColorWriteMask RT1ColorWriteMask = CW_NONE, EColorWriteMask RT2ColorWriteMask = CW_NONE,
	EColorWriteMask RT3ColorWriteMask = CW_NONE, EColorWriteMask RT4ColorWriteMask = CW_NONE, EColorWriteMask RT5ColorWriteMask = CW_NONE,
	EColorWriteMask RT6ColorWriteMask = CW_NONE, EColorWriteMask RT7ColorWriteMask = CW_NONE>
class TStaticBlendStateWriteMask
{
public:
	static FRHIBlendState* GetRHI()
	{
		static const FBlendStateRHIRef State = []
		{
			const EColorWriteMask Masks[MaxSimultaneousRenderTargets] = {RT0ColorWriteMask, RT1ColorWriteMask, RT2ColorWriteMask, RT3ColorWriteMask,
				RT4ColorWriteMask, RT5ColorWriteMask, RT6ColorWriteMask, RT7ColorWriteMask};
			FBlendStateInitializerRHI Initializer;
			for (int32 i = 0; i < MaxSimultaneousRenderTargets; ++i)
			{
				// Only the mask is set here; the blend operations and factors keep the
				// initializer's defaults.
				Initializer.RenderTargets[i].ColorWriteMask = Masks[i];
			}
			// The masks can differ between targets, so the state has to be marked as independent.
			// TStaticBlendState leaves the flag alone because its targets are identical.
			Initializer.bUseIndependentRenderTargetBlendStates = true;
			return RHICreateBlendState(Initializer);
		}();
		return State.GetReference();
	}
};
