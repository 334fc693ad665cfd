// Images, views, samplers and buffers: plain structs with their memory, and free functions.
#pragma once

#include "VulkanCommon.h"

#include <vector>

namespace VulkanBackend
{
struct FImageDesc
{
	uint32_t Width = 1;
	uint32_t Height = 1;
	uint32_t MipLevels = 1;
	uint32_t ArrayLayers = 1;
	VkFormat Format = VK_FORMAT_R8G8B8A8_UNORM;
	VkSampleCountFlagBits Samples = VK_SAMPLE_COUNT_1_BIT;
	VkImageUsageFlags Usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
};

struct FImage
{
	VkImage Image = VK_NULL_HANDLE;
	VkDeviceMemory Memory = VK_NULL_HANDLE;
	// Every mip and layer; null when the usage allows no view (transfer-only images).
	VkImageView View = VK_NULL_HANDLE;
	// One view per mip (all layers) when MipLevels > 1, for rendering into or sampling one mip.
	std::vector<VkImageView> MipViews;

	VkFormat Format = VK_FORMAT_UNDEFINED;
	VkImageAspectFlags Aspect = 0;
	uint32_t Width = 0;
	uint32_t Height = 0;
	uint32_t MipLevels = 0;
	uint32_t ArrayLayers = 0;
	VkSampleCountFlagBits Samples = VK_SAMPLE_COUNT_1_BIT;
	VkImageUsageFlags Usage = 0;

	// Layout of each mip (all layers move together), updated by every recorded transition.
	std::vector<VkImageLayout> Layouts;

	// The texels in place, rows RowPitch bytes apart, for a linear image in host-visible memory
	// (single-mip, single-layer images on a CPU device, whose memory is the host's anyway). Such
	// an image starts PREINITIALIZED, and uploads write it directly until the device first uses it.
	uint8_t* Mapped = nullptr;
	VkDeviceSize RowPitch = 0;

	// A clear not yet recorded (see DeferClearColorImage).
	bool bClearPending = false;
	VkClearColorValue PendingClearColor = {};
};

FImage CreateImage(const FImageDesc& Desc);

// Deferred until the work recorded so far has completed; resets Image to empty.
void DestroyImage(FImage& Image);

uint32_t GetMipWidth(const FImage& Image, uint32_t Mip);
uint32_t GetMipHeight(const FImage& Image, uint32_t Mip);

// The view used to render into one mip: the full view for single-mip, single-layer images.
VkImageView GetAttachmentView(const FImage& Image, uint32_t Mip);

// A separate view of a mip range, owned by the caller (a shader resource view).
VkImageView CreateImageView(const FImage& Image, uint32_t BaseMip, uint32_t MipCount = 1,
	uint32_t BaseLayer = 0, uint32_t LayerCount = VK_REMAINING_ARRAY_LAYERS);

// Deferred like DestroyImage.
void DestroyImageView(VkImageView View);

struct FSamplerDesc
{
	VkFilter MinFilter = VK_FILTER_LINEAR;
	VkFilter MagFilter = VK_FILTER_LINEAR;
	VkSamplerMipmapMode MipMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
	VkSamplerAddressMode AddressU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
	VkSamplerAddressMode AddressV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
	VkSamplerAddressMode AddressW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
	float MipBias = 0.0f;
	float MinLod = 0.0f;
	float MaxLod = VK_LOD_CLAMP_NONE;
	// 1 or less: no anisotropic filtering.
	float MaxAnisotropy = 1.0f;
	VkBorderColor BorderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
	// NEVER means a plain (non-comparison) sampler, as in D3D-style sampler states.
	VkCompareOp CompareOp = VK_COMPARE_OP_NEVER;

	bool operator==(const FSamplerDesc&) const = default;
};

// Cached by description; lives until ShutdownDevice. Thread-safe.
VkSampler GetSampler(const FSamplerDesc& Desc);

struct FBuffer
{
	VkBuffer Buffer = VK_NULL_HANDLE;
	VkDeviceMemory Memory = VK_NULL_HANDLE;
	void* Mapped = nullptr; // host-visible, coherent and mapped for the buffer's whole life
	VkDeviceSize Size = 0;
	VkBufferUsageFlags Usage = 0;
};

FBuffer CreateBuffer(VkDeviceSize Size, VkBufferUsageFlags Usage);

// Deferred like DestroyImage; resets Buffer to empty.
void DestroyBuffer(FBuffer& Buffer);
} // namespace VulkanBackend
