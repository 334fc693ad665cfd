/*
 * Implements the RHI's global functions on top of the VulkanBackend functions. Creation calls wrap
 * a description in a reference-counted object; textures and buffers also get their Vulkan image or
 * buffer in the constructor, so those two calls run RHIInit first. Texture creation then leaves a
 * clear with the command context, to be recorded when something needs it. Sampler states stay
 * plain descriptions until GetVkSampler translates them. Two atomic counters feed RHIGetStats
 * together with the backend's own counts.
 */
#include "RHI.h"
#include "VulkanRHIResources.h"
#include "Vulkan/VulkanDevice.h"
#include "Vulkan/VulkanFormats.h"

#include <mutex>

bool GIsRHIInitialized = false;
ERHIFeatureLevel::Type GMaxRHIFeatureLevel = ERHIFeatureLevel::SM5;
EShaderPlatform GMaxRHIShaderPlatform = SP_VULKAN_SM5;
// Indexed by feature level, so the entries must keep the order of ERHIFeatureLevel::Type.
EShaderPlatform GShaderPlatformForFeatureLevel[ERHIFeatureLevel::Num] = {SP_VULKAN_PCES3_1, SP_VULKAN_PCES3_1, SP_VULKAN_PCES3_1, SP_VULKAN_SM5, SP_VULKAN_SM6};

namespace
{
// Only ever incremented: destroying a texture or view does not lower these, so they are totals and
// not live counts.
std::atomic<uint32> GTexturesCreated{0};
std::atomic<uint32> GViewsCreated{0};
}

void CountShaderResourceView()
{
	++GViewsCreated;
}

void RHIInit()
{
	// Makes repeated calls cheap, which lets RHICreateTexture and RHICreateVertexBuffer call this
	// each time instead of requiring the program to initialize first.
	if (!GIsRHIInitialized)
	{
		VulkanBackend::GetDevice();
		GIsRHIInitialized = true;
	}
}

void RHITryInitEarly()
{
	VulkanBackend::TryStartDeviceEarly();
}

void RHIExit()
{
	if (GIsRHIInitialized)
	{
		VulkanBackend::Submit(VulkanBackend::GetCommandContext(), true);
		// Cleared so that a later RHIInit asks for the device again and a second RHIExit submits
		// nothing.
		GIsRHIInitialized = false;
	}
}

ERHIFeatureLevel::Type GetMaxSupportedFeatureLevel(EShaderPlatform Platform)
{
	switch (Platform)
	{
	case SP_VULKAN_PCES3_1: return ERHIFeatureLevel::ES3_1;
	case SP_VULKAN_SM6: return ERHIFeatureLevel::SM6;
	default: return ERHIFeatureLevel::SM5;
	}
}

const TCHAR* LexToString(EShaderPlatform Platform)
{
	switch (Platform)
	{
	case SP_PCD3D_SM5: return TEXT("PCD3D_SM5");
	case SP_VULKAN_PCES3_1: return TEXT("VULKAN_PCES3_1");
	case SP_VULKAN_SM5: return TEXT("VULKAN_SM5");
	case SP_VULKAN_SM6: return TEXT("VULKAN_SM6");
	default: return TEXT("Unknown");
	}
}

// These names differ from LexToString's: SP_VULKAN_PCES3_1 gives SF_VULKAN_ES31 here but
// VULKAN_PCES3_1 there, so the two are not interchangeable. A platform without a case falls back
// to SF_VULKAN_SM5.
FName LegacyShaderPlatformToShaderFormat(EShaderPlatform Platform)
{
	switch (Platform)
	{
	case SP_PCD3D_SM5: return FName(TEXT("PCD3D_SM5"));
	case SP_VULKAN_PCES3_1: return FName(TEXT("SF_VULKAN_ES31"));
	case SP_VULKAN_SM6: return FName(TEXT("SF_VULKAN_SM6"));
	default: return FName(TEXT("SF_VULKAN_SM5"));
	}
}

// bSRGB matters only for the two 8-bit four-channel formats; PF_G8, for example, stays UNORM with
// it set. A format without a case yields VK_FORMAT_UNDEFINED, which the FVulkanTexture constructor
// rejects.
VkFormat ToVkFormat(EPixelFormat Format, bool bSRGB)
{
	switch (Format)
	{
	case PF_B8G8R8A8: return bSRGB ? VK_FORMAT_B8G8R8A8_SRGB : VK_FORMAT_B8G8R8A8_UNORM;
	case PF_R8G8B8A8: return bSRGB ? VK_FORMAT_R8G8B8A8_SRGB : VK_FORMAT_R8G8B8A8_UNORM;
	case PF_FloatRGBA: return VK_FORMAT_R16G16B16A16_SFLOAT;
	case PF_A32B32G32R32F: return VK_FORMAT_R32G32B32A32_SFLOAT;
	case PF_R32_FLOAT: return VK_FORMAT_R32_SFLOAT;
	case PF_G8: return VK_FORMAT_R8_UNORM;
	case PF_R8G8: return VK_FORMAT_R8G8_UNORM;
	case PF_A2B10G10R10: return VK_FORMAT_A2B10G10R10_UNORM_PACK32;
	case PF_G16R16F: return VK_FORMAT_R16G16_SFLOAT;
	case PF_R16F: return VK_FORMAT_R16_SFLOAT;
	default: return VK_FORMAT_UNDEFINED;
	}
}

FVulkanTexture::FVulkanTexture(const FRHITextureCreateDesc& Desc) : FRHITexture(Desc)
{
	VulkanBackend::FImageDesc ImageDesc;
	ImageDesc.Width = uint32(Desc.Extent.X);
	ImageDesc.Height = uint32(Desc.Extent.Y);
	ImageDesc.MipLevels = Desc.NumMips;
	ImageDesc.ArrayLayers = Desc.ArraySize;
	ImageDesc.Format = ToVkFormat(Desc.Format, EnumHasAnyFlags(Desc.Flags, TexCreate_SRGB));
	checkf(ImageDesc.Format != VK_FORMAT_UNDEFINED, TEXT("Pixel format %d has no texture format"), int32(Desc.Format));
	// The cast works because each Vulkan sample-count bit has the value of its count
	// (VK_SAMPLE_COUNT_4_BIT is 4), so NumSamples must be a power of two.
	ImageDesc.Samples = VkSampleCountFlagBits(Desc.NumSamples);
	ImageDesc.Usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
	// Multisampled images get no sampled usage, which also keeps RHICreateTexture from moving them
	// to the shader-read layout.
	if (Desc.NumSamples == 1)
	{
		ImageDesc.Usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
	}
	if (EnumHasAnyFlags(Desc.Flags, TexCreate_RenderTargetable | TexCreate_ResolveTargetable))
	{
		ImageDesc.Usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
	}
	if (EnumHasAnyFlags(Desc.Flags, TexCreate_UAV))
	{
		ImageDesc.Usage |= VK_IMAGE_USAGE_STORAGE_BIT;
	}
	Image = VulkanBackend::CreateImage(ImageDesc);
}

FVulkanTexture::~FVulkanTexture()
{
	// The backend defers the destruction, so commands already recorded can still use the image.
	VulkanBackend::DestroyImage(Image);
}

FVulkanShaderResourceView::FVulkanShaderResourceView(FRHITexture* InTexture, const FRHITextureSRVCreateInfo& InInfo) : FRHIShaderResourceView(InTexture, InInfo)
{
	// Covers only the requested mips, but all array layers through CreateImageView's default
	// arguments. The view belongs to this object, separate from the image's own views.
	View = VulkanBackend::CreateImageView(GetImage(InTexture), InInfo.MipLevel, InInfo.NumMipLevels);
}

FVulkanShaderResourceView::~FVulkanShaderResourceView()
{
	VulkanBackend::DestroyImageView(View);
}

FVulkanBuffer::FVulkanBuffer(uint32 InSize, EBufferUsageFlags InUsage) : FRHIBuffer(InSize, InUsage)
{
	// Volatile bytes stay in host memory and Buffer stays empty, so the destructor then hands
	// DestroyBuffer null handles.
	if (IsVolatile())
	{
		HostBytes.assign(InSize, 0);
		return;
	}
	// Vulkan forbids zero-sized buffers, so an empty request still allocates 4 bytes.
	Buffer = VulkanBackend::CreateBuffer(InSize ? InSize : 4, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
}

FVulkanBuffer::~FVulkanBuffer()
{
	VulkanBackend::DestroyBuffer(Buffer);
}

FTextureRHIRef RHICreateTexture(const FRHITextureCreateDesc& CreateDesc)
{
	RHIInit();
	FVulkanTexture* Texture = new FVulkanTexture(CreateDesc);
	++GTexturesCreated;
	// A new texture reads as cleared, so it can be sampled before anything writes it; render
	// targets clear to their clear value. The clear waits until something needs it.
	VulkanBackend::FCommandContext& Context = VulkanBackend::GetCommandContext();
	const FLinearColor Clear = CreateDesc.ClearValue.Color;
	VulkanBackend::DeferClearColorImage(Context, Texture->Image, VkClearColorValue{{Clear.R, Clear.G, Clear.B, Clear.A}});
	// While the clear is pending, the layout change is left out here too. The usage test is needed
	// because Vulkan allows this layout only for images that shaders can read.
	if (!Texture->Image.bClearPending && (Texture->Image.Usage & VK_IMAGE_USAGE_SAMPLED_BIT))
	{
		VulkanBackend::TransitionImage(Context, Texture->Image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
	}
	return FTextureRHIRef(Texture);
}

FShaderResourceViewRHIRef RHICreateShaderResourceView(FRHITexture* Texture, const FRHITextureSRVCreateInfo& CreateInfo)
{
	CountShaderResourceView();
	return FShaderResourceViewRHIRef(new FVulkanShaderResourceView(Texture, CreateInfo));
}

FVertexDeclarationRHIRef RHICreateVertexDeclaration(const FVertexDeclarationElementList& Elements)
{
	return FVertexDeclarationRHIRef(new FRHIVertexDeclaration(Elements));
}

// Needs no RHIInit: GetVkSampler later reads the stored Initializer and fetches the Vulkan
// sampler.
FSamplerStateRHIRef RHICreateSamplerState(const FSamplerStateInitializerRHI& Initializer)
{
	return FSamplerStateRHIRef(new FRHISamplerState(Initializer));
}

FRasterizerStateRHIRef RHICreateRasterizerState(const FRasterizerStateInitializerRHI& Initializer)
{
	return FRasterizerStateRHIRef(new FRHIRasterizerState(Initializer));
}

FDepthStencilStateRHIRef RHICreateDepthStencilState(const FDepthStencilStateInitializerRHI& Initializer)
{
	return FDepthStencilStateRHIRef(new FRHIDepthStencilState(Initializer));
}

FBlendStateRHIRef RHICreateBlendState(const FBlendStateInitializerRHI& Initializer)
{
	return FBlendStateRHIRef(new FRHIBlendState(Initializer));
}

FBufferRHIRef RHICreateVertexBuffer(uint32 Size, EBufferUsageFlags Usage, FRHIResourceCreateInfo& CreateInfo)
{
	RHIInit();
	// Adds the vertex flag itself, so callers may pass just the lifetime flags, such as Volatile.
	return FBufferRHIRef(new FVulkanBuffer(Size, Usage | EBufferUsageFlags::VertexBuffer));
}

// Returns a pointer straight into the buffer's bytes, with no staging copy: HostBytes for a
// volatile buffer, mapped device memory otherwise. With a 64-byte buffer, offset 48 and size 16
// pass the check, while size 17 fails.
void* RHILockBuffer(FRHIBuffer* Buffer, uint32 Offset, uint32 Size, EResourceLockMode LockMode)
{
	check(Offset + Size <= Buffer->GetSize());
	return static_cast<FVulkanBuffer*>(Buffer)->GetBytes() + Offset;
}

void RHIUnlockBuffer(FRHIBuffer* Buffer)
{
	// Buffers stay mapped and coherent.
}

FVertexShaderRHIRef RHICreateVertexShader(TArray<uint32> Code, const FString& EntryPoint, const FRHIShaderBindingLayout& Layout, const FString& Name)
{
	// Code arrives by value and is moved on, so a caller that moves its array in avoids copying
	// the shader words.
	return FVertexShaderRHIRef(new FRHIVertexShader(std::move(Code), EntryPoint, Layout, Name));
}

FPixelShaderRHIRef RHICreatePixelShader(TArray<uint32> Code, const FString& EntryPoint, const FRHIShaderBindingLayout& Layout, const FString& Name)
{
	return FPixelShaderRHIRef(new FRHIPixelShader(std::move(Code), EntryPoint, Layout, Name));
}

void RHIUpdateTexture2D(FRHITexture* Texture, uint32 MipIndex, const FUpdateTextureRegion2D& UpdateRegion, uint32 SourcePitch, const uint8* SourceData)
{
	FRHICommandListImmediate::Get().UpdateTexture2D(Texture, MipIndex, UpdateRegion, SourcePitch, SourceData);
}

VkSampler GetVkSampler(const FRHISamplerState* State)
{
	const FSamplerStateInitializerRHI& In = State->Initializer;
	auto Address = [](ESamplerAddressMode Mode)
	{
		switch (Mode)
		{
		case AM_Wrap: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
		case AM_Mirror: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
		case AM_Border: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
		default: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
		}
	};
	VulkanBackend::FSamplerDesc Desc;
	// SF_Point gives nearest filtering and nearest mips, SF_Trilinear linear for both; a filter
	// named in neither test filters linearly within a mip but picks the nearest mip.
	const bool bLinear = In.Filter != SF_Point && In.Filter != SF_AnisotropicPoint;
	Desc.MinFilter = Desc.MagFilter = bLinear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
	Desc.MipMode = In.Filter == SF_Trilinear || In.Filter == SF_AnisotropicLinear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
	Desc.AddressU = Address(In.AddressU);
	Desc.AddressV = Address(In.AddressV);
	Desc.AddressW = Address(In.AddressW);
	Desc.MipBias = In.MipBias;
	// Raises 0 to 1, which FSamplerDesc treats as no anisotropic filtering.
	Desc.MaxAnisotropy = float(In.MaxAnisotropy > 1 ? In.MaxAnisotropy : 1);
	// Only two border colours come out: zero becomes transparent black, anything else opaque
	// white.
	Desc.BorderColor = In.BorderColor ? VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE : VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
	// The fields left alone keep FSamplerDesc's defaults: the full mip range and no comparison.
	// Equal descriptions share one cached sampler, so the caller must not destroy it.
	return VulkanBackend::GetSampler(Desc);
}

FRHIStats RHIGetStats()
{
	FRHIStats Stats;
	Stats.TexturesCreated = GTexturesCreated.load();
	Stats.ShaderResourceViewsCreated = GViewsCreated.load();
	Stats.GraphicsPipelinesCreated = VulkanBackend::GetPipelinesCreatedCount();
	Stats.ValidationErrors = VulkanBackend::GetValidationErrorCount();
	// The order matters: GetDevice brings the device up, so asking for IsDeviceCreated first keeps
	// a stats query from creating one.
	Stats.bValidationEnabled = VulkanBackend::IsDeviceCreated() && VulkanBackend::GetDevice().bValidation;
	// Core Vulkan object types are numbered without gaps from 0 to VK_OBJECT_TYPE_COMMAND_POOL;
	// extension types have far larger values and are not in this sum.
	for (uint32 Type = 0; Type <= VK_OBJECT_TYPE_COMMAND_POOL; ++Type)
	{
		Stats.DeviceObjectsCreated += VulkanBackend::GetObjectsCreatedCount(VkObjectType(Type));
	}
	// These kinds are already part of DeviceObjectsCreated, so adding them to it would count them
	// twice.
	Stats.BuffersCreated = VulkanBackend::GetObjectsCreatedCount(VK_OBJECT_TYPE_BUFFER);
	Stats.MemoryAllocations = VulkanBackend::GetObjectsCreatedCount(VK_OBJECT_TYPE_DEVICE_MEMORY);
	Stats.ImagesCreated = VulkanBackend::GetObjectsCreatedCount(VK_OBJECT_TYPE_IMAGE);
	Stats.ImageViewsCreated = VulkanBackend::GetObjectsCreatedCount(VK_OBJECT_TYPE_IMAGE_VIEW);
	Stats.DescriptorSetsAllocated = VulkanBackend::GetObjectsCreatedCount(VK_OBJECT_TYPE_DESCRIPTOR_SET);
	Stats.Submissions = VulkanBackend::GetSubmissionCount();
	return Stats;
}
