/*
 * Creates and releases images and buffers, each with a memory allocation of its own, and caches
 * samplers by description. Buffers are mapped for their whole life; an image is mapped only where
 * a CPU device can use it with linear tiling, and otherwise gets optimal tiling. Destroying an
 * image, buffer or view hands its handles to DeferDestroy, because recorded work may still use
 * them. Samplers are shared and live until ShutdownResources.
 */
#include "VulkanResources.h"

#include "VulkanDevice.h"
#include "VulkanFaultIn.h"
#include "VulkanFormats.h"
#include "VulkanInternal.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include <sys/mman.h>

namespace VulkanBackend
{
namespace
{
struct FSamplerDescHash
{
	size_t operator()(const FSamplerDesc& D) const
	{
		uint64_t Hash = 0;
		for (uint64_t Field : {uint64_t(D.MinFilter), uint64_t(D.MagFilter), uint64_t(D.MipMode), uint64_t(D.AddressU),
				 uint64_t(D.AddressV), uint64_t(D.AddressW), uint64_t(D.BorderColor), uint64_t(D.CompareOp)})
		{
			HashCombine(Hash, Field);
		}
		// Floats are hashed by their bits: converting them to integers would drop the fraction, so
		// that 0.25 and 0.75 would both count as 0.
		for (float Field : {D.MipBias, D.MinLod, D.MaxLod, D.MaxAnisotropy})
		{
			uint32_t Bits;
			std::memcpy(&Bits, &Field, sizeof(Bits));
			HashCombine(Hash, Bits);
		}
		return size_t(Hash);
	}
};

// Guards GSamplers, during the creation of a sampler too, so one description never gets two.
std::mutex GSamplerMutex;
std::unordered_map<FSamplerDesc, VkSampler, FSamplerDescHash> GSamplers;

// Vulkan allows a view only of an image with a usage such as these; one used for transfers alone
// gets none.
constexpr VkImageUsageFlags ViewUsages = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT
	| VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;

constexpr VkMemoryPropertyFlags HostVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

// Mapped memory here is fresh host memory, touched first by the device's copies and draws:
// huge pages make that one fault for 2 MiB instead of one for each 4 KiB page. A hint only.
void* MapMemory(VkDeviceMemory Memory, VkDeviceSize Size)
{
	void* Mapped = nullptr;
	VK_CHECK(vkMapMemory(GetDevice().Device, Memory, 0, VK_WHOLE_SIZE, 0, &Mapped));
	constexpr uintptr_t HugePage = uintptr_t(2) << 20;
	// Begin is rounded up and End down, so the advice covers whole huge pages inside the mapping
	// and no neighbouring memory. A mapping from 3 MiB to 8 MiB gives 4 and 8, two huge pages; one
	// from 3 MiB to 5 MiB gives 4 and 4, and nothing is advised.
	const uintptr_t Begin = (reinterpret_cast<uintptr_t>(Mapped) + HugePage - 1) & ~(HugePage - 1);
	const uintptr_t End = (reinterpret_cast<uintptr_t>(Mapped) + uintptr_t(Size)) & ~(HugePage - 1);
	if (End > Begin)
	{
		// The result is ignored: if the kernel declines, the memory works the same with small
		// pages.
		madvise(reinterpret_cast<void*>(Begin), End - Begin, MADV_HUGEPAGE);
	}
	return Mapped;
}

// Asks for this very format and usage, since drivers often limit linear images more than optimal
// ones, in size too. Properties is read only after VK_SUCCESS; another result means false, and
// CreateImage then uses optimal tiling.
bool SupportsLinear(const FImageDesc& Desc)
{
	VkImageFormatProperties Properties;
	return vkGetPhysicalDeviceImageFormatProperties(GetDevice().PhysicalDevice, Desc.Format, VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_LINEAR, Desc.Usage, 0,
			   &Properties) == VK_SUCCESS
		&& Properties.maxExtent.width >= Desc.Width && Properties.maxExtent.height >= Desc.Height;
}

VkImageView MakeView(const FImage& Image, uint32_t BaseMip, uint32_t MipCount, uint32_t BaseLayer, uint32_t LayerCount)
{
	// The two "remaining" constants are resolved before the range check because they have all bits
	// set: left as it is, BaseMip 1 plus the constant would wrap to 0 and pass.
	if (LayerCount == VK_REMAINING_ARRAY_LAYERS)
	{
		LayerCount = Image.ArrayLayers - BaseLayer;
	}
	if (MipCount == VK_REMAINING_MIP_LEVELS)
	{
		MipCount = Image.MipLevels - BaseMip;
	}
	if (BaseMip + MipCount > Image.MipLevels || BaseLayer + LayerCount > Image.ArrayLayers)
	{
		Fatal("VulkanBackend: view of mips %u+%u layers %u+%u outside an image of %u mips %u layers", BaseMip,
			MipCount, BaseLayer, LayerCount, Image.MipLevels, Image.ArrayLayers);
	}
	VkImageViewCreateInfo Info = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
	Info.image = Image.Image;
	// Chosen by the image's layers, not the view's: a view of one layer out of six is still a 2D
	// array to the shader.
	Info.viewType = Image.ArrayLayers > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
	Info.format = Image.Format;
	Info.subresourceRange = {Image.Aspect, BaseMip, MipCount, BaseLayer, LayerCount};
	VkImageView View;
	VK_CHECK(vkCreateImageView(GetDevice().Device, &Info, nullptr, &View));
	CountObjectCreated(VK_OBJECT_TYPE_IMAGE_VIEW);
	return View;
}
} // namespace

// The caller owns the result and releases it with DestroyImage. Memory is bound before the views
// are made, as Vulkan requires.
FImage CreateImage(const FImageDesc& Desc)
{
	FDevice& D = GetDevice();
	if (Desc.Width == 0 || Desc.Height == 0 || Desc.MipLevels == 0 || Desc.ArrayLayers == 0)
	{
		Fatal("VulkanBackend: image of %ux%u, %u mips, %u layers", Desc.Width, Desc.Height, Desc.MipLevels, Desc.ArrayLayers);
	}

	FImage Image;
	Image.Format = Desc.Format;
	Image.Aspect = GetAspectMask(Desc.Format);
	Image.Width = Desc.Width;
	Image.Height = Desc.Height;
	Image.MipLevels = Desc.MipLevels;
	Image.ArrayLayers = Desc.ArrayLayers;
	Image.Samples = Desc.Samples;
	Image.Usage = Desc.Usage;

	// On a CPU device every image lives in host memory: a linear one costs nothing more to draw
	// into or sample, and the host reads it where it is instead of through a copy.
	const bool bInPlace = D.Properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU && Desc.MipLevels == 1 && Desc.ArrayLayers == 1
		&& Desc.Samples == VK_SAMPLE_COUNT_1_BIT && Image.Aspect == VK_IMAGE_ASPECT_COLOR_BIT && SupportsLinear(Desc);

	VkImageCreateInfo Info = {VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
	Info.imageType = VK_IMAGE_TYPE_2D;
	Info.format = Desc.Format;
	Info.extent = {Desc.Width, Desc.Height, 1};
	Info.mipLevels = Desc.MipLevels;
	Info.arrayLayers = Desc.ArrayLayers;
	Info.samples = Desc.Samples;
	Info.tiling = bInPlace ? VK_IMAGE_TILING_LINEAR : VK_IMAGE_TILING_OPTIMAL;
	Info.usage = Desc.Usage;
	Info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
	// Preinitialized: what the host writes before the device first uses the image is kept.
	Info.initialLayout = bInPlace ? VK_IMAGE_LAYOUT_PREINITIALIZED : VK_IMAGE_LAYOUT_UNDEFINED;
	// One entry a mip, shared by all its array layers. It starts as the layout the image is
	// created in, so the first transition can name the true old layout.
	Image.Layouts.assign(Desc.MipLevels, Info.initialLayout);
	VK_CHECK(vkCreateImage(D.Device, &Info, nullptr, &Image.Image));
	CountObjectCreated(VK_OBJECT_TYPE_IMAGE);

	VkMemoryRequirements Requirements;
	vkGetImageMemoryRequirements(D.Device, Image.Image, &Requirements);
	VkMemoryAllocateInfo Allocate = {VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
	Allocate.allocationSize = Requirements.size;
	// An in-place image must have host-visible, coherent memory and prefers cached, for fast host
	// reads. Others accept any type and prefer device-local.
	Allocate.memoryTypeIndex = bInPlace ? FindMemoryType(Requirements.memoryTypeBits, HostVisible, VK_MEMORY_PROPERTY_HOST_CACHED_BIT)
										: FindMemoryType(Requirements.memoryTypeBits, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
	VK_CHECK(vkAllocateMemory(D.Device, &Allocate, nullptr, &Image.Memory));
	CountObjectCreated(VK_OBJECT_TYPE_DEVICE_MEMORY);
	VK_CHECK(vkBindImageMemory(D.Device, Image.Image, Image.Memory, 0));
	if (bInPlace)
	{
		const VkImageSubresource Subresource = {Image.Aspect, 0, 0};
		VkSubresourceLayout Layout;
		vkGetImageSubresourceLayout(D.Device, Image.Image, &Subresource, &Layout);
		void* Mapped = MapMemory(Image.Memory, Requirements.size);
		// Worker threads may touch this memory from here on, so EndFaultIn has to come before it
		// is unmapped or freed.
		StartFaultIn(Image.Memory, Mapped, Requirements.size);
		// The texels may start some way into the allocation, and rows may be padded: row y begins
		// at Mapped + y * RowPitch, which need not be y times the width in bytes.
		Image.Mapped = static_cast<uint8_t*>(Mapped) + Layout.offset;
		Image.RowPitch = Layout.rowPitch;
	}

	if (Desc.Usage & ViewUsages)
	{
		Image.View = MakeView(Image, 0, Desc.MipLevels, 0, Desc.ArrayLayers);
		// With a single mip the full view already serves as that mip's view, so MipViews stays
		// empty; GetAttachmentView relies on this.
		if (Desc.MipLevels > 1)
		{
			for (uint32_t Mip = 0; Mip < Desc.MipLevels; ++Mip)
			{
				Image.MipViews.push_back(MakeView(Image, Mip, 1, 0, Desc.ArrayLayers));
			}
		}
	}
	return Image;
}

// The reset at the end clears the handle, so a second call on the same object does nothing. Copies
// of the struct still hold the old handles and must not be used.
void DestroyImage(FImage& Image)
{
	if (Image.Image == VK_NULL_HANDLE)
	{
		return;
	}
	// Handed over users first: views, then the image, then the memory it is bound to.
	for (VkImageView View : Image.MipViews)
	{
		DeferDestroy(VK_OBJECT_TYPE_IMAGE_VIEW, uint64_t(View));
	}
	if (Image.View)
	{
		DeferDestroy(VK_OBJECT_TYPE_IMAGE_VIEW, uint64_t(Image.View));
	}
	DeferDestroy(VK_OBJECT_TYPE_IMAGE, uint64_t(Image.Image));
	DeferDestroy(VK_OBJECT_TYPE_DEVICE_MEMORY, uint64_t(Image.Memory));
	Image = FImage{};
}

// Halves and rounds down at each level but never goes below 1: a width of 300 gives 150, 75, 37,
// and at mip 9 the shift gives 0, so 1. Mip must be below 32 for the shift to be defined.
uint32_t GetMipWidth(const FImage& Image, uint32_t Mip)
{
	return std::max(1u, Image.Width >> Mip);
}

// Clamped apart from the width, so a 640x4 image is 80x1 at mip 3.
uint32_t GetMipHeight(const FImage& Image, uint32_t Mip)
{
	return std::max(1u, Image.Height >> Mip);
}

// The view covers all array layers of the mip and still belongs to Image. The image must have been
// created with one of ViewUsages, or there is no view to return.
VkImageView GetAttachmentView(const FImage& Image, uint32_t Mip)
{
	if (Mip >= Image.MipLevels)
	{
		Fatal("VulkanBackend: mip %u of an image with %u mips", Mip, Image.MipLevels);
	}
	return Image.MipLevels > 1 ? Image.MipViews[Mip] : Image.View;
}

// The caller owns this view: Image keeps no record of it, so DestroyImage will not release it and
// DestroyImageView must.
VkImageView CreateImageView(const FImage& Image, uint32_t BaseMip, uint32_t MipCount, uint32_t BaseLayer, uint32_t LayerCount)
{
	return MakeView(Image, BaseMip, MipCount, BaseLayer, LayerCount);
}

void DestroyImageView(VkImageView View)
{
	if (View)
	{
		DeferDestroy(VK_OBJECT_TYPE_IMAGE_VIEW, uint64_t(View));
	}
}

// The cache owns the sampler, so callers must not destroy it. The key is the description as given,
// before clamping: anisotropy 16 and 32 on a device limited to 16 give two samplers with equal
// settings.
VkSampler GetSampler(const FSamplerDesc& Desc)
{
	std::lock_guard Lock(GSamplerMutex);
	if (auto Found = GSamplers.find(Desc); Found != GSamplers.end())
	{
		return Found->second;
	}
	FDevice& D = GetDevice();
	VkSamplerCreateInfo Info = {VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
	Info.magFilter = Desc.MagFilter;
	Info.minFilter = Desc.MinFilter;
	Info.mipmapMode = Desc.MipMode;
	Info.addressModeU = Desc.AddressU;
	Info.addressModeV = Desc.AddressV;
	Info.addressModeW = Desc.AddressW;
	Info.mipLodBias = Desc.MipBias;
	// Clamped rather than rejected: the RHI passes engine-side values that may exceed this device.
	Info.anisotropyEnable = Desc.MaxAnisotropy > 1.0f && D.EnabledFeatures.samplerAnisotropy;
	// A request for 16 on a device limited to 8 gives 8; without the feature it gives 1.
	Info.maxAnisotropy = Info.anisotropyEnable ? std::min(Desc.MaxAnisotropy, D.Properties.limits.maxSamplerAnisotropy) : 1.0f;
	// VK_COMPARE_OP_NEVER stands for an ordinary sampler without comparison.
	Info.compareEnable = Desc.CompareOp != VK_COMPARE_OP_NEVER;
	Info.compareOp = Desc.CompareOp;
	Info.minLod = Desc.MinLod;
	Info.maxLod = Desc.MaxLod;
	Info.borderColor = Desc.BorderColor;
	VkSampler Sampler;
	VK_CHECK(vkCreateSampler(D.Device, &Info, nullptr, &Sampler));
	CountObjectCreated(VK_OBJECT_TYPE_SAMPLER);
	GSamplers.emplace(Desc, Sampler);
	return Sampler;
}

// Size must not be 0, which Vulkan forbids. The allocation may be larger than Size, and
// Buffer.Size keeps what was asked for.
FBuffer CreateBuffer(VkDeviceSize Size, VkBufferUsageFlags Usage)
{
	FDevice& D = GetDevice();
	FBuffer Buffer;
	Buffer.Size = Size;
	Buffer.Usage = Usage;

	VkBufferCreateInfo Info = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
	Info.size = Size;
	Info.usage = Usage;
	Info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
	VK_CHECK(vkCreateBuffer(D.Device, &Info, nullptr, &Buffer.Buffer));
	CountObjectCreated(VK_OBJECT_TYPE_BUFFER);

	VkMemoryRequirements Requirements;
	vkGetBufferMemoryRequirements(D.Device, Buffer.Buffer, &Requirements);
	VkMemoryAllocateInfo Allocate = {VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
	Allocate.allocationSize = Requirements.size;
	// Coherent, so neither host writes nor read-backs need flushes or invalidations.
	Allocate.memoryTypeIndex = FindMemoryType(Requirements.memoryTypeBits, HostVisible, VK_MEMORY_PROPERTY_HOST_CACHED_BIT);
	VK_CHECK(vkAllocateMemory(D.Device, &Allocate, nullptr, &Buffer.Memory));
	CountObjectCreated(VK_OBJECT_TYPE_DEVICE_MEMORY);
	VK_CHECK(vkBindBufferMemory(D.Device, Buffer.Buffer, Buffer.Memory, 0));
	// Unlike an in-place image, a buffer is not faulted in ahead; its pages come with their first
	// touch.
	Buffer.Mapped = MapMemory(Buffer.Memory, Requirements.size);
	return Buffer;
}

void DestroyBuffer(FBuffer& Buffer)
{
	if (Buffer.Buffer == VK_NULL_HANDLE)
	{
		return;
	}
	DeferDestroy(VK_OBJECT_TYPE_BUFFER, uint64_t(Buffer.Buffer));
	// The memory is still mapped here; DeferDestroy unmaps it before freeing it.
	DeferDestroy(VK_OBJECT_TYPE_DEVICE_MEMORY, uint64_t(Buffer.Memory));
	Buffer = FBuffer{};
}

// Destroys at once, so the device must be idle. The map is cleared so that a later GetSampler
// cannot return a dead handle.
void ShutdownResources()
{
	std::lock_guard Lock(GSamplerMutex);
	for (auto& [Desc, Sampler] : GSamplers)
	{
		vkDestroySampler(GetDevice().Device, Sampler, nullptr);
	}
	GSamplers.clear();
}
} // namespace VulkanBackend
