/*
 * Turns a graphics pipeline initializer into a Vulkan pipeline and reuses it for equal
 * initializers. SetGraphicsPipelineState asks the cache for a state; on a miss, the state's
 * constructor has PipelineDesc translate shaders, vertex layout, blending, rasterizer and target
 * formats, and passes the result to GetGraphicsPipeline. One mutex guards the list of states,
 * which only grows here. The small switch functions map engine enumerations to Vulkan's, with the
 * default branch taking the remaining values.
 */
#include "PipelineStateCache.h"
#include "VulkanRHIResources.h"

#include <mutex>
#include <vector>

namespace
{
using namespace VulkanBackend;

VkFormat VertexFormat(EVertexElementType Type)
{
	switch (Type)
	{
	case VET_Float1: return VK_FORMAT_R32_SFLOAT;
	case VET_Float2: return VK_FORMAT_R32G32_SFLOAT;
	case VET_Float3: return VK_FORMAT_R32G32B32_SFLOAT;
	case VET_Float4: return VK_FORMAT_R32G32B32A32_SFLOAT;
	// Reaches the shader as integers from 0 to 255, whereas VET_UByte4N below is scaled to the
	// range 0 to 1.
	case VET_UByte4: return VK_FORMAT_R8G8B8A8_UINT;
	case VET_UByte4N: return VK_FORMAT_R8G8B8A8_UNORM;
	// The bytes lie in memory as blue, green, red, alpha; this format hands them to the shader in
	// RGBA order.
	case VET_Color: return VK_FORMAT_B8G8R8A8_UNORM;
	case VET_UInt: return VK_FORMAT_R32_UINT;
	default: return VK_FORMAT_UNDEFINED;
	}
}

VkBlendFactor BlendFactor(EBlendFactor Factor)
{
	switch (Factor)
	{
	case BF_Zero: return VK_BLEND_FACTOR_ZERO;
	case BF_One: return VK_BLEND_FACTOR_ONE;
	case BF_SourceColor: return VK_BLEND_FACTOR_SRC_COLOR;
	case BF_InverseSourceColor: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
	case BF_SourceAlpha: return VK_BLEND_FACTOR_SRC_ALPHA;
	case BF_InverseSourceAlpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
	case BF_DestAlpha: return VK_BLEND_FACTOR_DST_ALPHA;
	case BF_InverseDestAlpha: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
	case BF_DestColor: return VK_BLEND_FACTOR_DST_COLOR;
	case BF_InverseDestColor: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
	case BF_ConstantBlendFactor: return VK_BLEND_FACTOR_CONSTANT_COLOR;
	default: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
	}
}

VkBlendOp BlendOp(EBlendOperation Op)
{
	switch (Op)
	{
	case BO_Subtract: return VK_BLEND_OP_SUBTRACT;
	case BO_Min: return VK_BLEND_OP_MIN;
	case BO_Max: return VK_BLEND_OP_MAX;
	case BO_ReverseSubtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
	default: return VK_BLEND_OP_ADD;
	}
}

VkCompareOp CompareOp(ECompareFunction Function)
{
	switch (Function)
	{
	case CF_Less: return VK_COMPARE_OP_LESS;
	case CF_LessEqual: return VK_COMPARE_OP_LESS_OR_EQUAL;
	case CF_Greater: return VK_COMPARE_OP_GREATER;
	case CF_GreaterEqual: return VK_COMPARE_OP_GREATER_OR_EQUAL;
	case CF_Equal: return VK_COMPARE_OP_EQUAL;
	case CF_NotEqual: return VK_COMPARE_OP_NOT_EQUAL;
	case CF_Never: return VK_COMPARE_OP_NEVER;
	default: return VK_COMPARE_OP_ALWAYS;
	}
}

// Copies the shader's code and entry point, then lists one descriptor binding per resource slot;
// loose parameters, when present, come first as a uniform buffer at their own binding.
FShaderStageDesc StageDesc(const FRHIGraphicsShader* Shader)
{
	FShaderStageDesc Stage;
	Stage.Spirv.assign(Shader->GetCode().begin(), Shader->GetCode().end());
	Stage.EntryPoint = Shader->GetEntryPoint().ToUtf8();
	const FRHIShaderBindingLayout& Layout = Shader->GetBindingLayout();
	if (Layout.bHasLooseParameters)
	{
		Stage.Bindings.push_back({Layout.LooseParameterBinding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER});
	}
	for (const FRHIShaderBindingLayout::FResourceSlot& Slot : Layout.Resources)
	{
		using EKind = FRHIShaderBindingLayout::FResourceSlot::EKind;
		// A kind that matches none of the three tests becomes a sampled image, so a new kind needs
		// its own test here.
		const VkDescriptorType Type = Slot.Kind == EKind::Sampler ? VK_DESCRIPTOR_TYPE_SAMPLER
			: Slot.Kind == EKind::StorageTexture ? VK_DESCRIPTOR_TYPE_STORAGE_IMAGE
			: Slot.Kind == EKind::StorageBuffer ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER
			: VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
		Stage.Bindings.push_back({Slot.Binding, Type});
	}
	return Stage;
}

FGraphicsPipelineDesc PipelineDesc(const FGraphicsPipelineStateInitializer& In)
{
	checkf(In.BoundShaderState.VertexShaderRHI && In.BoundShaderState.PixelShaderRHI, TEXT("A graphics pipeline needs a vertex and a pixel shader"));
	FGraphicsPipelineDesc Desc;
	Desc.Vertex = StageDesc(In.BoundShaderState.VertexShaderRHI);
	Desc.Pixel = StageDesc(In.BoundShaderState.PixelShaderRHI);
	if (const FRHIVertexDeclaration* Declaration = In.BoundShaderState.VertexDeclarationRHI)
	{
		for (const FVertexElement& Element : Declaration->Elements)
		{
			// Vulkan wants one binding per stream but one attribute per element: position and
			// colour both in stream 0 give one binding and two attributes. The first element seen
			// fixes the stream's stride and input rate, so the elements of a stream must agree on
			// them.
			const bool bKnownStream = std::any_of(Desc.VertexBindings.begin(), Desc.VertexBindings.end(), [&](const FVertexBindingDesc& B) { return B.Binding == Element.StreamIndex; });
			if (!bKnownStream)
			{
				Desc.VertexBindings.push_back({Element.StreamIndex, Element.Stride, Element.bUseInstanceIndex ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX});
			}
			Desc.VertexAttributes.push_back({Element.AttributeIndex, Element.StreamIndex, VertexFormat(Element.Type), Element.Offset});
		}
	}
	const FBlendStateInitializerRHI Blend = In.BlendState ? In.BlendState->Initializer : FBlendStateInitializerRHI();
	for (int32 i = 0; i < MaxSimultaneousRenderTargets; ++i)
	{
		const FBlendStateInitializerRHI::FRenderTarget& T = Blend.RenderTargets[i];
		FBlendAttachmentDesc& A = Desc.Blend[size_t(i)];
		// Add with factors One and Zero yields source * 1 + destination * 0, which is the source
		// itself, so blending is turned on only when some operation or factor differs.
		A.bEnable = !(T.ColorBlendOp == BO_Add && T.ColorSrcBlend == BF_One && T.ColorDestBlend == BF_Zero && T.AlphaBlendOp == BO_Add && T.AlphaSrcBlend == BF_One && T.AlphaDestBlend == BF_Zero);
		A.ColorOp = BlendOp(T.ColorBlendOp);
		A.SrcColor = BlendFactor(T.ColorSrcBlend);
		A.DstColor = BlendFactor(T.ColorDestBlend);
		A.AlphaOp = BlendOp(T.AlphaBlendOp);
		A.SrcAlpha = BlendFactor(T.AlphaSrcBlend);
		A.DstAlpha = BlendFactor(T.AlphaDestBlend);
		// The cast passes the bits through unchanged, so the engine's colour mask must use
		// Vulkan's bit order for red, green, blue and alpha.
		A.WriteMask = VkColorComponentFlags(T.ColorWriteMask);
	}
	const FRasterizerStateInitializerRHI Raster = In.RasterizerState ? In.RasterizerState->Initializer : FRasterizerStateInitializerRHI();
	Desc.Rasterizer.FillMode = Raster.FillMode == FM_Wireframe ? VK_POLYGON_MODE_LINE : Raster.FillMode == FM_Point ? VK_POLYGON_MODE_POINT : VK_POLYGON_MODE_FILL;
	// Treats clockwise triangles as back faces, so the result depends on the front-face winding
	// the pipeline is built with.
	Desc.Rasterizer.CullMode = Raster.CullMode == CM_CW ? VK_CULL_MODE_BACK_BIT : Raster.CullMode == CM_CCW ? VK_CULL_MODE_FRONT_BIT : VK_CULL_MODE_NONE;
	const FDepthStencilStateInitializerRHI Depth = In.DepthStencilState ? In.DepthStencilState->Initializer : FDepthStencilStateInitializerRHI();
	Desc.DepthStencil.bDepthTest = false;
	Desc.DepthStencil.bDepthWrite = false;
	Desc.DepthStencil.DepthCompare = CompareOp(Depth.DepthTest);
	Desc.Topology = In.PrimitiveType == PT_TriangleStrip ? VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP : In.PrimitiveType == PT_LineList ? VK_PRIMITIVE_TOPOLOGY_LINE_LIST : In.PrimitiveType == PT_PointList ? VK_PRIMITIVE_TOPOLOGY_POINT_LIST : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
	for (uint32 i = 0; i < In.RenderTargetsEnabled; ++i)
	{
		// sRGB is part of the Vulkan format, so the same pixel format with and without
		// TexCreate_SRGB needs two pipelines.
		Desc.ColorFormats.push_back(ToVkFormat(In.RenderTargetFormats[i], EnumHasAnyFlags(In.RenderTargetFlags[i], TexCreate_SRGB)));
	}
	// Vulkan's sample-count bits equal the counts, so 4 becomes VK_SAMPLE_COUNT_4_BIT; zero is
	// taken as one sample.
	Desc.Samples = VkSampleCountFlagBits(In.NumSamples ? In.NumSamples : 1);
	return Desc;
}

// Compares state objects by pointer, so two separately made but equal blend states count as
// different. Of the target flags only sRGB is compared, because PipelineDesc reads no other; a
// field that PipelineDesc starts to read must be compared here too, or a wrong pipeline would be
// reused.
bool SameInitializer(const FGraphicsPipelineStateInitializer& A, const FGraphicsPipelineStateInitializer& B)
{
	if (A.BoundShaderState.VertexDeclarationRHI != B.BoundShaderState.VertexDeclarationRHI || A.BoundShaderState.VertexShaderRHI != B.BoundShaderState.VertexShaderRHI ||
		A.BoundShaderState.PixelShaderRHI != B.BoundShaderState.PixelShaderRHI || A.BlendState != B.BlendState || A.RasterizerState != B.RasterizerState ||
		A.DepthStencilState != B.DepthStencilState || A.PrimitiveType != B.PrimitiveType || A.RenderTargetsEnabled != B.RenderTargetsEnabled || A.NumSamples != B.NumSamples)
	{
		return false;
	}
	for (uint32 i = 0; i < A.RenderTargetsEnabled; ++i)
	{
		if (A.RenderTargetFormats[i] != B.RenderTargetFormats[i] || EnumHasAnyFlags(A.RenderTargetFlags[i], TexCreate_SRGB) != EnumHasAnyFlags(B.RenderTargetFlags[i], TexCreate_SRGB))
		{
			return false;
		}
	}
	return true;
}

struct FPipelineCache
{
	std::mutex Mutex;
	std::vector<TRefCountPtr<FVulkanGraphicsPipelineState>> States;
};

FPipelineCache& Cache()
{
	// Allocated once and never deleted, so no destructor releases the cached pipelines during
	// program exit.
	static FPipelineCache& Instance = *new FPipelineCache;
	return Instance;
}
}

FVulkanGraphicsPipelineState::FVulkanGraphicsPipelineState(const FGraphicsPipelineStateInitializer& In)
	: FRHIGraphicsPipelineState(In), VertexDeclaration(In.BoundShaderState.VertexDeclarationRHI), VertexShader(In.BoundShaderState.VertexShaderRHI), PixelShader(In.BoundShaderState.PixelShaderRHI)
{
	// Keeps only the address, so the pipeline that GetGraphicsPipeline returns must outlive this
	// state.
	Pipeline = &GetGraphicsPipeline(PipelineDesc(In));
}

namespace PipelineStateCache
{
FRHIGraphicsPipelineState* GetAndOrCreateGraphicsPipelineState(FRHICommandList& RHICmdList, const FGraphicsPipelineStateInitializer& Initializer)
{
	FPipelineCache& PipelineCache = Cache();
	// Held through creation as well as search, so two threads that ask for the same new pipeline
	// make only one; other callers wait meanwhile.
	std::lock_guard Lock(PipelineCache.Mutex);
	for (const TRefCountPtr<FVulkanGraphicsPipelineState>& State : PipelineCache.States)
	{
		if (SameInitializer(State->Initializer, Initializer))
		{
			return State.GetReference();
		}
	}
	PipelineCache.States.emplace_back(new FVulkanGraphicsPipelineState(Initializer));
	// The cache keeps its own reference, so the raw pointer stays valid for callers.
	return PipelineCache.States.back().GetReference();
}

int32 GetNumGraphicsPipelineStates()
{
	std::lock_guard Lock(Cache().Mutex);
	return int32(Cache().States.size());
}
}

void SetGraphicsPipelineState(FRHICommandList& RHICmdList, const FGraphicsPipelineStateInitializer& Initializer, uint32 StencilRef, EApplyRendertargetOption ApplyFlags, bool bApplyAdditionalState, EPSOPrecacheResult PSOPrecacheResult)
{
	FRHIGraphicsPipelineState* State = PipelineStateCache::GetAndOrCreateGraphicsPipelineState(RHICmdList, Initializer);
	RHICmdList.SetGraphicsPipelineState(State, Initializer.BoundShaderState, StencilRef, bApplyAdditionalState);
}
