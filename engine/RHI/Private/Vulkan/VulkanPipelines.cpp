/*
 * Builds graphics pipelines for dynamic rendering from plain descriptions and keeps one per
 * distinct description in a process-wide map. A request looks its description up under one mutex;
 * on a miss the set layouts, pipeline layout, shader modules and pipeline are created in that
 * order with the lock still held, and the map takes ownership. The hash reads the same fields that
 * the descriptions' equality compares. FPipeline has no destructor of its own, so the Vulkan
 * handles are destroyed explicitly at shutdown, while the device still exists.
 */
#include "VulkanPipelines.h"

#include "VulkanDevice.h"
#include "VulkanInternal.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace VulkanBackend
{
namespace
{
void HashStage(uint64_t& Hash, const FShaderStageDesc& Stage)
{
	// HashBytes is given a length in bytes, so the word count is scaled: 300 words are 1200 bytes.
	HashCombine(Hash, HashBytes(Stage.Spirv.data(), Stage.Spirv.size() * sizeof(uint32_t)));
	HashCombine(Hash, HashBytes(Stage.EntryPoint.data(), Stage.EntryPoint.size()));
	for (const FDescriptorBinding& Binding : Stage.Bindings)
	{
		HashCombine(Hash, Binding.Binding);
		HashCombine(Hash, Binding.Type);
	}
}

// Equal descriptions must hash alike, so this may read only what operator== compares. A field left
// out would merely cost collisions. Blend is hashed and compared whole: two descriptions that
// differ only in an entry past ColorFormats get a pipeline each.
struct FPipelineDescHash
{
	size_t operator()(const FGraphicsPipelineDesc& D) const
	{
		uint64_t Hash = 0;
		HashStage(Hash, D.Vertex);
		HashStage(Hash, D.Pixel);
		for (const FVertexBindingDesc& B : D.VertexBindings)
		{
			for (uint64_t Field : {uint64_t(B.Binding), uint64_t(B.Stride), uint64_t(B.InputRate)})
			{
				HashCombine(Hash, Field);
			}
		}
		for (const FVertexAttributeDesc& A : D.VertexAttributes)
		{
			for (uint64_t Field : {uint64_t(A.Location), uint64_t(A.Binding), uint64_t(A.Format), uint64_t(A.Offset)})
			{
				HashCombine(Hash, Field);
			}
		}
		for (const FBlendAttachmentDesc& B : D.Blend)
		{
			// Field by field rather than as raw bytes: the padding after bEnable has no defined
			// value and could give equal entries different hashes.
			for (uint64_t Field : {uint64_t(B.bEnable), uint64_t(B.ColorOp), uint64_t(B.SrcColor), uint64_t(B.DstColor),
					 uint64_t(B.AlphaOp), uint64_t(B.SrcAlpha), uint64_t(B.DstAlpha), uint64_t(B.WriteMask)})
			{
				HashCombine(Hash, Field);
			}
		}
		for (uint64_t Field : {uint64_t(D.Rasterizer.FillMode), uint64_t(D.Rasterizer.CullMode),
				 uint64_t(D.Rasterizer.FrontFace), uint64_t(D.DepthStencil.bDepthTest), uint64_t(D.DepthStencil.bDepthWrite),
				 uint64_t(D.DepthStencil.DepthCompare), uint64_t(D.Topology), uint64_t(D.DepthFormat), uint64_t(D.Samples)})
		{
			HashCombine(Hash, Field);
		}
		for (VkFormat Format : D.ColorFormats)
		{
			HashCombine(Hash, Format);
		}
		return size_t(Hash);
	}
};

// Guards GPipelines. It is held while a pipeline is built too, so two threads with the same new
// description cannot both build it, but a miss also holds up requests for pipelines already
// cached.
std::mutex GPipelineMutex;
// Each pipeline has its own heap object, so the references handed out survive a rehash when later
// descriptions are added.
std::unordered_map<FGraphicsPipelineDesc, std::unique_ptr<FPipeline>, FPipelineDescHash> GPipelines;
std::atomic<uint32_t> GPipelinesCreated{0};

// An empty Bindings still gives a layout, with no bindings in it, so every pipeline has both of
// its sets. Descriptor sets cannot be allocated from a layout made with bPush; its descriptors are
// pushed into the command buffer instead.
VkDescriptorSetLayout CreateSetLayout(const std::vector<FDescriptorBinding>& Bindings, VkShaderStageFlags Stage, bool bPush)
{
	FDevice& D = GetDevice();
	std::vector<VkDescriptorSetLayoutBinding> VkBindings;
	for (const FDescriptorBinding& Binding : Bindings)
	{
		switch (Binding.Type)
		{
		case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
		case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE:
		case VK_DESCRIPTOR_TYPE_SAMPLER:
		case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
		case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
			break;
		default:
			Fatal("VulkanBackend: descriptor type %d at binding %u is not supported", int(Binding.Type), Binding.Binding);
		}
		// One descriptor a binding, visible to this stage alone; arrays of descriptors cannot be
		// expressed.
		VkBindings.push_back({Binding.Binding, Binding.Type, 1, Stage, nullptr});
	}
	VkDescriptorSetLayoutCreateInfo Info = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
	Info.flags = bPush ? VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR : 0;
	Info.bindingCount = uint32_t(VkBindings.size());
	Info.pBindings = VkBindings.data();
	VkDescriptorSetLayout Layout;
	VK_CHECK(vkCreateDescriptorSetLayout(D.Device, &Info, nullptr, &Layout));
	CountObjectCreated(VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT);
	return Layout;
}

// The caller owns the module and must destroy it once the pipeline is made.
VkShaderModule CreateShaderModule(const std::vector<uint32_t>& Spirv)
{
	if (Spirv.empty())
	{
		Fatal("VulkanBackend: pipeline stage without SPIR-V");
	}
	VkShaderModuleCreateInfo Info = {VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
	Info.codeSize = Spirv.size() * sizeof(uint32_t);
	Info.pCode = Spirv.data();
	VkShaderModule Module;
	VK_CHECK(vkCreateShaderModule(GetDevice().Device, &Info, nullptr, &Module));
	CountObjectCreated(VK_OBJECT_TYPE_SHADER_MODULE);
	return Module;
}

// Runs with GPipelineMutex held, called by GetGraphicsPipeline on a miss. The create infos below
// point at one another and into Desc, so all of them must stay alive up to
// vkCreateGraphicsPipelines.
std::unique_ptr<FPipeline> CreateGraphicsPipeline(const FGraphicsPipelineDesc& Desc)
{
	FDevice& D = GetDevice();
	// Desc.Blend and the local Blend array hold MaxColorAttachments entries; a ninth format would
	// index past both.
	if (Desc.ColorFormats.size() > MaxColorAttachments)
	{
		Fatal("VulkanBackend: %zu colour attachments, at most %u", Desc.ColorFormats.size(), MaxColorAttachments);
	}
	auto Pipeline = std::make_unique<FPipeline>();
	Pipeline->SetBindings = {Desc.Vertex.Bindings, Desc.Pixel.Bindings};
	// Only the set numbered PushDescriptorSet may get the push flag. As that is the pixel set, the
	// vertex layout is an ordinary one on every device, and without bPushDescriptors both are.
	Pipeline->SetLayouts[VertexSet] = CreateSetLayout(Desc.Vertex.Bindings, VK_SHADER_STAGE_VERTEX_BIT,
		D.bPushDescriptors && PushDescriptorSet == VertexSet);
	Pipeline->SetLayouts[PixelSet] = CreateSetLayout(Desc.Pixel.Bindings, VK_SHADER_STAGE_FRAGMENT_BIT,
		D.bPushDescriptors && PushDescriptorSet == PixelSet);

	VkPipelineLayoutCreateInfo LayoutInfo = {VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
	// The position in SetLayouts is the set number the shaders see: vertex resources in set 0,
	// pixel resources in set 1.
	LayoutInfo.setLayoutCount = SetCount;
	LayoutInfo.pSetLayouts = Pipeline->SetLayouts.data();
	VK_CHECK(vkCreatePipelineLayout(D.Device, &LayoutInfo, nullptr, &Pipeline->Layout));
	CountObjectCreated(VK_OBJECT_TYPE_PIPELINE_LAYOUT);

	const VkShaderModule VertexModule = CreateShaderModule(Desc.Vertex.Spirv);
	const VkShaderModule PixelModule = CreateShaderModule(Desc.Pixel.Spirv);
	VkPipelineShaderStageCreateInfo Stages[2] = {};
	Stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_VERTEX_BIT,
		VertexModule, Desc.Vertex.EntryPoint.c_str(), nullptr};
	Stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_FRAGMENT_BIT,
		PixelModule, Desc.Pixel.EntryPoint.c_str(), nullptr};

	// With no vertex bindings or attributes both counts are 0, which suits a vertex shader that
	// makes its positions from the vertex index.
	std::vector<VkVertexInputBindingDescription> Bindings;
	for (const FVertexBindingDesc& B : Desc.VertexBindings)
	{
		Bindings.push_back({B.Binding, B.Stride, B.InputRate});
	}
	std::vector<VkVertexInputAttributeDescription> Attributes;
	for (const FVertexAttributeDesc& A : Desc.VertexAttributes)
	{
		Attributes.push_back({A.Location, A.Binding, A.Format, A.Offset});
	}
	VkPipelineVertexInputStateCreateInfo VertexInput = {VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
	VertexInput.vertexBindingDescriptionCount = uint32_t(Bindings.size());
	VertexInput.pVertexBindingDescriptions = Bindings.data();
	VertexInput.vertexAttributeDescriptionCount = uint32_t(Attributes.size());
	VertexInput.pVertexAttributeDescriptions = Attributes.data();

	VkPipelineInputAssemblyStateCreateInfo InputAssembly = {VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
	InputAssembly.topology = Desc.Topology;

	// Only the counts are fixed here; the rectangles are dynamic state, so their pointers stay
	// null.
	VkPipelineViewportStateCreateInfo Viewport = {VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
	Viewport.viewportCount = 1;
	Viewport.scissorCount = 1;

	VkPipelineRasterizationStateCreateInfo Raster = {VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
	Raster.polygonMode = Desc.Rasterizer.FillMode;
	Raster.cullMode = Desc.Rasterizer.CullMode;
	Raster.frontFace = Desc.Rasterizer.FrontFace;
	// Must be set: without the wideLines feature Vulkan accepts no width but 1.0, and the zeroed
	// struct would hold 0.
	Raster.lineWidth = 1.0f;

	VkPipelineMultisampleStateCreateInfo Multisample = {VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
	Multisample.rasterizationSamples = Desc.Samples;

	VkPipelineDepthStencilStateCreateInfo DepthStencil = {VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
	// Stencil test and depth bounds test stay off, as the struct is zeroed.
	DepthStencil.depthTestEnable = Desc.DepthStencil.bDepthTest;
	DepthStencil.depthWriteEnable = Desc.DepthStencil.bDepthWrite;
	DepthStencil.depthCompareOp = Desc.DepthStencil.DepthCompare;

	VkPipelineColorBlendAttachmentState Blend[MaxColorAttachments] = {};
	for (size_t Index = 0; Index < Desc.ColorFormats.size(); ++Index)
	{
		const FBlendAttachmentDesc& B = Desc.Blend[Index];
		// Vulkan's struct takes both factors before the operation, while FBlendAttachmentDesc
		// declares the operation first, so the order here matters.
		Blend[Index] = {B.bEnable, B.SrcColor, B.DstColor, B.ColorOp, B.SrcAlpha, B.DstAlpha, B.AlphaOp, B.WriteMask};
	}
	VkPipelineColorBlendStateCreateInfo ColorBlend = {VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
	ColorBlend.attachmentCount = uint32_t(Desc.ColorFormats.size());
	ColorBlend.pAttachments = Blend;

	// A command buffer must set both the viewport and the scissor before it draws with the
	// pipeline.
	const VkDynamicState DynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
	VkPipelineDynamicStateCreateInfo Dynamic = {VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
	Dynamic.dynamicStateCount = 2;
	Dynamic.pDynamicStates = DynamicStates;

	// Takes the place of a render pass, which stays null in Info. The pipeline fits only rendering
	// begun with the same attachment formats. No colour formats gives a depth-only pipeline, and
	// VK_FORMAT_UNDEFINED as DepthFormat means no depth attachment.
	VkPipelineRenderingCreateInfo Rendering = {VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
	Rendering.colorAttachmentCount = uint32_t(Desc.ColorFormats.size());
	Rendering.pColorAttachmentFormats = Desc.ColorFormats.data();
	Rendering.depthAttachmentFormat = Desc.DepthFormat;

	VkGraphicsPipelineCreateInfo Info = {VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
	Info.pNext = &Rendering;
	Info.stageCount = 2;
	Info.pStages = Stages;
	Info.pVertexInputState = &VertexInput;
	Info.pInputAssemblyState = &InputAssembly;
	Info.pViewportState = &Viewport;
	Info.pRasterizationState = &Raster;
	Info.pMultisampleState = &Multisample;
	Info.pDepthStencilState = &DepthStencil;
	Info.pColorBlendState = &ColorBlend;
	Info.pDynamicState = &Dynamic;
	Info.layout = Pipeline->Layout;
	VK_CHECK(vkCreateGraphicsPipelines(D.Device, VK_NULL_HANDLE, 1, &Info, nullptr, &Pipeline->Pipeline));
	CountObjectCreated(VK_OBJECT_TYPE_PIPELINE);

	// A pipeline keeps what it needs of its modules.
	vkDestroyShaderModule(D.Device, VertexModule, nullptr);
	vkDestroyShaderModule(D.Device, PixelModule, nullptr);
	// Relaxed is enough: the number is only a count, and no other data is published through it.
	GPipelinesCreated.fetch_add(1, std::memory_order_relaxed);
	return Pipeline;
}
} // namespace

const FPipeline& GetGraphicsPipeline(const FGraphicsPipelineDesc& Desc)
{
	std::lock_guard Lock(GPipelineMutex);
	// Inserts an empty slot, with a copy of Desc as its key, where the description is new. The
	// null pointer then marks the miss; a later equal description finds the slot filled and gets
	// the same object.
	auto& Slot = GPipelines[Desc];
	if (!Slot)
	{
		Slot = CreateGraphicsPipeline(Desc);
	}
	return *Slot;
}

// Takes no lock, so it does not wait for a pipeline being built and does not count that one yet.
uint32_t GetPipelinesCreatedCount()
{
	return GPipelinesCreated.load(std::memory_order_relaxed);
}

// Destroys the handles at once rather than deferring them, so the device must be idle. References
// from GetGraphicsPipeline dangle afterwards. The creation count is kept.
void ShutdownPipelines()
{
	std::lock_guard Lock(GPipelineMutex);
	VkDevice Device = GetDevice().Device;
	for (auto& [Desc, Pipeline] : GPipelines)
	{
		vkDestroyPipeline(Device, Pipeline->Pipeline, nullptr);
		vkDestroyPipelineLayout(Device, Pipeline->Layout, nullptr);
		for (VkDescriptorSetLayout SetLayout : Pipeline->SetLayouts)
		{
			vkDestroyDescriptorSetLayout(Device, SetLayout, nullptr);
		}
	}
	GPipelines.clear();
}
} // namespace VulkanBackend
