#pragma once

#include "RHICommandList.h"

enum class EApplyRendertargetOption : int32
{
	DoNothing = 0,
	CheckApply = 1 << 0,
	ForceApply = CheckApply,
};

enum class EPSOPrecacheResult : uint8
{
	Unknown,
	Active,
	Complete,
	Missed,
	TooLate,
	NotSupported,
	Untracked,
};

// Finds or makes the pipeline state for the description, then binds it. Equal descriptions share
// one pipeline state, so a draw repeated with the same states builds nothing new.
RHI_API void SetGraphicsPipelineState(FRHICommandList& RHICmdList, const FGraphicsPipelineStateInitializer& Initializer, uint32 StencilRef,
	EApplyRendertargetOption ApplyFlags = EApplyRendertargetOption::CheckApply, bool bApplyAdditionalState = true,
	EPSOPrecacheResult PSOPrecacheResult = EPSOPrecacheResult::Untracked);

namespace PipelineStateCache
{
RHI_API FRHIGraphicsPipelineState* GetAndOrCreateGraphicsPipelineState(FRHICommandList& RHICmdList, const FGraphicsPipelineStateInitializer& Initializer);
RHI_API int32 GetNumGraphicsPipelineStates();
}
