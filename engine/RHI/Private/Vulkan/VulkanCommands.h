// Recording into the one current primary command buffer, descriptor binding, submission and
// deferred destruction. Recording functions belong to one thread (the rendering thread).
#pragma once

#include "VulkanPipelines.h"
#include "VulkanResources.h"

#include <span>

namespace VulkanBackend
{
struct FCommandContext;

// Created on first use with the device.
FCommandContext& GetCommandContext();

// The command buffer being recorded, begun if needed, for commands this file does not wrap.
VkCommandBuffer GetCommandBuffer(FCommandContext& Context);

// Barrier from each mip's tracked layout to NewLayout (all layers). Same-layout barriers are
// still recorded for writable layouts, so that write-after-write is ordered.
void TransitionImage(FCommandContext& Context, FImage& Image, VkImageLayout NewLayout, uint32_t BaseMip = 0,
	uint32_t MipCount = VK_REMAINING_MIP_LEVELS);

struct FColorAttachment
{
	FImage* Image = nullptr;
	uint32_t Mip = 0;
	VkAttachmentLoadOp LoadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
	VkClearColorValue ClearColor = {};
	VkAttachmentStoreOp StoreOp = VK_ATTACHMENT_STORE_OP_STORE;
};

struct FDepthAttachment
{
	FImage* Image = nullptr;
	VkAttachmentLoadOp LoadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
	float ClearDepth = 1.0f;
	VkAttachmentStoreOp StoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
};

// Moves the attachments to attachment layouts and begins dynamic rendering over the first
// attachment's mip; viewport and scissor are set to that full size.
void BeginRendering(FCommandContext& Context, std::span<const FColorAttachment> Colors,
	const FDepthAttachment* Depth = nullptr);
void EndRendering(FCommandContext& Context);

// Vulkan's framebuffer convention: y grows downwards; a negative height flips.
void SetViewport(FCommandContext& Context, float X, float Y, float Width, float Height, float MinDepth = 0.0f,
	float MaxDepth = 1.0f);
void SetScissor(FCommandContext& Context, int32_t X, int32_t Y, uint32_t Width, uint32_t Height);

// Binding a different pipeline forgets the resources set for the previous one.
void BindPipeline(FCommandContext& Context, const FPipeline& Pipeline);
void BindVertexBuffer(FCommandContext& Context, uint32_t Binding, const FBuffer& Buffer, VkDeviceSize Offset = 0);
// Copies Size bytes into this batch's transient ring and binds them as vertex stream Binding.
void SetVertexData(FCommandContext& Context, uint32_t Binding, const void* Data, size_t Size);

// Resources for the bound pipeline's sets, applied at the next draw. A binding the shader
// declares but the caller left unset gets a zeroed dummy of its type.
// Written at the draw as push descriptors (PushDescriptorSet, where the device has them) or
// into descriptor sets from pools recycled when the submission completes.
// Uniform bytes are copied at once into this batch's transient ring.
void SetUniformData(FCommandContext& Context, uint32_t Set, uint32_t Binding, const void* Data, size_t Size);
void SetSampledImage(FCommandContext& Context, uint32_t Set, uint32_t Binding, VkImageView View,
	VkImageLayout Layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
void SetSampler(FCommandContext& Context, uint32_t Set, uint32_t Binding, VkSampler Sampler);
void SetStorageImage(FCommandContext& Context, uint32_t Set, uint32_t Binding, VkImageView View);
void SetStorageBuffer(FCommandContext& Context, uint32_t Set, uint32_t Binding, const FBuffer& Buffer,
	VkDeviceSize Offset = 0, VkDeviceSize Range = VK_WHOLE_SIZE);

void Draw(FCommandContext& Context, uint32_t VertexCount, uint32_t InstanceCount = 1, uint32_t FirstVertex = 0,
	uint32_t FirstInstance = 0);

// A rectangle of one mip and a range of layers. Width or Height 0: the whole mip.
struct FImageRegion
{
	uint32_t Mip = 0;
	uint32_t BaseLayer = 0;
	uint32_t LayerCount = 1;
	int32_t X = 0;
	int32_t Y = 0;
	uint32_t Width = 0;
	uint32_t Height = 0;
};

// Copies Src's region to Dst at DstMip/DstLayer/(DstX, DstY). Leaves Src in TRANSFER_SRC and
// Dst in TRANSFER_DST.
void CopyImage(FCommandContext& Context, FImage& Src, FImage& Dst, const FImageRegion& SrcRegion = {},
	uint32_t DstMip = 0, uint32_t DstLayer = 0, int32_t DstX = 0, int32_t DstY = 0);

// Copies tightly sized rows (RowPitch bytes apart in Data, layers one after another) through
// this batch's transient ring, or straight into an image the host writes in place (see
// FImage::Mapped). Leaves the image in TRANSFER_DST, or, written in place, PREINITIALIZED.
void UploadImage(FCommandContext& Context, FImage& Image, const FImageRegion& Region, const void* Data, size_t RowPitch);

// Submits everything recorded so far, waits, and returns the region's tightly packed rows (layers
// one after another) in the context's read-back buffer, valid until the next read-back. Leaves
// the image in TRANSFER_SRC.
const uint8_t* ReadbackImage(FCommandContext& Context, FImage& Image, const FImageRegion& Region);
// The same, written to Out with rows RowPitch bytes apart.
void ReadbackImage(FCommandContext& Context, FImage& Image, const FImageRegion& Region, void* Out, size_t RowPitch);

// Submits everything recorded so far, waits, and returns the texels of an image the host reads
// in place (Image.Mapped), rows Image.RowPitch apart, as they are until more work is submitted.
// Leaves the image in GENERAL.
const uint8_t* ReadImageInPlace(FCommandContext& Context, FImage& Image);

// Clears every mip and layer outside rendering. Leaves the image in TRANSFER_DST.
void ClearColorImage(FCommandContext& Context, FImage& Image, const VkClearColorValue& Color);

// The image reads as Color from now on, but the clear is recorded only once its texels are
// needed: never when a clearing render pass, a whole upload or a whole copy writes it first,
// which saves touching fresh memory twice. Images of several mips or layers are cleared now.
// Any transition but to a colour-attachment or transfer-destination layout records the clear.
void DeferClearColorImage(FCommandContext& Context, FImage& Image, const VkClearColorValue& Color);
// Records the deferred clear, if there is one; outside rendering. Leaves the image in
// TRANSFER_DST then.
void ResolvePendingClear(FCommandContext& Context, FImage& Image);

// Ends and submits the command buffer (a no-op recording-wise if nothing was recorded) and
// retires finished submissions. With bWait, waits for every submission to complete.
void Submit(FCommandContext& Context, bool bWait);
// Submits what is recorded when the device has at most one batch left to run, so that it starts on
// a chain of passes while the rest is still being recorded rather than at the next flush.
void SubmitIfDeviceRunsShort(FCommandContext& Context);
// Batches submitted since the device started.
uint64_t GetSubmissionCount();

// Handles whose destruction waits for a submission to complete.
size_t GetPendingDestroyCount();
} // namespace VulkanBackend
