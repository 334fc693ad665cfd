#pragma once

// The RHI's objects with the Vulkan objects behind them.
#include "RHIResources.h"
#include "Vulkan/VulkanCommands.h"
#include "Vulkan/VulkanPipelines.h"
#include "Vulkan/VulkanResources.h"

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

class FVulkanBuffer final : public FRHIBuffer
{
public:
	FVulkanBuffer(uint32 InSize, EBufferUsageFlags InUsage);
	~FVulkanBuffer() override;

	VulkanBackend::FBuffer Buffer;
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
