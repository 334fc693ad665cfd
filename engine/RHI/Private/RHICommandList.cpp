/*
 * Turns render commands into calls on the Vulkan command context and notes commands in a trace as
 * they arrive. Setters for shader resources, parameters and streams send nothing to Vulkan; they
 * fill one process-wide binding state, which DrawPrimitive applies just before drawing. Shader
 * bindings must follow SetGraphicsPipelineState, because that call empties them. Uploads and
 * first-use clears cannot run while rendering, so they end it, do their work and resume it with
 * the pass's viewport. Read-backs that are not made in place share one buffer, which a texture
 * lock holds until unlock. Draw events and breadcrumbs issue no Vulkan work.
 */
#include "RHICommandList.h"
#include "RHI.h"
#include "VulkanRHIResources.h"
#include "Vulkan/VulkanFormats.h"

#include <vector>

FRHICommandListExecutor GRHICommandList;

namespace
{
using namespace VulkanBackend;

FCommandContext& Context()
{
	return GetCommandContext();
}

// What one stage has been given since its pipeline state was set; applied at each draw.
struct FStageBindings
{
	std::vector<uint8> LooseParameters;
	// These three are indexed by binding number and hold references, so a bound resource stays
	// alive at least until its slot is overwritten or the stage is reset.
	std::vector<FTextureRHIRef> Textures;
	std::vector<FShaderResourceViewRHIRef> Views;
	std::vector<FSamplerStateRHIRef> Samplers;

	void Reset(const FRHIGraphicsShader* Shader)
	{
		// Zero-filled to the size the shader declares, so a parameter that is never written
		// reaches the shader as zero. A null shader gives an empty block.
		LooseParameters.assign(Shader ? Shader->GetBindingLayout().LooseParameterSize : 0, 0);
		Textures.clear();
		Views.clear();
		Samplers.clear();
	}
	template <typename T>
	static void Put(std::vector<T>& Slots, uint32 Index, T Value)
	{
		// Slots grow on demand: writing index 3 to an empty vector makes four entries, and 0 to 2
		// stay null, which ApplyStage and PendingClears skip.
		if (Slots.size() <= Index)
		{
			Slots.resize(Index + 1);
		}
		Slots[Index] = std::move(Value);
	}
};

struct FBindingState
{
	FStageBindings Vertex;
	FStageBindings Pixel;
	// Streams belong to neither stage and are not touched by Reset, so a vertex buffer stays bound
	// across pipeline changes until its slot is set again.
	FBufferRHIRef Streams[4];
	uint32 StreamOffsets[4] = {};

	// Any frequency other than vertex lands in the pixel bindings. Shader is dereferenced, so it
	// must not be null.
	FStageBindings& For(const FRHIGraphicsShader* Shader) { return Shader->GetFrequency() == SF_Vertex ? Vertex : Pixel; }
};

FBindingState& Bindings()
{
	// Allocated and never deleted, so the references inside are not released by exit-time
	// destructors. There is one state for the process, shared by all command lists.
	static FBindingState& State = *new FBindingState;
	return State;
}

// Hands one stage's remembered bindings to the backend by walking the slots the shader declares.
// Something bound at an index the shader does not declare is therefore ignored, and a declared
// slot with nothing bound is passed over without a call.
void ApplyStage(const FRHIGraphicsShader* Shader, FStageBindings& Stage)
{
	if (!Shader)
	{
		return;
	}
	const FRHIShaderBindingLayout& Layout = Shader->GetBindingLayout();
	if (Layout.bHasLooseParameters)
	{
		SetUniformData(Context(), Layout.DescriptorSet, Layout.LooseParameterBinding, Stage.LooseParameters.data(), Stage.LooseParameters.size());
	}
	for (const FRHIShaderBindingLayout::FResourceSlot& Slot : Layout.Resources)
	{
		const uint32 B = Slot.Binding;
		if (Slot.Kind == FRHIShaderBindingLayout::FResourceSlot::EKind::Sampler)
		{
			if (B < Stage.Samplers.size() && Stage.Samplers[B])
			{
				SetSampler(Context(), Layout.DescriptorSet, B, GetVkSampler(Stage.Samplers[B]));
			}
			continue;
		}
		// The later of a texture and a view written to one slot wins; Put keeps only one of them.
		FRHITexture* Texture = B < Stage.Textures.size() ? Stage.Textures[B].GetReference() : nullptr;
		FRHIShaderResourceView* View = B < Stage.Views.size() ? Stage.Views[B].GetReference() : nullptr;
		if (View)
		{
			FImage& Image = GetImage(View->GetTexture());
			// The layout is taken from the mip the view was created for, since mips of one image
			// can be in different layouts, for example while one level is rendered from the level
			// above it.
			SetSampledImage(Context(), Layout.DescriptorSet, B, static_cast<FVulkanShaderResourceView*>(View)->View, Image.Layouts[View->GetCreateInfo().MipLevel]);
		}
		else if (Texture)
		{
			FImage& Image = GetImage(Texture);
			// The whole-image view gets one layout, that of mip 0, so the other mips it covers
			// have to be in the same layout at the draw.
			SetSampledImage(Context(), Layout.DescriptorSet, B, Image.View, Image.Layouts[0]);
		}
	}
}

// Picks the one Vulkan layout for an access mask that may hold several flags. Exact copy accesses
// are matched first; for mixed masks sampling beats colour target, which beats storage, and copies
// come last. SRVMask combined with CopySrc on a sampled image gives SHADER_READ_ONLY_OPTIMAL.
VkImageLayout LayoutForAccess(ERHIAccess Access, const FImage& Image)
{
	if (Access == ERHIAccess::CopySrc)
	{
		return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
	}
	if (Access == ERHIAccess::CopyDest)
	{
		return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
	}
	// The usage tests matter because Vulkan allows these layouts only for images created with the
	// matching usage; a flag without that usage falls through to the next test.
	if (EnumHasAnyFlags(Access, ERHIAccess::SRVMask) && (Image.Usage & VK_IMAGE_USAGE_SAMPLED_BIT))
	{
		return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
	}
	if (EnumHasAnyFlags(Access, ERHIAccess::RTV) && (Image.Usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT))
	{
		return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
	}
	if (EnumHasAnyFlags(Access, ERHIAccess::UAVMask) && (Image.Usage & VK_IMAGE_USAGE_STORAGE_BIT))
	{
		return VK_IMAGE_LAYOUT_GENERAL;
	}
	if (EnumHasAnyFlags(Access, ERHIAccess::CopyDest))
	{
		return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
	}
	if (EnumHasAnyFlags(Access, ERHIAccess::CopySrc))
	{
		return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
	}
	return VK_IMAGE_LAYOUT_UNDEFINED;
}

// Upload and read-back leave the image as they found it, as the engine's do. An image still in
// its first layout was readable from creation on, as a new texture is.
void RestoreLayout(FImage& Image, VkImageLayout Previous)
{
	// Vulkan has no transition back to UNDEFINED, so a sampled image cannot return to where it was
	// and moves to the readable layout instead.
	if ((Previous == VK_IMAGE_LAYOUT_UNDEFINED || Previous == VK_IMAGE_LAYOUT_PREINITIALIZED) && (Image.Usage & VK_IMAGE_USAGE_SAMPLED_BIT))
	{
		Previous = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
	}
	if (Previous != VK_IMAGE_LAYOUT_UNDEFINED && Image.Layouts[0] != Previous)
	{
		TransitionImage(Context(), Image, Previous);
	}
}

// Begins rendering on the pass's targets. Resuming a pass that an upload split keeps what was drawn.
void BeginPassRendering(const FRHIRenderPassInfo& Info, bool bResume)
{
	const int32 NumTargets = Info.GetNumColorRenderTargets();
	FColorAttachment Attachments[MaxSimultaneousRenderTargets];
	for (int32 i = 0; i < NumTargets; ++i)
	{
		const FRHIRenderPassInfo::FColorEntry& Target = Info.ColorRenderTargets[i];
		FColorAttachment& Attachment = Attachments[i];
		Attachment.Image = &GetImage(Target.RenderTarget);
		Attachment.Mip = Target.MipIndex;
		// On a resume the pass's own load action is overridden: with a clearing action, the second
		// begin would wipe the draws made before the split.
		const ERenderTargetLoadAction Load = bResume ? ERenderTargetLoadAction::ELoad : GetLoadAction(Target.Action);
		Attachment.LoadOp = Load == ERenderTargetLoadAction::ELoad ? VK_ATTACHMENT_LOAD_OP_LOAD : Load == ERenderTargetLoadAction::EClear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
		// The clear colour comes from the texture's clear binding, not from the pass, and matters
		// only when the load op is CLEAR.
		const FLinearColor Clear = Target.RenderTarget->GetClearBinding().Color;
		Attachment.ClearColor = VkClearColorValue{{Clear.R, Clear.G, Clear.B, Clear.A}};
		Attachment.StoreOp = GetStoreAction(Target.Action) == ERenderTargetStoreAction::ENoAction ? VK_ATTACHMENT_STORE_OP_DONT_CARE : VK_ATTACHMENT_STORE_OP_STORE;
	}
	BeginRendering(Context(), std::span<const FColorAttachment>(Attachments, size_t(NumTargets)));
}

// The viewport set inside the open pass, restored when an upload splits the pass.
struct FPassViewport
{
	bool bSet = false;
	float MinX = 0, MinY = 0, MinZ = 0, MaxX = 0, MaxY = 0, MaxZ = 1;
};

FPassViewport& PassViewport()
{
	static FPassViewport Viewport;
	return Viewport;
}

// Rendering again after a split, keeping what was drawn and the pass's viewport.
void ResumePassRendering(const FRHIRenderPassInfo& Info)
{
	BeginPassRendering(Info, true);
	const FPassViewport& Viewport = PassViewport();
	if (Viewport.bSet)
	{
		// The backend takes origin and size, while corners are stored: MinX 100 and MaxX 740 give
		// a width of 640.
		VulkanBackend::SetViewport(Context(), Viewport.MinX, Viewport.MinY, Viewport.MaxX - Viewport.MinX, Viewport.MaxY - Viewport.MinY, Viewport.MinZ, Viewport.MaxZ);
		SetScissor(Context(), int32(Viewport.MinX), int32(Viewport.MinY), uint32(Viewport.MaxX - Viewport.MinX), uint32(Viewport.MaxY - Viewport.MinY));
	}
}

// The images a stage samples whose creation clear is still to be recorded.
std::vector<FImage*> PendingClears(const FStageBindings& Stage)
{
	std::vector<FImage*> Images;
	for (const FTextureRHIRef& Texture : Stage.Textures)
	{
		if (Texture && GetImage(Texture).bClearPending)
		{
			Images.push_back(&GetImage(Texture));
		}
	}
	for (const FShaderResourceViewRHIRef& View : Stage.Views)
	{
		if (View && GetImage(View->GetTexture()).bClearPending)
		{
			Images.push_back(&GetImage(View->GetTexture()));
		}
	}
	return Images;
}

FRHITraceEntry Entry(ERHITraceCommand Command)
{
	FRHITraceEntry Result;
	Result.Command = Command;
	return Result;
}

FRHITraceEntry SlotWrite(ERHITraceCommand Command, const FRHIGraphicsShader* Shader, uint32 Index, const void* Resource)
{
	FRHITraceEntry Result = Entry(Command);
	Result.Shader = Shader;
	Result.Index = Index;
	Result.Resource = Resource;
	return Result;
}
}

// ---- Compute command list ----

void FRHIComputeCommandList::Transition(const FRHITransitionInfo& Info)
{
	// Layout changes are refused inside a render pass; DrawPrimitive and UpdateTexture2D end
	// rendering first when they need one.
	check(!IsInsideRenderPass());
	FRHITraceEntry Traced = Entry(ERHITraceCommand::Transition);
	Traced.Resource = Info.Texture;
	Traced.AccessBefore = Info.AccessBefore;
	Traced.AccessAfter = Info.AccessAfter;
	Traced.Count = Info.IsAllSubresources() ? 0 : 1;
	Trace.Add(std::move(Traced));
	if (!Info.Texture)
	{
		return;
	}
	FImage& Image = GetImage(Info.Texture);
	const VkImageLayout NewLayout = LayoutForAccess(Info.AccessAfter, Image);
	if (NewLayout != VK_IMAGE_LAYOUT_UNDEFINED)
	{
		const bool bAllMips = Info.MipIndex == FRHITransitionInfo::kAllSubresources;
		TransitionImage(Context(), Image, NewLayout, bAllMips ? 0 : Info.MipIndex, bAllMips ? VK_REMAINING_MIP_LEVELS : 1);
	}
}

void FRHIComputeCommandList::Transition(const TArray<FRHITransitionInfo>& Infos)
{
	for (const FRHITransitionInfo& Info : Infos)
	{
		Transition(Info);
	}
}

void FRHIComputeCommandList::PushEvent(const TCHAR* Name, FColor Color)
{
	FRHITraceEntry Traced = Entry(ERHITraceCommand::PushEvent);
	Traced.Name = Name;
	// Packed as RGBA from the high byte down: R 255, G 128, B 0, A 255 becomes 0xFF8000FF.
	Traced.Index = uint32(Color.R) << 24 | uint32(Color.G) << 16 | uint32(Color.B) << 8 | Color.A;
	Trace.Add(std::move(Traced));
}

void FRHIComputeCommandList::PopEvent()
{
	Trace.Add(Entry(ERHITraceCommand::PopEvent));
}

// ---- Graphics command list ----

void FRHICommandList::BeginRenderPass(const FRHIRenderPassInfo& InInfo, const TCHAR* Name)
{
	check(!IsInsideRenderPass());
	check(!IsInsideComputePass());
	RenderPassInfo = InInfo;
	bInsideRenderPass = true;
	NumCachedRenderTargets = uint32(InInfo.GetNumColorRenderTargets());
	CachedNumSamples = 1;
	// All slots are written, so formats from an earlier pass with more targets do not linger.
	// ApplyCachedRenderTargets copies these into pipeline descriptions, which must match the pass
	// they draw in.
	for (int32 i = 0; i < MaxSimultaneousRenderTargets; ++i)
	{
		FRHITexture* Target = InInfo.ColorRenderTargets[i].RenderTarget;
		CachedRenderTargetFormats[i] = Target ? Target->GetFormat() : PF_Unknown;
		CachedRenderTargetFlags[i] = Target ? Target->GetFlags() : TexCreate_None;
		if (Target)
		{
			CachedNumSamples = uint16(Target->GetNumSamples());
		}
	}

	const int32 NumTargets = InInfo.GetNumColorRenderTargets();
	FRHITraceEntry Traced = Entry(ERHITraceCommand::BeginRenderPass);
	Traced.Name = Name;
	Traced.Resource = InInfo.ColorRenderTargets[0].RenderTarget;
	Traced.Count = uint32(NumTargets);
	Traced.Action = InInfo.ColorRenderTargets[0].Action;
	Trace.Add(std::move(Traced));

	BeginPassRendering(InInfo, false);
}

void FRHICommandList::EndRenderPass()
{
	check(IsInsideRenderPass());
	Trace.Add(Entry(ERHITraceCommand::EndRenderPass));
	EndRendering(Context());
	bInsideRenderPass = false;
	RenderPassInfo = FRHIRenderPassInfo();
	// Forgotten here so that a split in the next pass cannot restore this pass's viewport.
	PassViewport() = FPassViewport();
	// Work can be submitted only once rendering has ended, so this comes after EndRendering and
	// not between draws.
	SubmitIfDeviceRunsShort(Context());
}

void FRHICommandList::ApplyCachedRenderTargets(FGraphicsPipelineStateInitializer& GraphicsPSOInit) const
{
	GraphicsPSOInit.RenderTargetsEnabled = NumCachedRenderTargets;
	GraphicsPSOInit.NumSamples = CachedNumSamples;
	for (int32 i = 0; i < MaxSimultaneousRenderTargets; ++i)
	{
		GraphicsPSOInit.RenderTargetFormats[i] = CachedRenderTargetFormats[i];
		GraphicsPSOInit.RenderTargetFlags[i] = CachedRenderTargetFlags[i];
	}
}

void FRHICommandList::SetGraphicsPipelineState(FRHIGraphicsPipelineState* GraphicsState, const FBoundShaderStateInput& ShaderInput, uint32 StencilRef, bool bApplyAdditionalState)
{
	FRHITraceEntry Traced = Entry(ERHITraceCommand::SetGraphicsPipelineState);
	Traced.Resource = GraphicsState;
	Traced.Resource2 = ShaderInput.VertexDeclarationRHI;
	Traced.Shader = ShaderInput.PixelShaderRHI;
	Traced.Index = StencilRef;
	Trace.Add(std::move(Traced));

	BoundPipelineState = GraphicsState;
	BoundVertexShader = ShaderInput.VertexShaderRHI;
	BoundPixelShader = ShaderInput.PixelShaderRHI;
	// Whatever was bound for the previous pipeline is dropped, even when the same shaders are set
	// again, so textures, samplers and parameters have to be set after this call. Binding the
	// pipeline in Vulkan waits for DrawPrimitive.
	Bindings().Vertex.Reset(BoundVertexShader);
	Bindings().Pixel.Reset(BoundPixelShader);
}

void FRHICommandList::SetShaderTexture(FRHIGraphicsShader* Shader, uint32 TextureIndex, FRHITexture* Texture)
{
	Trace.Add(SlotWrite(ERHITraceCommand::SetShaderTexture, Shader, TextureIndex, Texture));
	FStageBindings& Stage = Bindings().For(Shader);
	FStageBindings::Put(Stage.Textures, TextureIndex, FTextureRHIRef(Texture));
	// Emptying the view at the same index makes the later write win: ApplyStage looks at views
	// first, so a stale view would hide this texture.
	FStageBindings::Put(Stage.Views, TextureIndex, FShaderResourceViewRHIRef());
}

void FRHICommandList::SetShaderSampler(FRHIGraphicsShader* Shader, uint32 SamplerIndex, FRHISamplerState* State)
{
	Trace.Add(SlotWrite(ERHITraceCommand::SetShaderSampler, Shader, SamplerIndex, State));
	FStageBindings::Put(Bindings().For(Shader).Samplers, SamplerIndex, FSamplerStateRHIRef(State));
}

void FRHICommandList::SetShaderResourceViewParameter(FRHIGraphicsShader* Shader, uint32 SamplerIndex, FRHIShaderResourceView* SRV)
{
	Trace.Add(SlotWrite(ERHITraceCommand::SetShaderResourceViewParameter, Shader, SamplerIndex, SRV));
	FStageBindings& Stage = Bindings().For(Shader);
	FStageBindings::Put(Stage.Views, SamplerIndex, FShaderResourceViewRHIRef(SRV));
	FStageBindings::Put(Stage.Textures, SamplerIndex, FTextureRHIRef());
}

void FRHICommandList::SetShaderParameter(FRHIGraphicsShader* Shader, uint32 BufferIndex, uint32 BaseIndex, uint32 NumBytes, const void* NewValue)
{
	FRHITraceEntry Traced = Entry(ERHITraceCommand::SetShaderParameter);
	Traced.Shader = Shader;
	Traced.BufferIndex = BufferIndex;
	Traced.Index = BaseIndex;
	Traced.Count = NumBytes;
	Traced.Bytes = TArray<uint8>(static_cast<const uint8*>(NewValue), int32(NumBytes));
	Trace.Add(std::move(Traced));
	std::vector<uint8>& Loose = Bindings().For(Shader).LooseParameters;
	// Only buffer 0 is accepted. For a 64-byte block, 16 bytes at 48 end at 64 and fit; 16 bytes
	// at 52 end at 68 and stop here.
	checkf(BufferIndex == 0 && BaseIndex + NumBytes <= Loose.size(), TEXT("Shader parameter write of %u bytes at %u is outside the %u-byte parameter buffer"), NumBytes, BaseIndex, uint32(Loose.size()));
	FMemory::Memcpy(Loose.data() + BaseIndex, NewValue, NumBytes);
}

void FRHICommandList::SetStreamSource(uint32 StreamIndex, FRHIBuffer* VertexBuffer, uint32 Offset)
{
	check(StreamIndex < 4);
	FRHITraceEntry Traced = Entry(ERHITraceCommand::SetStreamSource);
	Traced.Index = StreamIndex;
	Traced.Resource = VertexBuffer;
	Traced.Count = Offset;
	if (VertexBuffer)
	{
		const uint8* Data = static_cast<FVulkanBuffer*>(VertexBuffer)->GetBytes();
		Traced.Bytes = TArray<uint8>(Data + Offset, int32(VertexBuffer->GetSize() - Offset));
	}
	Trace.Add(std::move(Traced));
	Bindings().Streams[StreamIndex] = VertexBuffer;
	Bindings().StreamOffsets[StreamIndex] = Offset;
}

void FRHICommandList::SetViewport(float MinX, float MinY, float MinZ, float MaxX, float MaxY, float MaxZ)
{
	FRHITraceEntry Traced = Entry(ERHITraceCommand::SetViewport);
	// Two corner values share one word, 16 bits each: MaxX 1280 and MaxY 720 give 0x050002D0.
	// Fractions are dropped in the trace and in the scissor, not in the viewport.
	Traced.Index = uint32(MinX) << 16 | uint32(MinY);
	Traced.Count = uint32(MaxX) << 16 | uint32(MaxY);
	Trace.Add(std::move(Traced));
	if (IsInsideRenderPass())
	{
		PassViewport() = FPassViewport{true, MinX, MinY, MinZ, MaxX, MaxY, MaxZ};
	}
	VulkanBackend::SetViewport(Context(), MinX, MinY, MaxX - MinX, MaxY - MinY, MinZ, MaxZ);
	SetScissor(Context(), int32(MinX), int32(MinY), uint32(MaxX - MinX), uint32(MaxY - MinY));
}

// Draws with everything the setters have gathered: it splits the pass if clears are pending, then
// binds pipeline, streams and stage resources and issues the draw. The split comes first because
// ApplyStage reads image layouts, which the transitions change.
void FRHICommandList::DrawPrimitive(uint32 BaseVertexIndex, uint32 NumPrimitives, uint32 NumInstances)
{
	check(IsInsideRenderPass());
	checkf(BoundPipelineState, TEXT("DrawPrimitive without a pipeline state"));
	FRHITraceEntry Traced = Entry(ERHITraceCommand::DrawPrimitive);
	Traced.Index = BaseVertexIndex;
	Traced.Count = NumPrimitives;
	Traced.BufferIndex = NumInstances;
	Trace.Add(std::move(Traced));

	FBindingState& State_ = Bindings();
	// A texture sampled before anything wrote it needs its creation clear, which cannot be
	// recorded while rendering: the pass is split around it, as an upload splits it.
	std::vector<FImage*> Pending = PendingClears(State_.Vertex);
	for (FImage* Image : PendingClears(State_.Pixel))
	{
		Pending.push_back(Image);
	}
	if (!Pending.empty())
	{
		EndRendering(Context());
		for (FImage* Image : Pending)
		{
			TransitionImage(Context(), *Image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
		}
		ResumePassRendering(RenderPassInfo);
	}

	const FVulkanGraphicsPipelineState* State = static_cast<FVulkanGraphicsPipelineState*>(BoundPipelineState);
	BindPipeline(Context(), *State->Pipeline);
	for (uint32 Stream = 0; Stream < 4; ++Stream)
	{
		FVulkanBuffer* Buffer = static_cast<FVulkanBuffer*>(State_.Streams[Stream].GetReference());
		// A volatile buffer's bytes are handed over at the draw, so the draw sees what the buffer
		// holds now and not what it held at SetStreamSource.
		if (Buffer && Buffer->IsVolatile())
		{
			const uint32 Offset = State_.StreamOffsets[Stream];
			// At least one byte must remain after the offset, else the unsigned size below would
			// be zero or wrap round.
			checkf(Offset < Buffer->GetSize(), TEXT("Stream %u starts at %u, beyond its %u-byte buffer"), Stream, Offset, Buffer->GetSize());
			SetVertexData(Context(), Stream, Buffer->GetBytes() + Offset, Buffer->GetSize() - Offset);
		}
		else if (Buffer)
		{
			BindVertexBuffer(Context(), Stream, Buffer->Buffer, State_.StreamOffsets[Stream]);
		}
	}
	ApplyStage(BoundVertexShader, State_.Vertex);
	ApplyStage(BoundPixelShader, State_.Pixel);

	const EPrimitiveType Type = State->Initializer.PrimitiveType;
	// Four triangles take 12 vertices as a list and 6 as a strip, and two lines take 4. Other
	// types count one vertex per primitive.
	const uint32 VertexCount = Type == PT_TriangleList ? NumPrimitives * 3 : Type == PT_TriangleStrip ? NumPrimitives + 2 : Type == PT_LineList ? NumPrimitives * 2 : NumPrimitives;
	// An instance count of 0 draws one instance.
	Draw(Context(), VertexCount, NumInstances ? NumInstances : 1, BaseVertexIndex);
}

void FRHICommandList::CopyTexture(FRHITexture* SourceTextureRHI, FRHITexture* DestTextureRHI, const FRHICopyTextureInfo& CopyInfo)
{
	check(SourceTextureRHI && DestTextureRHI);
	check(SourceTextureRHI != DestTextureRHI);
	check(IsOutsideRenderPass());
	FRHITraceEntry Traced = Entry(ERHITraceCommand::CopyTexture);
	Traced.Resource = SourceTextureRHI;
	Traced.Resource2 = DestTextureRHI;
	Trace.Add(std::move(Traced));
	FImageRegion Region;
	Region.Mip = CopyInfo.SourceMipIndex;
	Region.BaseLayer = CopyInfo.SourceSliceIndex;
	Region.LayerCount = CopyInfo.NumSlices;
	Region.X = CopyInfo.SourcePosition.X;
	Region.Y = CopyInfo.SourcePosition.Y;
	Region.Width = uint32(CopyInfo.Size.X);
	Region.Height = uint32(CopyInfo.Size.Y);
	CopyImage(Context(), GetImage(SourceTextureRHI), GetImage(DestTextureRHI), Region, CopyInfo.DestMipIndex, CopyInfo.DestSliceIndex, CopyInfo.DestPosition.X, CopyInfo.DestPosition.Y);
}

// ---- Immediate command list ----

FRHICommandListImmediate& FRHICommandListImmediate::Get()
{
	// Never destroyed: exit-time destructors may still release resources through it.
	static FRHICommandListImmediate& Instance = *new FRHICommandListImmediate;
	return Instance;
}

FShaderResourceViewRHIRef FRHICommandListImmediate::CreateShaderResourceView(FRHITexture* Texture, uint8 MipLevel)
{
	return CreateShaderResourceView(Texture, FRHITextureSRVCreateInfo(MipLevel));
}

FShaderResourceViewRHIRef FRHICommandListImmediate::CreateShaderResourceView(FRHITexture* Texture, const FRHITextureSRVCreateInfo& CreateInfo)
{
	FShaderResourceViewRHIRef View = RHICreateShaderResourceView(Texture, CreateInfo);
	FRHITraceEntry Traced = Entry(ERHITraceCommand::CreateShaderResourceView);
	Traced.Resource = View.GetReference();
	Traced.Resource2 = Texture;
	Traced.Index = CreateInfo.MipLevel;
	Trace.Add(std::move(Traced));
	return View;
}

void FRHICommandListImmediate::ImmediateFlush(EImmediateFlushType FlushType)
{
	check(!IsInsideRenderPass());
	// The second argument is true for just these two flush types; the others submit with false.
	Submit(Context(), FlushType == EImmediateFlushType::FlushRHIThread || FlushType == EImmediateFlushType::FlushRHIThreadFlushResources);
}

void FRHICommandListImmediate::UpdateTexture2D(FRHITexture* Texture, uint32 MipIndex, const FUpdateTextureRegion2D& UpdateRegion, uint32 SourcePitch, const uint8* SourceData)
{
	checkf(UpdateRegion.DestX + UpdateRegion.Width <= Texture->GetSizeX(), TEXT("UpdateTexture2D out of bounds on X. Texture: %s, %i, %i, %i"), *Texture->GetName(), UpdateRegion.DestX, UpdateRegion.Width, Texture->GetSizeX());
	checkf(UpdateRegion.DestY + UpdateRegion.Height <= Texture->GetSizeY(), TEXT("UpdateTexture2D out of bounds on Y. Texture: %s, %i, %i, %i"), *Texture->GetName(), UpdateRegion.DestY, UpdateRegion.Height, Texture->GetSizeY());
	// An upload inside a render pass splits the pass: copies cannot run while rendering, and the
	// draws after the upload must see the new texels.
	const bool bSplitPass = IsInsideRenderPass();
	if (bSplitPass)
	{
		for (int32 i = 0; i < RenderPassInfo.GetNumColorRenderTargets(); ++i)
		{
			checkf(RenderPassInfo.ColorRenderTargets[i].RenderTarget != Texture, TEXT("UpdateTexture2D into a target of the open render pass"));
		}
		EndRendering(Context());
	}
	FRHITraceEntry Traced = Entry(ERHITraceCommand::UpdateTexture);
	Traced.Resource = Texture;
	Traced.Index = MipIndex;
	Traced.Count = SourcePitch;
	Trace.Add(std::move(Traced));
	FImage& Image = GetImage(Texture);
	const VkImageLayout Previous = Image.Layouts[MipIndex];
	const uint32 PixelBytes = GetBytesPerPixel(Image.Format);
	FImageRegion Region;
	Region.Mip = MipIndex;
	Region.X = int32(UpdateRegion.DestX);
	Region.Y = int32(UpdateRegion.DestY);
	Region.Width = UpdateRegion.Width;
	Region.Height = UpdateRegion.Height;
	// SourceData points at the source's origin, not the region's: SrcY 2 with a pitch of 256 and
	// SrcX 3 at 4 bytes a texel start at byte 524.
	const uint8* First = SourceData + size_t(UpdateRegion.SrcY) * SourcePitch + size_t(UpdateRegion.SrcX) * PixelBytes;
	UploadImage(Context(), Image, Region, First, SourcePitch);
	// Has to run before the pass resumes, as layout changes are not made while rendering and later
	// draws may sample the image.
	RestoreLayout(Image, Previous);
	if (bSplitPass)
	{
		ResumePassRendering(RenderPassInfo);
	}
}

namespace
{
// The texture locked for reading; its texels sit in the one read-back buffer until it is unlocked.
const FRHITexture* GLockedTexture = nullptr;

// The region's texels as stored, rows tight, valid until the next read-back.
const uint8* ReadTexels(FRHITexture* Texture, FIntRect Rect, uint32 MipIndex)
{
	// A second read-back would overwrite the texels the lock's owner is still reading.
	checkf(!GLockedTexture, TEXT("Read-back of %s while %s is locked"), *Texture->GetName(), *GLockedTexture->GetName());
	FImage& Image = GetImage(Texture);
	const VkImageLayout Previous = Image.Layouts[MipIndex];
	FImageRegion Region;
	Region.Mip = MipIndex;
	Region.X = Rect.Min.X;
	Region.Y = Rect.Min.Y;
	Region.Width = uint32(Rect.Width());
	Region.Height = uint32(Rect.Height());
	const uint8* Texels = ReadbackImage(Context(), Image, Region);
	RestoreLayout(Image, Previous);
	return Texels;
}

// Reads a region as floats, whatever the format.
TArray<FLinearColor> ReadFloats(FRHITexture* Texture, FIntRect Rect, int32 MipIndex)
{
	FImage& Image = GetImage(Texture);
	const uint32 PixelBytes = GetBytesPerPixel(Image.Format);
	const int32 Width = Rect.Width();
	const int32 Height = Rect.Height();
	const uint8* Raw = ReadTexels(Texture, Rect, uint32(MipIndex));

	// Widens a 16-bit float by rebuilding its bits: the exponent bias goes from 15 to 127 and the
	// 10 mantissa bits move up 13 places to fill 23. 0x3C00 has exponent 15 and mantissa 0, which
	// gives exponent 127, or 1.0.
	auto Half = [](uint16 H) -> float
	{
		const uint32 Sign = uint32(H >> 15) << 31;
		const uint32 Exponent = (H >> 10) & 0x1F;
		uint32 Mantissa = H & 0x3FF;
		uint32 Bits;
		if (Exponent == 0)
		{
			if (Mantissa == 0)
			{
				Bits = Sign;
			}
			else
			{
				// A subnormal half has no implicit leading 1, so the mantissa is shifted until one
				// appears at bit 10 and the exponent drops to match. 0x0001 takes ten shifts, E
				// ends at 9, and the exponent 103 gives 2 to the power -24.
				int32 E = -1;
				do
				{
					++E;
					Mantissa <<= 1;
				} while ((Mantissa & 0x400) == 0);
				Bits = Sign | uint32(127 - 15 - E) << 23 | (Mantissa & 0x3FF) << 13;
			}
		}
		else if (Exponent == 31)
		{
			// Infinity and NaN: all exponent bits stay set and the mantissa, which tells them
			// apart, is kept.
			Bits = Sign | 0x7F800000u | Mantissa << 13;
		}
		else
		{
			Bits = Sign | (Exponent - 15 + 127) << 23 | Mantissa << 13;
		}
		float F;
		std::memcpy(&F, &Bits, 4);
		return F;
	};
	// The sRGB decoding curve, straight near black: a stored 188 is 0.737 and becomes about 0.503.
	auto SrgbToLinear = [](float C) { return C <= 0.04045f ? C / 12.92f : std::pow((C + 0.055f) / 1.055f, 2.4f); };

	TArray<FLinearColor> Out;
	Out.SetNumZeroed(Width * Height);
	if (Image.Format == VK_FORMAT_R32G32B32A32_SFLOAT)
	{
		FMemory::Memcpy(Out.GetData(), Raw, size_t(Width) * Height * sizeof(FLinearColor));
		return Out;
	}
	const bool bSrgb = IsSrgbFormat(Image.Format);
	for (int32 i = 0; i < Width * Height; ++i)
	{
		const uint8* P = Raw + size_t(i) * PixelBytes;
		FLinearColor& C = Out[i];
		switch (Image.Format)
		{
		case VK_FORMAT_R8G8B8A8_UNORM:
		case VK_FORMAT_R8G8B8A8_SRGB: C = FLinearColor(P[0] / 255.f, P[1] / 255.f, P[2] / 255.f, P[3] / 255.f); break;
		case VK_FORMAT_B8G8R8A8_UNORM:
		case VK_FORMAT_B8G8R8A8_SRGB: C = FLinearColor(P[2] / 255.f, P[1] / 255.f, P[0] / 255.f, P[3] / 255.f); break;
		case VK_FORMAT_R16G16B16A16_SFLOAT:
		{
			uint16 H[4];
			std::memcpy(H, P, 8);
			C = FLinearColor(Half(H[0]), Half(H[1]), Half(H[2]), Half(H[3]));
			break;
		}
		case VK_FORMAT_R32G32B32A32_SFLOAT: std::memcpy(&C, P, 16); break;
		case VK_FORMAT_R16G16_SFLOAT:
		{
			uint16 H[2];
			std::memcpy(H, P, 4);
			// Channels the format lacks read as 0, and a missing alpha as 1.
			C = FLinearColor(Half(H[0]), Half(H[1]), 0, 1);
			break;
		}
		case VK_FORMAT_R16_SFLOAT:
		{
			uint16 H;
			std::memcpy(&H, P, 2);
			C = FLinearColor(Half(H), 0, 0, 1);
			break;
		}
		case VK_FORMAT_A2B10G10R10_UNORM_PACK32:
		{
			uint32 Bits;
			std::memcpy(&Bits, P, 4);
			// Red sits in the lowest ten bits and alpha in the top two: 0xC00003FF reads as red 1,
			// green 0, blue 0, alpha 1.
			C = FLinearColor((Bits & 0x3FF) / 1023.f, (Bits >> 10 & 0x3FF) / 1023.f, (Bits >> 20 & 0x3FF) / 1023.f, (Bits >> 30) / 3.f);
			break;
		}
		case VK_FORMAT_R32_SFLOAT: std::memcpy(&C.R, P, 4); C.A = 1; break;
		case VK_FORMAT_R8_UNORM: C = FLinearColor(P[0] / 255.f, 0, 0, 1); break;
		case VK_FORMAT_R8G8_UNORM: C = FLinearColor(P[0] / 255.f, P[1] / 255.f, 0, 1); break;
		default: checkf(false, TEXT("Read-back of Vulkan format %d is not supported"), int32(Image.Format));
		}
		if (bSrgb)
		{
			// Alpha is stored linearly in sRGB formats, so it is not decoded.
			C = FLinearColor(SrgbToLinear(C.R), SrgbToLinear(C.G), SrgbToLinear(C.B), C.A);
		}
	}
	return Out;
}
}

void FRHICommandListImmediate::ReadSurfaceData(FRHITexture* Texture, FIntRect Rect, TArray<FColor>& OutData, FReadSurfaceDataFlags InFlags)
{
	check(!IsInsideRenderPass());
	FImage& Image = GetImage(Texture);
	const bool b8Bit = GetBytesPerPixel(Image.Format) == 4 && (Image.Format == VK_FORMAT_R8G8B8A8_UNORM || Image.Format == VK_FORMAT_R8G8B8A8_SRGB || Image.Format == VK_FORMAT_B8G8R8A8_UNORM || Image.Format == VK_FORMAT_B8G8R8A8_SRGB);
	OutData.Reset(Rect.Width() * Rect.Height());
	if (b8Bit)
	{
		// 8-bit formats come back as stored, without decoding; FColor is laid out as B, G, R, A.
		const uint8* Raw = ReadTexels(Texture, Rect, InFlags.GetMip());
		const size_t Count = size_t(Rect.Width()) * Rect.Height();
		OutData.SetNumZeroed(int32(Count));
		const bool bBGRA = Image.Format == VK_FORMAT_B8G8R8A8_UNORM || Image.Format == VK_FORMAT_B8G8R8A8_SRGB;
		if (bBGRA)
		{
			FMemory::Memcpy(OutData.GetData(), Raw, Count * 4);
			return;
		}
		for (size_t i = 0; i < Count; ++i)
		{
			const uint8* P = Raw + i * 4;
			OutData[int32(i)] = FColor(P[0], P[1], P[2], P[3]);
		}
		return;
	}
	for (const FLinearColor& C : ReadFloats(Texture, Rect, InFlags.GetMip()))
	{
		// Colour channels clamp to 0..1, so brighter values are lost. 0.5 becomes 128 as it is and
		// 188 with the gamma flag, which applies the sRGB encoding curve.
		auto Quantize = [&](float V)
		{
			V = FMath::Clamp(V, 0.0f, 1.0f);
			if (InFlags.GetLinearToGamma())
			{
				V = V <= 0.0031308f ? V * 12.92f : 1.055f * std::pow(V, 1.0f / 2.4f) - 0.055f;
			}
			return uint8(FMath::Clamp(int32(V * 255.0f + 0.5f), 0, 255));
		};
		// Alpha skips the curve whatever the flag says.
		OutData.Add(FColor(Quantize(C.R), Quantize(C.G), Quantize(C.B), uint8(FMath::Clamp(int32(C.A * 255.0f + 0.5f), 0, 255))));
	}
}

void FRHICommandListImmediate::ReadSurfaceData(FRHITexture* Texture, FIntRect Rect, TArray<FLinearColor>& OutData, FReadSurfaceDataFlags InFlags)
{
	check(!IsInsideRenderPass());
	OutData = ReadFloats(Texture, Rect, InFlags.GetMip());
}

void FRHICommandListImmediate::ReadSurfaceFloatData(FRHITexture* Texture, FIntRect Rect, TArray<FLinearColor>& OutData, ECubeFace CubeFace, int32 ArrayIndex, int32 MipIndex)
{
	check(!IsInsideRenderPass());
	OutData = ReadFloats(Texture, Rect, MipIndex);
}

// Reads a whole mip back for the CPU and keeps it locked until RHIUnlockTexture2D. Just one
// texture can be locked at a time, and ReadTexels refuses other read-backs meanwhile. Rows must be
// stepped by DestStride, and the memory is for reading although the pointer is not const.
void* RHILockTexture2D(FRHITexture* Texture, uint32 MipIndex, EResourceLockMode LockMode, uint32& DestStride, bool bLockWithinMiptail, bool bFlushRHIThread)
{
	check(IsInRenderingThread());
	check(!FRHICommandListImmediate::Get().IsInsideRenderPass());
	checkf(LockMode == RLM_ReadOnly, TEXT("RHILockTexture2D: only reading is supported; write with RHIUpdateTexture2D"));
	checkf(MipIndex < Texture->GetNumMips(), TEXT("RHILockTexture2D: mip %u of %s, which has %u"), MipIndex, *Texture->GetName(), Texture->GetNumMips());
	FImage& Image = GetImage(Texture);
	const int32 Width = int32(GetMipWidth(Image, MipIndex));
	const int32 Height = int32(GetMipHeight(Image, MipIndex));
	if (Image.Mapped)
	{
		// Read where the texels are: no copy into the read-back buffer.
		checkf(!GLockedTexture, TEXT("Read-back of %s while %s is locked"), *Texture->GetName(), *GLockedTexture->GetName());
		const VkImageLayout Previous = Image.Layouts[MipIndex];
		const uint8* Texels = ReadImageInPlace(Context(), Image);
		RestoreLayout(Image, Previous);
		GLockedTexture = Texture;
		// The image's own row pitch can exceed width times texel size, unlike the tight rows of
		// the read-back path.
		DestStride = uint32(Image.RowPitch);
		return const_cast<uint8*>(Texels);
	}
	const uint8* Texels = ReadTexels(Texture, FIntRect(0, 0, Width, Height), MipIndex);
	// Set after ReadTexels, which would refuse to run if a lock were already noted.
	GLockedTexture = Texture;
	DestStride = uint32(Width) * GetBytesPerPixel(Image.Format);
	return const_cast<uint8*>(Texels);
}

void RHIUnlockTexture2D(FRHITexture* Texture, uint32 MipIndex, bool bLockWithinMiptail, bool bFlushRHIThread)
{
	checkf(GLockedTexture == Texture, TEXT("RHIUnlockTexture2D: %s is not locked"), *Texture->GetName());
	// Nothing is copied back; clearing the pointer just lets the next read-back go ahead.
	GLockedTexture = nullptr;
}

// ---- Markers ----

static std::atomic<bool> GEmitDrawEvents{true};

bool GetEmitDrawEvents()
{
	// The flag is atomic, so one thread may read it while another changes it.
	return GEmitDrawEvents.load();
}

void SetEmitDrawEvents(bool bEmitDrawEvents)
{
	GEmitDrawEvents = bEmitDrawEvents;
}

void FDrawEvent::StartWithText(FRHIComputeCommandList& InRHICmdList, FColor Color, const FString& Text)
{
	RHICmdList = &InRHICmdList;
	RHICmdList->PushEvent(*Text, Color);
}

void FDrawEvent::Stop()
{
	// Clearing the pointer makes a second Stop do nothing, so one start is never popped twice.
	if (RHICmdList)
	{
		RHICmdList->PopEvent();
		RHICmdList = nullptr;
	}
}

void FRHIBreadcrumbStack::PushBreadcrumb(FRHICommandListImmediate& RHICmdList, const TCHAR* Name)
{
	// The stack keeps its own copy of the name, so PopBreadcrumb can trace it after the caller's
	// string is gone.
	Names.Add(FString(Name));
	FRHITraceEntry Traced = Entry(ERHITraceCommand::PushBreadcrumb);
	Traced.Name = Name;
	RHICmdList.GetTrace().Add(std::move(Traced));
}

void FRHIBreadcrumbStack::PopBreadcrumb(FRHICommandListImmediate& RHICmdList)
{
	// A pop without a matching push stops here, before Names is read.
	check(Names.Num() > 0);
	FRHITraceEntry Traced = Entry(ERHITraceCommand::PopBreadcrumb);
	Traced.Name = Names.Pop();
	RHICmdList.GetTrace().Add(std::move(Traced));
}

FScopedBreadcrumb::FScopedBreadcrumb(FRHICommandListImmediate& InRHICmdList, const TCHAR* Name) : RHICmdList(InRHICmdList)
{
	RHICmdList.GetBreadcrumbStack().PushBreadcrumb(RHICmdList, Name);
}

FScopedBreadcrumb::~FScopedBreadcrumb()
{
	// Pairs with the push in the constructor, so nested scopes pop in reverse order and early
	// returns are covered.
	RHICmdList.GetBreadcrumbStack().PopBreadcrumb(RHICmdList);
}
