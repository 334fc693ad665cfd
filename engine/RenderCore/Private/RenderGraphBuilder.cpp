/*
 * Records render passes and runs them in the order they were added, with no culling or reordering.
 * Texture use is not declared separately: GatherTextures finds it by walking the metadata of each
 * pass's parameter struct, once in SetupPass for validation and again in ExecutePass for
 * transitions and render targets. Each graph texture carries its current access, which links one
 * pass to the next. Passes, textures and parameters live in the builder's allocator, so pointers
 * to them end with the builder.
 */
#include "RenderGraphBuilder.h"
#include "RenderGraphUtils.h"
#include "ShaderParameterMacros.h"

#include <algorithm>

// ---- Allocator ----

void* FRDGAllocator::Alloc(uint64 SizeInBytes, uint32 AlignInBytes)
{
	// Alignment must be a power of two up to 16, the most a block's start guarantees. Zero passes
	// as well and is treated as 1.
	check(AlignInBytes <= 16 && (AlignInBytes & (AlignInBytes - 1)) == 0);
	const uint64 Align = AlignInBytes ? AlignInBytes : 1;
	if (!Blocks.empty())
	{
		FBlock& Block = Blocks.back();
		// Rounds up to the alignment: with 20 bytes used and alignment 16, (20 + 15) & ~15 gives
		// 32.
		const uint64 Offset = (Block.Used + Align - 1) & ~(Align - 1);
		if (Offset + SizeInBytes <= Block.Size)
		{
			Block.Used = Offset + SizeInBytes;
			return Block.Memory.get() + Offset;
		}
	}
	constexpr uint64 BlockSize = 64 * 1024;
	FBlock Block;
	// A request above 64 KB gets a block of exactly its own size. Only the last block is ever
	// tried, so space left in earlier ones stays unused until ReleaseAll.
	Block.Size = std::max(BlockSize, SizeInBytes);
	// operator new[] gives 16-byte alignment here.
	Block.Memory.reset(new std::byte[Block.Size]);
	Block.Used = SizeInBytes;
	// Moving the block moves only the owner of the heap memory, so pointers already handed out
	// stay valid when the vector grows.
	Blocks.push_back(std::move(Block));
	return Blocks.back().Memory.get();
}

void FRDGAllocator::ReleaseAll()
{
	// Destructors run newest first, so an object can still use those allocated before it, and they
	// must finish before the blocks holding the objects are freed.
	for (auto It = Destructors.rbegin(); It != Destructors.rend(); ++It)
	{
		It->Destroy(It->Object);
	}
	Destructors.clear();
	Blocks.clear();
}

// ---- Builder ----

namespace
{
// The bindings point into the parameter struct itself, so this must not outlive the pass's
// parameters.
struct FPassTextures
{
	TArray<FRDGTexture*> Reads;
	TArray<const FRenderTargetBinding*> RenderTargets;
};

FPassTextures GatherTextures(const FRDGParameterStruct& Parameters)
{
	FPassTextures Out;
	const uint8* Contents = Parameters.GetContents();
	for (const FShaderParametersMetadata::FMember& Member : Parameters.GetMetadata()->GetMembers())
	{
		if (Member.GetBaseType() == UBMT_RDG_TEXTURE)
		{
			// The member's offset locates a stored texture pointer, hence the pointer-to-pointer
			// cast. Null means the parameter was left unset and is skipped.
			FRDGTexture* Texture = *reinterpret_cast<FRDGTexture* const*>(Contents + Member.GetOffset());
			if (Texture)
			{
				Out.Reads.AddUnique(Texture);
			}
		}
		else if (Member.GetBaseType() == UBMT_RENDER_TARGET_BINDING_SLOTS)
		{
			const FRenderTargetBindingSlots& Slots = *reinterpret_cast<const FRenderTargetBindingSlots*>(Contents + Member.GetOffset());
			for (const FRenderTargetBinding& Binding : Slots.Output)
			{
				// Empty slots leave no gap in the list, so a target keeps its slot index only when
				// slots are filled from 0 upwards.
				if (Binding.GetTexture())
				{
					Out.RenderTargets.Add(&Binding);
				}
			}
		}
	}
	return Out;
}

// The result is stored in each case; only the treatment of the old contents differs.
ERenderTargetActions ActionsFor(ERenderTargetLoadAction Load)
{
	switch (Load)
	{
	case ERenderTargetLoadAction::ELoad: return ERenderTargetActions::Load_Store;
	case ERenderTargetLoadAction::EClear: return ERenderTargetActions::Clear_Store;
	default: return ERenderTargetActions::DontLoad_Store;
	}
}
}

FRDGBuilder::FRDGBuilder(FRHICommandListImmediate& InRHICmdList, FRDGEventName InName, ERDGBuilderFlags InFlags)
	: RHICmdList(InRHICmdList), BuilderName(std::move(InName)), BuilderFlags(InFlags)
{
}

// Passes, textures and parameters go with the allocator, executed or not.
FRDGBuilder::~FRDGBuilder() = default;

FRDGTextureRef FRDGBuilder::RegisterExternalTexture(const TRefCountPtr<IPooledRenderTarget>& ExternalPooledTexture, ERDGTextureFlags Flags)
{
	return RegisterExternalTexture(ExternalPooledTexture, nullptr, Flags);
}

FRDGTextureRef FRDGBuilder::RegisterExternalTexture(const TRefCountPtr<IPooledRenderTarget>& ExternalPooledTexture, const TCHAR* NameIfNotRegistered, ERDGTextureFlags Flags)
{
	checkf(ExternalPooledTexture.IsValid() && ExternalPooledTexture->GetRHI(), TEXT("RegisterExternalTexture needs a pooled texture with an RHI texture"));
	FRHITexture* TextureRHI = ExternalPooledTexture->GetRHI();
	// One RHI texture maps to one graph texture, so its access is tracked in a single place. On a
	// repeat registration the new name and flags are ignored.
	if (FRDGTextureRef Existing = FindExternalTexture(TextureRHI))
	{
		return Existing;
	}
	const TCHAR* Name = NameIfNotRegistered ? NameIfNotRegistered : ExternalPooledTexture->GetDesc().DebugName;
	FRDGTexture* Texture = Allocator.AllocObject<FRDGTexture>(Name ? Name : TEXT(""), TextureRHI->GetDesc(), Flags, ExternalPooledTexture);
	ExternalTextures.Add(Texture);
	return Texture;
}

FRDGTextureRef FRDGBuilder::FindExternalTexture(FRHITexture* Texture) const
{
	for (FRDGTexture* Registered : ExternalTextures)
	{
		if (Registered->GetRHI() == Texture)
		{
			return Registered;
		}
	}
	return nullptr;
}

FRDGPass* FRDGBuilder::SetupPass(FRDGPass* Pass)
{
	checkf(!bExecuted, TEXT("Pass %s added to a graph that has executed"), Pass->GetName());
	const FPassTextures Textures = GatherTextures(Pass->GetParameters());
	if (EnumHasAnyFlags(Pass->GetFlags(), ERDGPassFlags::Raster))
	{
		checkf(Textures.RenderTargets.Num() > 0, TEXT("Raster pass %s has no render target bound"), Pass->GetName());
	}
	for (const FRenderTargetBinding* Binding : Textures.RenderTargets)
	{
		// A texture has one access state at a time, so a pass can't both sample it and render to
		// it.
		checkf(!Textures.Reads.Contains(Binding->GetTexture()), TEXT("Pass %s reads the texture %s it renders to"), Pass->GetName(), Binding->GetTexture()->Name);
	}
	Passes.Add(Pass);
	return Pass;
}

void FRDGBuilder::TransitionTexture(FRDGTexture* Texture, ERHIAccess Access)
{
	// If one pass renders to a texture and the next two sample it, the first reader causes an RTV
	// to SRVGraphics transition and the second causes none.
	if (Texture->Access != Access)
	{
		RHICmdList.Transition(FRHITransitionInfo(Texture->GetRHI(), Texture->Access, Access));
		Texture->Access = Access;
	}
}

void FRDGBuilder::ExecutePass(FRDGPass* Pass)
{
	const FPassTextures Textures = GatherTextures(Pass->GetParameters());
	// Transitions are issued before BeginRenderPass because barriers inside a render pass are
	// restricted.
	for (FRDGTexture* Texture : Textures.Reads)
	{
		TransitionTexture(Texture, ERHIAccess::SRVGraphics);
	}
	for (const FRenderTargetBinding* Binding : Textures.RenderTargets)
	{
		TransitionTexture(Binding->GetTexture(), ERHIAccess::RTV);
	}

	// With SkipRenderPass the targets are still transitioned, but the pass body has to begin and
	// end any render pass itself.
	const bool bRaster = EnumHasAnyFlags(Pass->GetFlags(), ERDGPassFlags::Raster) && !EnumHasAnyFlags(Pass->GetFlags(), ERDGPassFlags::SkipRenderPass);
	if (bRaster)
	{
		FRHIRenderPassInfo Info;
		for (int32 i = 0; i < Textures.RenderTargets.Num(); ++i)
		{
			const FRenderTargetBinding& Binding = *Textures.RenderTargets[i];
			FRHIRenderPassInfo::FColorEntry& Entry = Info.ColorRenderTargets[i];
			Entry.RenderTarget = Binding.GetTexture()->GetRHI();
			Entry.Action = ActionsFor(Binding.GetLoadAction());
			Entry.MipIndex = Binding.GetMipIndex();
			Entry.ArraySlice = Binding.GetArraySlice();
		}
		RHICmdList.BeginRenderPass(Info, Pass->GetName());
	}
	Pass->Execute(RHICmdList);
	if (bRaster)
	{
		RHICmdList.EndRenderPass();
	}
}

void FRDGBuilder::Execute()
{
	checkf(!bExecuted, TEXT("FRDGBuilder::Execute called twice"));
	// Set before the loop so that a pass body adding another pass hits the check in SetupPass
	// instead of growing Passes during the iteration.
	bExecuted = true;
	for (FRDGPass* Pass : Passes)
	{
		ExecutePass(Pass);
	}
}

// ---- External render targets ----

namespace
{
// Wraps a texture made outside the pool. It is never reported as free, starts with a count of zero
// and deletes itself when the last reference goes.
class FExternalRenderTarget final : public IPooledRenderTarget
{
public:
	FExternalRenderTarget(FRHITexture* InTexture, const TCHAR* Name)
	{
		Texture = InTexture;
		Desc = FPooledRenderTargetDesc::Create2DDesc(InTexture->GetSizeXY(), InTexture->GetFormat(), InTexture->GetClearBinding(), TexCreate_None, InTexture->GetFlags(), false,
			uint16(InTexture->GetNumMips()));
		Desc.NumSamples = uint16(InTexture->GetNumSamples());
		Desc.DebugName = Name ? Name : TEXT("");
	}

	uint32 AddRef() const override { return ++NumRefs; }
	uint32 Release() override
	{
		// The decrement's own result is kept, since reading the counter again could see another
		// thread's change.
		const uint32 Refs = --NumRefs;
		if (Refs == 0)
		{
			delete this;
		}
		return Refs;
	}
	uint32 GetRefCount() const override { return NumRefs.load(); }
	bool IsFree() const override { return false; }
	const FPooledRenderTargetDesc& GetDesc() const override { return Desc; }

private:
	FPooledRenderTargetDesc Desc;
	mutable std::atomic<uint32> NumRefs{0};
};
}

TRefCountPtr<IPooledRenderTarget> CreateRenderTarget(FRHITexture* Texture, const TCHAR* Name)
{
	check(Texture);
	return TRefCountPtr<IPooledRenderTarget>(new FExternalRenderTarget(Texture, Name));
}
