// Graphics pipelines built from a plain description, one VkPipeline per distinct description.
#pragma once

#include "VulkanCommon.h"

#include <array>
#include <string>
#include <vector>

namespace VulkanBackend
{
inline constexpr uint32_t MaxColorAttachments = 8;

// Each stage's resources live in their own set.
inline constexpr uint32_t VertexSet = 0;
inline constexpr uint32_t PixelSet = 1;
inline constexpr uint32_t SetCount = 2;
// A pipeline layout may hold one push-descriptor set: the pixel set, which changes with
// every draw's textures. The vertex set is written into transient pooled sets.
inline constexpr uint32_t PushDescriptorSet = PixelSet;

struct FDescriptorBinding
{
	uint32_t Binding = 0;
	// UNIFORM_BUFFER, SAMPLED_IMAGE, SAMPLER, STORAGE_IMAGE or STORAGE_BUFFER.
	VkDescriptorType Type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;

	bool operator==(const FDescriptorBinding&) const = default;
};

struct FShaderStageDesc
{
	std::vector<uint32_t> Spirv;
	std::string EntryPoint = "main";
	// The bindings of this stage's set, as the shader's reflection gives them.
	std::vector<FDescriptorBinding> Bindings;

	bool operator==(const FShaderStageDesc&) const = default;
};

struct FVertexBindingDesc
{
	uint32_t Binding = 0;
	uint32_t Stride = 0;
	VkVertexInputRate InputRate = VK_VERTEX_INPUT_RATE_VERTEX;

	bool operator==(const FVertexBindingDesc&) const = default;
};

struct FVertexAttributeDesc
{
	uint32_t Location = 0;
	uint32_t Binding = 0;
	VkFormat Format = VK_FORMAT_R32G32B32A32_SFLOAT;
	uint32_t Offset = 0;

	bool operator==(const FVertexAttributeDesc&) const = default;
};

struct FBlendAttachmentDesc
{
	bool bEnable = false;
	VkBlendOp ColorOp = VK_BLEND_OP_ADD;
	VkBlendFactor SrcColor = VK_BLEND_FACTOR_ONE;
	VkBlendFactor DstColor = VK_BLEND_FACTOR_ZERO;
	VkBlendOp AlphaOp = VK_BLEND_OP_ADD;
	VkBlendFactor SrcAlpha = VK_BLEND_FACTOR_ONE;
	VkBlendFactor DstAlpha = VK_BLEND_FACTOR_ZERO;
	VkColorComponentFlags WriteMask =
		VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;

	bool operator==(const FBlendAttachmentDesc&) const = default;
};

struct FRasterizerDesc
{
	VkPolygonMode FillMode = VK_POLYGON_MODE_FILL;
	VkCullModeFlags CullMode = VK_CULL_MODE_NONE;
	VkFrontFace FrontFace = VK_FRONT_FACE_CLOCKWISE;

	bool operator==(const FRasterizerDesc&) const = default;
};

struct FDepthStencilDesc
{
	bool bDepthTest = false;
	bool bDepthWrite = false;
	VkCompareOp DepthCompare = VK_COMPARE_OP_ALWAYS;

	bool operator==(const FDepthStencilDesc&) const = default;
};

struct FGraphicsPipelineDesc
{
	FShaderStageDesc Vertex;
	FShaderStageDesc Pixel;
	std::vector<FVertexBindingDesc> VertexBindings;
	std::vector<FVertexAttributeDesc> VertexAttributes;
	// Entry i applies to colour attachment i; entries past ColorFormats are ignored.
	std::array<FBlendAttachmentDesc, MaxColorAttachments> Blend;
	FRasterizerDesc Rasterizer;
	FDepthStencilDesc DepthStencil;
	VkPrimitiveTopology Topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
	std::vector<VkFormat> ColorFormats;
	VkFormat DepthFormat = VK_FORMAT_UNDEFINED;
	VkSampleCountFlagBits Samples = VK_SAMPLE_COUNT_1_BIT;

	bool operator==(const FGraphicsPipelineDesc&) const = default;
};

struct FPipeline
{
	VkPipeline Pipeline = VK_NULL_HANDLE;
	VkPipelineLayout Layout = VK_NULL_HANDLE;
	std::array<VkDescriptorSetLayout, SetCount> SetLayouts = {};
	// What each set declares, so that draws can fill what the caller left unbound.
	std::array<std::vector<FDescriptorBinding>, SetCount> SetBindings;
};

// Cached: the reference stays valid until ShutdownDevice. Thread-safe.
const FPipeline& GetGraphicsPipeline(const FGraphicsPipelineDesc& Desc);

// VkPipelines created since start-up (cache misses).
uint32_t GetPipelinesCreatedCount();
} // namespace VulkanBackend
