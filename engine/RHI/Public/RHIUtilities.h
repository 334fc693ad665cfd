#pragma once

#include "RHICommandList.h"

// Leaves the destination holding the source's image, readable by shaders: one transition when both
// are the same texture, else a copy between two transitions.
RHI_API void TransitionAndCopyTexture(FRHICommandList& RHICmdList, FRHITexture* SrcTexture, FRHITexture* DstTexture, const FRHICopyTextureInfo& Info);
