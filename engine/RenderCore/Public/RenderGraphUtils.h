#pragma once

#include "RenderGraphBuilder.h"
#include "RenderTargetPool.h"

// Wraps a texture made outside the pool so the graph can take it as an external texture. The
// wrapper holds a reference to the texture; the pool does not know it.
RENDERCORE_API TRefCountPtr<IPooledRenderTarget> CreateRenderTarget(FRHITexture* Texture, const TCHAR* Name);
