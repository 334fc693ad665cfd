#pragma once

// The RHI's objects with the Vulkan objects behind them.
#include "RHIResources.h"
#include "Vulkan/VulkanCommands.h"
#include "Vulkan/VulkanPipelines.h"
#include "Vulkan/VulkanResources.h"

#include <vector>

VkFormat ToVkFormat(EPixelFormat Format, bool bSRGB);

class FVulkanTexture final : public FRHITexture
{
public:
	explicit FVulkanTexture(const FRHITextureCreateDesc& Desc);
	~FVulkanTexture() override;

	VulkanBackend::FImage Image;
};

inline VulkanBackend::FImage& GetImage(FRHITexture* Texture)
{
	return static_cast<FVulkanTexture*>(Texture)->Image;
}

class FVulkanShaderResourceView final : public FRHIShaderResourceView
{
public:
	FVulkanShaderResourceView(FRHITexture* InTexture, const FRHITextureSRVCreateInfo& InInfo);
	~FVulkanShaderResourceView() override;

	VkImageView View = VK_NULL_HANDLE;
};

// A volatile buffer lives for one frame: its bytes stay on the host and go into the batch's
// transient ring at each draw that reads them. Other buffers own their Vulkan buffer.
class FVulkanBuffer final : public FRHIBuffer
{
public:
	FVulkanBuffer(uint32 InSize, EBufferUsageFlags InUsage);
	~FVulkanBuffer() override;

	bool IsVolatile() const { return EnumHasAnyFlags(GetUsage(), EBufferUsageFlags::Volatile); }
	uint8* GetBytes() { return IsVolatile() ? HostBytes.data() : static_cast<uint8*>(Buffer.Mapped); }

	VulkanBackend::FBuffer Buffer;
	std::vector<uint8> HostBytes;
};

class FVulkanGraphicsPipelineState final : public FRHIGraphicsPipelineState
{
public:
	explicit FVulkanGraphicsPipelineState(const FGraphicsPipelineStateInitializer& In);

	const VulkanBackend::FPipeline* Pipeline = nullptr;
	// References so the description's objects outlive the cached state.
	FVertexDeclarationRHIRef VertexDeclaration;
	FVertexShaderRHIRef VertexShader;
	FPixelShaderRHIRef PixelShader;
};

VkSampler GetVkSampler(const FRHISamplerState* State);
void CountShaderResourceView();
