/*
 * Keeps render target textures for reuse. FindFreeElement hands out a matching element that nobody
 * else references, or creates one, and callers return it simply by dropping their reference.
 * Elements stay in the pool until FreeUnusedResources or ReleaseRHI removes them.
 */
#include "RenderTargetPool.h"

TGlobalResource<FRenderTargetPool> GRenderTargetPool;

class FPooledRenderTarget final : public IPooledRenderTarget
{
public:
	FPooledRenderTarget(const FPooledRenderTargetDesc& InDesc, FTextureRHIRef InTexture) : Desc(InDesc)
	{
		Texture = std::move(InTexture);
		SetDebugName(InDesc.DebugName);
	}

	// The pool's own reference is the last one.
	bool IsFree() const override { return GetRefCount() == 1; }
	const FPooledRenderTargetDesc& GetDesc() const override { return Desc; }

	// A free element is handed out under the name of its newest request. The name is copied: the
	// caller's text need not outlive the request.
	void SetDebugName(const TCHAR* InDebugName)
	{
		DebugName = FString(InDebugName);
		// The descriptor points into the DebugName string, so both have to be updated together.
		Desc.DebugName = *DebugName;
	}

private:
	FPooledRenderTargetDesc Desc;
	FString DebugName;
};

FRenderTargetPool::~FRenderTargetPool() = default;

bool FRenderTargetPool::FindFreeElement(FRHICommandList& RHICmdList, const FPooledRenderTargetDesc& Desc, TRefCountPtr<IPooledRenderTarget>& Out, const TCHAR* InDebugName)
{
	(void)RHICmdList;
	if (!Desc.IsValid())
	{
		Out = nullptr;
		return false;
	}
	// True means only that the caller's element was kept. False covers reuse, creation and failure
	// alike, so callers must look at Out to detect failure.
	if (Out.IsValid() && Out->GetDesc().Compare(Desc))
	{
		return true;
	}
	// Let go of the old element first so that it can serve this request.
	Out = nullptr;

	const TCHAR* Name = InDebugName ? InDebugName : TEXT("");
	std::lock_guard Lock(Mutex);
	for (TRefCountPtr<FPooledRenderTarget>& Element : Elements)
	{
		if (Element->IsFree() && Element->GetDesc().Compare(Desc))
		{
			Element->SetDebugName(Name);
			// Taking the reference under the lock raises the count from 1 to 2, so another
			// thread's search no longer sees the element as free.
			Out = Element.GetReference();
			return false;
		}
	}

	ETextureCreateFlags Flags = Desc.Flags | Desc.TargetableFlags;
	FRHITextureCreateDesc CreateDesc = FRHITextureCreateDesc::Create2D(Name, Desc.Extent, Desc.Format)
		.SetFlags(Flags)
		.SetClearValue(Desc.ClearValue)
		.SetNumMips(uint8(Desc.NumMips))
		.SetNumSamples(uint8(Desc.NumSamples));
	CreateDesc.ArraySize = Desc.ArraySize;
	FTextureRHIRef Texture = RHICreateTexture(CreateDesc);
	if (!Texture.IsValid())
	{
		return false;
	}
	FPooledRenderTargetDesc ElementDesc = Desc;
	ElementDesc.DebugName = Name;
	TRefCountPtr<FPooledRenderTarget> Element(new FPooledRenderTarget(ElementDesc, std::move(Texture)));
	Elements.Add(Element);
	Out = Element.GetReference();
	return false;
}

void FRenderTargetPool::FreeUnusedResources()
{
	std::lock_guard Lock(Mutex);
	// Going backwards means that a removal shifts only entries already visited.
	for (int32 Index = Elements.Num() - 1; Index >= 0; --Index)
	{
		if (Elements[Index]->IsFree())
		{
			Elements.RemoveAt(Index);
		}
	}
}

int32 FRenderTargetPool::GetElementCount() const
{
	std::lock_guard Lock(Mutex);
	return Elements.Num();
}

void FRenderTargetPool::ReleaseRHI()
{
	std::lock_guard Lock(Mutex);
	// Only the pool's references go; a target still held by a caller lives until that caller lets
	// go.
	Elements.Empty();
}
