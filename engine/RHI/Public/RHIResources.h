/*
 * Describes the GPU objects of the rendering interface and the plain structs used to create, bind
 * and move data between them. A caller fills an initializer or description, and the matching
 * counted object keeps its own copy for its lifetime; shaders likewise keep their code and binding
 * layout. Pipeline initializers, render passes and transitions then refer to those objects by raw
 * pointer, so the counted references declared at the end must keep them alive. A shader resource
 * view is the exception, since it holds a reference to its texture itself.
 */
#pragma once

#include "PixelFormat.h"
#include "RHIDefinitions.h"

#include <atomic>

// Runtime tag that tells which concrete class stands behind an FRHIResource pointer.
enum ERHIResourceType : uint8
{
	RRT_None,
	RRT_SamplerState,
	RRT_RasterizerState,
	RRT_DepthStencilState,
	RRT_BlendState,
	RRT_VertexDeclaration,
	RRT_VertexShader,
	RRT_PixelShader,
	RRT_GraphicsPipelineState,
	RRT_Buffer,
	RRT_Texture,
	RRT_ShaderResourceView,
};

// Counted GPU objects; the last Release deletes the object, and the backend keeps what the GPU
// still uses alive until that work completes.
class RHI_API FRHIResource : public FRefCountedObject
{
public:
	// Each concrete class passes its own tag here. There is no setter, so the tag holds for the
	// object's whole life.
	explicit FRHIResource(ERHIResourceType InType) : ResourceType(InType) {}

	ERHIResourceType GetType() const { return ResourceType; }

private:
	ERHIResourceType ResourceType;
};

// ---- States ----

struct FSamplerStateInitializerRHI
{
	ESamplerFilter Filter = SF_Point;
	ESamplerAddressMode AddressU = AM_Wrap;
	ESamplerAddressMode AddressV = AM_Wrap;
	ESamplerAddressMode AddressW = AM_Wrap;
	float MipBias = 0;
	int32 MaxAnisotropy = 0;
	uint32 BorderColor = 0;
	ESamplerCompareFunction SamplerComparisonFunction = SCF_Never;
	// Compares member by member, so a field added later takes part without further edits. MipBias
	// compares as a float, so a NaN bias makes an initializer unequal even to itself.
	bool operator==(const FSamplerStateInitializerRHI&) const = default;
};

struct FRasterizerStateInitializerRHI
{
	ERasterizerFillMode FillMode = FM_Solid;
	ERasterizerCullMode CullMode = CM_None;
	bool bAllowMSAA = true;
	bool operator==(const FRasterizerStateInitializerRHI&) const = default;
};

struct FDepthStencilStateInitializerRHI
{
	bool bEnableDepthWrite = true;
	// Passes when the new depth is less than or equal to the stored one, which suits a range where
	// smaller is nearer. Passes that treat larger depth as nearer must set CF_DepthNearOrEqual
	// themselves.
	ECompareFunction DepthTest = CF_LessEqual;
	bool bEnableFrontFaceStencil = false;
	bool operator==(const FDepthStencilStateInitializerRHI&) const = default;
};

struct FBlendStateInitializerRHI
{
	struct FRenderTarget
	{
		// The defaults overwrite the target: a source of 0.25 over a stored 0.8 gives 0.25 * 1 +
		// 0.8 * 0 = 0.25. Ordinary transparency uses BF_SourceAlpha and BF_InverseSourceAlpha
		// instead; with alpha 0.25, a source of 1 over 0.5 gives 0.25 + 0.375 = 0.625.
		EBlendOperation ColorBlendOp = BO_Add;
		EBlendFactor ColorSrcBlend = BF_One;
		EBlendFactor ColorDestBlend = BF_Zero;
		EBlendOperation AlphaBlendOp = BO_Add;
		EBlendFactor AlphaSrcBlend = BF_One;
		EBlendFactor AlphaDestBlend = BF_Zero;
		EColorWriteMask ColorWriteMask = CW_RGBA;
		bool operator==(const FRenderTarget&) const = default;
	};
	FRenderTarget RenderTargets[MaxSimultaneousRenderTargets];
	// Equality looks at all eight RenderTargets entries whatever this flag says, so two
	// initializers that differ only in entry 5 are unequal even when it is false.
	bool bUseIndependentRenderTargetBlendStates = false;
	bool bUseAlphaToCoverage = false;
	bool operator==(const FBlendStateInitializerRHI&) const = default;
};

class FRHISamplerState : public FRHIResource
{
public:
	explicit FRHISamplerState(const FSamplerStateInitializerRHI& In) : FRHIResource(RRT_SamplerState), Initializer(In) {}
	// Const, as in the other state classes: a different setting needs a new object, so code that
	// shares a state never sees it change.
	const FSamplerStateInitializerRHI Initializer;
};

class FRHIRasterizerState : public FRHIResource
{
public:
	explicit FRHIRasterizerState(const FRasterizerStateInitializerRHI& In) : FRHIResource(RRT_RasterizerState), Initializer(In) {}
	const FRasterizerStateInitializerRHI Initializer;
};

class FRHIDepthStencilState : public FRHIResource
{
public:
	explicit FRHIDepthStencilState(const FDepthStencilStateInitializerRHI& In) : FRHIResource(RRT_DepthStencilState), Initializer(In) {}
	const FDepthStencilStateInitializerRHI Initializer;
};

class FRHIBlendState : public FRHIResource
{
public:
	explicit FRHIBlendState(const FBlendStateInitializerRHI& In) : FRHIResource(RRT_BlendState), Initializer(In) {}
	const FBlendStateInitializerRHI Initializer;
};

// ---- Vertex declarations ----

struct FVertexElement
{
	uint8 StreamIndex = 0;
	// Byte position within one vertex of the stream. Eight bits limit it to 255, so an element
	// can't start further into a vertex than that.
	uint8 Offset = 0;
	EVertexElementType Type = VET_None;
	uint8 AttributeIndex = 0;
	// Byte distance from one vertex to the next in the stream, not the size of this element. A
	// Float3 position at offset 0 and a Float2 coordinate at offset 12 in the same stream both
	// carry a stride of 20.
	uint16 Stride = 0;
	// Nonzero makes the element advance per instance instead of per vertex. The constructor takes
	// a bool, so it stores 0 or 1.
	uint16 bUseInstanceIndex = 0;

	FVertexElement() = default;
	FVertexElement(uint8 InStreamIndex, uint8 InOffset, EVertexElementType InType, uint8 InAttributeIndex, uint16 InStride, bool bInUseInstanceIndex = false)
		: StreamIndex(InStreamIndex), Offset(InOffset), Type(InType), AttributeIndex(InAttributeIndex), Stride(InStride), bUseInstanceIndex(bInUseInstanceIndex)
	{
	}
	bool operator==(const FVertexElement&) const = default;
};

using FVertexDeclarationElementList = TArray<FVertexElement>;

class FRHIVertexDeclaration : public FRHIResource
{
public:
	// Copies the list, so the caller's array may be changed or freed afterwards.
	explicit FRHIVertexDeclaration(const FVertexDeclarationElementList& InElements) : FRHIResource(RRT_VertexDeclaration), Elements(InElements) {}
	const FVertexDeclarationElementList Elements;
};

// ---- Shaders ----

// What reflection found in a compiled shader: the loose-parameter block and the resource slots.
struct FRHIShaderBindingLayout
{
	struct FResourceSlot
	{
		// Binding number within the layout's DescriptorSet. Kind must travel with it, because a
		// number alone doesn't say which type of descriptor belongs there.
		uint32 Binding = 0;
		enum class EKind : uint8 { Texture, Sampler, StorageTexture, StorageBuffer } Kind = EKind::Texture;
	};
	uint32 DescriptorSet = 0;
	// Check this before using the two loose-parameter fields below: their default of 0 is also a
	// valid binding number, so it can't serve as a sign that the block is absent.
	bool bHasLooseParameters = false;
	uint32 LooseParameterBinding = 0;
	uint32 LooseParameterSize = 0;
	TArray<FResourceSlot> Resources;
};

class RHI_API FRHIGraphicsShader : public FRHIResource
{
public:
	// Takes its arguments by value and moves them into place, so a caller that passes temporaries
	// or moved arrays avoids copying the code. Nothing here checks that InType and InFrequency
	// agree; the two derived classes keep them paired.
	FRHIGraphicsShader(ERHIResourceType InType, EShaderFrequency InFrequency, TArray<uint32> InCode, FString InEntryPoint, FRHIShaderBindingLayout InLayout, FString InName)
		: FRHIResource(InType), Frequency(InFrequency), Code(std::move(InCode)), EntryPoint(std::move(InEntryPoint)), Layout(std::move(InLayout)), Name(std::move(InName))
	{
	}
	EShaderFrequency GetFrequency() const { return Frequency; }
	// The array holds 32-bit words, so its element count is not a byte size: 100 elements are 400
	// bytes. Multiply by four for an interface that wants bytes.
	const TArray<uint32>& GetCode() const { return Code; }
	const FString& GetEntryPoint() const { return EntryPoint; }
	const FRHIShaderBindingLayout& GetBindingLayout() const { return Layout; }
	const FString& GetShaderName() const { return Name; }

private:
	EShaderFrequency Frequency;
	TArray<uint32> Code;
	FString EntryPoint;
	FRHIShaderBindingLayout Layout;
	FString Name;
};

class FRHIVertexShader : public FRHIGraphicsShader
{
public:
	// Fixes the tag and frequency together, so RRT_VertexShader always goes with SF_Vertex. Code
	// that finds that tag may cast to this class.
	FRHIVertexShader(TArray<uint32> InCode, FString InEntryPoint, FRHIShaderBindingLayout InLayout, FString InName)
		: FRHIGraphicsShader(RRT_VertexShader, SF_Vertex, std::move(InCode), std::move(InEntryPoint), std::move(InLayout), std::move(InName))
	{
	}
};

class FRHIPixelShader : public FRHIGraphicsShader
{
public:
	FRHIPixelShader(TArray<uint32> InCode, FString InEntryPoint, FRHIShaderBindingLayout InLayout, FString InName)
		: FRHIGraphicsShader(RRT_PixelShader, SF_Pixel, std::move(InCode), std::move(InEntryPoint), std::move(InLayout), std::move(InName))
	{
	}
};

// ---- Buffers ----

enum class EBufferUsageFlags : uint32
{
	// Bits 0 to 2 tell how often the contents change, bits 14 and 15 what the buffer is bound as;
	// a value normally combines one of each, such as Static | VertexBuffer.
	None = 0,
	Static = 1 << 0,
	Dynamic = 1 << 1,
	Volatile = 1 << 2,
	VertexBuffer = 1 << 14,
	IndexBuffer = 1 << 15,
};

inline constexpr EBufferUsageFlags operator|(EBufferUsageFlags A, EBufferUsageFlags B) { return EBufferUsageFlags(uint32(A) | uint32(B)); }
inline constexpr bool EnumHasAnyFlags(EBufferUsageFlags Flags, EBufferUsageFlags Contains) { return (uint32(Flags) & uint32(Contains)) != 0; }

class FRHIBuffer : public FRHIResource
{
public:
	// Records only size and usage. The object holds no contents, so they can't be read back
	// through it.
	FRHIBuffer(uint32 InSize, EBufferUsageFlags InUsage) : FRHIResource(RRT_Buffer), Size(InSize), Usage(InUsage) {}
	uint32 GetSize() const { return Size; }
	EBufferUsageFlags GetUsage() const { return Usage; }

private:
	uint32 Size;
	EBufferUsageFlags Usage;
};

struct FRHIResourceCreateInfo
{
	FRHIResourceCreateInfo() = default;
	explicit FRHIResourceCreateInfo(const TCHAR* InDebugName) : DebugName(InDebugName) {}
	// Borrowed, not copied: the string must stay valid for as long as this struct is read.
	const TCHAR* DebugName = TEXT("");
};

// ---- Textures ----

enum class ETextureCreateFlags : uint64
{
	// The shifts use 1ull because the enum is 64 bits wide; a plain int shift would break for bits
	// beyond 31.
	None = 0,
	RenderTargetable = 1ull << 0,
	ResolveTargetable = 1ull << 1,
	DepthStencilTargetable = 1ull << 2,
	ShaderResource = 1ull << 3,
	SRGB = 1ull << 4,
	CPUWritable = 1ull << 5,
	NoTiling = 1ull << 6,
	// Written from the CPU often, e.g. once per frame.
	Dynamic = 1ull << 7,
	UAV = 1ull << 12,
};

inline constexpr ETextureCreateFlags operator|(ETextureCreateFlags A, ETextureCreateFlags B) { return ETextureCreateFlags(uint64(A) | uint64(B)); }
inline constexpr ETextureCreateFlags operator&(ETextureCreateFlags A, ETextureCreateFlags B) { return ETextureCreateFlags(uint64(A) & uint64(B)); }
// Answers whether any of the bits is set, not all of them: a texture with only ShaderResource
// still matches RenderTargetable | ShaderResource. To require both, mask with operator& and
// compare the result with the full set.
inline constexpr bool EnumHasAnyFlags(ETextureCreateFlags Flags, ETextureCreateFlags Contains) { return (uint64(Flags) & uint64(Contains)) != 0; }
// Short names for some of the flags. DepthStencilTargetable and NoTiling have none and must be
// written in full.
#define TexCreate_None ETextureCreateFlags::None
#define TexCreate_RenderTargetable ETextureCreateFlags::RenderTargetable
#define TexCreate_ResolveTargetable ETextureCreateFlags::ResolveTargetable
#define TexCreate_ShaderResource ETextureCreateFlags::ShaderResource
#define TexCreate_SRGB ETextureCreateFlags::SRGB
#define TexCreate_UAV ETextureCreateFlags::UAV
#define TexCreate_CPUWritable ETextureCreateFlags::CPUWritable
#define TexCreate_Dynamic ETextureCreateFlags::Dynamic

enum class ETextureDimension : uint8
{
	Texture2D,
	Texture2DArray,
	Texture3D,
	TextureCube,
};

enum class EClearBinding : uint8
{
	ENoneBound,
	EColorBound,
};

// A texture's fast-clear value: a colour, transparent black by default, or none.
struct FClearValueBinding
{
	EClearBinding ColorBinding = EClearBinding::EColorBound;
	FLinearColor Color = FLinearColor(0, 0, 0, 0);

	constexpr FClearValueBinding() = default;
	// Left implicit so that EClearBinding::ENoneBound can be passed directly where a clear value
	// is expected. Color keeps its transparent-black default and still takes part in equality.
	constexpr FClearValueBinding(EClearBinding NoBinding) : ColorBinding(NoBinding) {}
	explicit constexpr FClearValueBinding(const FLinearColor& InColor) : ColorBinding(EClearBinding::EColorBound), Color(InColor) {}
	static const FClearValueBinding None;
	static const FClearValueBinding Black;
	static const FClearValueBinding Transparent;
	static const FClearValueBinding White;
	bool operator==(const FClearValueBinding&) const = default;
};

// Defined after the struct because a constexpr object of a type can't be initialised while that
// type is incomplete. The inline keyword lets every source file that includes the header share one
// definition. Transparent equals a default-constructed binding; Black differs from it in having
// alpha 1.
inline constexpr FClearValueBinding FClearValueBinding::None(EClearBinding::ENoneBound);
inline constexpr FClearValueBinding FClearValueBinding::Black(FLinearColor(0, 0, 0, 1));
inline constexpr FClearValueBinding FClearValueBinding::Transparent(FLinearColor(0, 0, 0, 0));
inline constexpr FClearValueBinding FClearValueBinding::White(FLinearColor(1, 1, 1, 1));

struct FRHITextureDesc
{
	ETextureDimension Dimension = ETextureDimension::Texture2D;
	ETextureCreateFlags Flags = TexCreate_None;
	FClearValueBinding ClearValue;
	FIntPoint Extent = FIntPoint(1, 1);
	uint16 ArraySize = 1;
	uint8 NumMips = 1;
	uint8 NumSamples = 1;
	EPixelFormat Format = PF_Unknown;
};

struct FRHITextureCreateDesc : FRHITextureDesc
{
	// Sets only name, size and format. The rest keeps its defaults: one mip, one sample, one array
	// layer, no flags and an Unknown initial state, so usage flags must be added before creation.
	static FRHITextureCreateDesc Create2D(const TCHAR* InDebugName, int32 SizeX, int32 SizeY, EPixelFormat InFormat)
	{
		FRHITextureCreateDesc Desc;
		Desc.DebugName = InDebugName;
		Desc.Extent = FIntPoint(SizeX, SizeY);
		Desc.Format = InFormat;
		return Desc;
	}
	static FRHITextureCreateDesc Create2D(const TCHAR* InDebugName, FIntPoint Size, EPixelFormat InFormat)
	{
		return Create2D(InDebugName, Size.X, Size.Y, InFormat);
	}
	// Leaves a 1 by 1 description with PF_Unknown, meant to be completed with SetExtent and
	// SetFormat.
	static FRHITextureCreateDesc Create2D(const TCHAR* InDebugName) { return Create2D(InDebugName, 1, 1, PF_Unknown); }

	// The setters change this object and return it for chaining. When the chain starts from a
	// temporary, as with Create2D, store the result by value; a reference would dangle once the
	// statement ends.
	FRHITextureCreateDesc& SetExtent(int32 X, int32 Y) { Extent = FIntPoint(X, Y); return *this; }
	FRHITextureCreateDesc& SetExtent(FIntPoint InExtent) { Extent = InExtent; return *this; }
	FRHITextureCreateDesc& SetFormat(EPixelFormat InFormat) { Format = InFormat; return *this; }
	// Replaces the whole set, while AddFlags keeps what is there. SetFlags(ShaderResource)
	// followed by AddFlags(SRGB) gives 8 | 16 = 24; a second SetFlags(SRGB) would leave just 16.
	FRHITextureCreateDesc& SetFlags(ETextureCreateFlags InFlags) { Flags = InFlags; return *this; }
	FRHITextureCreateDesc& AddFlags(ETextureCreateFlags InFlags) { Flags = Flags | InFlags; return *this; }
	FRHITextureCreateDesc& SetClearValue(FClearValueBinding InClearValue) { ClearValue = InClearValue; return *this; }
	FRHITextureCreateDesc& SetNumMips(uint8 InNumMips) { NumMips = InNumMips; return *this; }
	FRHITextureCreateDesc& SetNumSamples(uint8 InNumSamples) { NumSamples = InNumSamples; return *this; }
	FRHITextureCreateDesc& SetInitialState(ERHIAccess InState) { InitialState = InState; return *this; }
	FRHITextureCreateDesc& SetDebugName(const TCHAR* InName) { DebugName = InName; return *this; }

	// A borrowed pointer, so the string must live until the texture is constructed; FRHITexture
	// then keeps its own copy.
	const TCHAR* DebugName = TEXT("");
	ERHIAccess InitialState = ERHIAccess::Unknown;
};

class RHI_API FRHITexture : public FRHIResource
{
public:
	// Copying into Desc keeps just the FRHITextureDesc part, so InitialState can't be asked of the
	// texture later; whoever creates it must read that from InDesc. A null debug name becomes an
	// empty one.
	FRHITexture(const FRHITextureCreateDesc& InDesc) : FRHIResource(RRT_Texture), Desc(InDesc), Name(InDesc.DebugName ? InDesc.DebugName : TEXT("")) {}

	const FRHITextureDesc& GetDesc() const { return Desc; }
	uint32 GetSizeX() const { return uint32(Desc.Extent.X); }
	uint32 GetSizeY() const { return uint32(Desc.Extent.Y); }
	FIntPoint GetSizeXY() const { return Desc.Extent; }
	EPixelFormat GetFormat() const { return Desc.Format; }
	uint32 GetNumMips() const { return Desc.NumMips; }
	uint32 GetNumSamples() const { return Desc.NumSamples; }
	ETextureCreateFlags GetFlags() const { return Desc.Flags; }
	const FClearValueBinding& GetClearBinding() const { return Desc.ClearValue; }
	const FString& GetName() const { return Name; }
	// Returns the same object whatever its Dimension is, since FRHITexture2D is only another name
	// for this class. Use GetDesc to learn whether the texture really is two-dimensional.
	FRHITexture* GetTexture2D() { return this; }

private:
	FRHITextureDesc Desc;
	FString Name;
};

struct FRHITextureSRVCreateInfo
{
	FRHITextureSRVCreateInfo() = default;
	// The second argument is a count, not a last index: (2) selects mip 2 alone, and (2, 3)
	// selects mips 2, 3 and 4.
	explicit FRHITextureSRVCreateInfo(uint8 InMipLevel, uint8 InNumMipLevels = 1, EPixelFormat InFormat = PF_Unknown)
		: Format(InFormat), MipLevel(InMipLevel), NumMipLevels(InNumMipLevels)
	{
	}
	EPixelFormat Format = PF_Unknown;
	uint8 MipLevel = 0;
	uint8 NumMipLevels = 1;
};

class FRHIShaderResourceView : public FRHIResource
{
public:
	FRHIShaderResourceView(FRHITexture* InTexture, const FRHITextureSRVCreateInfo& InInfo) : FRHIResource(RRT_ShaderResourceView), Texture(InTexture), CreateInfo(InInfo) {}
	// Hands out a raw pointer without adding a reference. It's sure to be valid only while this
	// view lives, so keep a counted reference to use the texture longer.
	FRHITexture* GetTexture() const { return Texture.GetReference(); }
	const FRHITextureSRVCreateInfo& GetCreateInfo() const { return CreateInfo; }

private:
	// Counted, so the texture can't be deleted while a view of it exists, even after its creator
	// has let go.
	TRefCountPtr<FRHITexture> Texture;
	FRHITextureSRVCreateInfo CreateInfo;
};

// ---- Pipeline state ----

struct FBoundShaderStateInput
{
	// Raw pointers that own nothing. The caller keeps the declaration and shaders alive for as
	// long as this struct is used.
	FRHIVertexDeclaration* VertexDeclarationRHI = nullptr;
	FRHIVertexShader* VertexShaderRHI = nullptr;
	FRHIPixelShader* PixelShaderRHI = nullptr;
};

class FGraphicsPipelineStateInitializer
{
public:
	FBoundShaderStateInput BoundShaderState;
	FRHIBlendState* BlendState = nullptr;
	FRHIRasterizerState* RasterizerState = nullptr;
	FRHIDepthStencilState* DepthStencilState = nullptr;
	EPrimitiveType PrimitiveType = PT_TriangleList;
	// How many leading entries of the two arrays below are in use. It's a count, not a bit mask: 2
	// means entries 0 and 1. ApplyCachedRenderTargets fills it together with the formats and
	// NumSamples, which have to match the render pass the pipeline draws in.
	uint32 RenderTargetsEnabled = 0;
	EPixelFormat RenderTargetFormats[MaxSimultaneousRenderTargets] = {};
	ETextureCreateFlags RenderTargetFlags[MaxSimultaneousRenderTargets] = {};
	uint16 NumSamples = 1;
};

class FRHIGraphicsPipelineState : public FRHIResource
{
public:
	// Copies the initializer, pointers included, without taking references. The shaders and state
	// objects it names need another owner for as long as they are read through this object.
	explicit FRHIGraphicsPipelineState(const FGraphicsPipelineStateInitializer& In) : FRHIResource(RRT_GraphicsPipelineState), Initializer(In) {}
	const FGraphicsPipelineStateInitializer Initializer;
};

// ---- Passes, transitions, copies ----

struct FRHIRenderPassInfo
{
	struct FColorEntry
	{
		FRHITexture* RenderTarget = nullptr;
		FRHITexture* ResolveTarget = nullptr;
		int32 ArraySlice = -1;
		uint8 MipIndex = 0;
		// By default the old contents aren't loaded and the results aren't kept, so a pass whose
		// output matters has to ask for a storing action.
		ERenderTargetActions Action = ERenderTargetActions::DontLoad_DontStore;
	};
	FColorEntry ColorRenderTargets[MaxSimultaneousRenderTargets];

	struct FDepthStencilEntry
	{
		FRHITexture* DepthStencilTarget = nullptr;
		FRHITexture* ResolveTarget = nullptr;
	} DepthStencilRenderTarget;

	FRHIRenderPassInfo() = default;
	// Fills entry 0 only. GetNumColorRenderTargets then gives 1, or 0 when ColorRT is null.
	FRHIRenderPassInfo(FRHITexture* ColorRT, ERenderTargetActions ColorAction, FRHITexture* ResolveRT = nullptr, uint8 InMipIndex = 0, int32 InArraySlice = -1)
	{
		ColorRenderTargets[0].RenderTarget = ColorRT;
		ColorRenderTargets[0].ResolveTarget = ResolveRT;
		ColorRenderTargets[0].ArraySlice = InArraySlice;
		ColorRenderTargets[0].MipIndex = InMipIndex;
		ColorRenderTargets[0].Action = ColorAction;
	}
	// Gives each target the same action and leaves mip, slice and resolve target at their
	// defaults; passes that need them per target set the entries directly. NumColorRTs may be at
	// most MaxSimultaneousRenderTargets.
	FRHIRenderPassInfo(int32 NumColorRTs, FRHITexture* ColorRTs[], ERenderTargetActions ColorAction)
	{
		for (int32 i = 0; i < NumColorRTs; ++i)
		{
			ColorRenderTargets[i].RenderTarget = ColorRTs[i];
			ColorRenderTargets[i].Action = ColorAction;
		}
	}
	int32 GetNumColorRenderTargets() const
	{
		int32 Count = 0;
		// Stops at the first null target, so entries must be filled from 0 without gaps: with
		// targets at 0, 1 and 3 the count is 2 and the last one is not counted.
		while (Count < MaxSimultaneousRenderTargets && ColorRenderTargets[Count].RenderTarget)
		{
			++Count;
		}
		return Count;
	}
};

enum class EResourceTransitionFlags : uint8
{
	None = 0,
};

struct FRHITransitionInfo
{
	// The largest uint32, used as a marker because 0 is a real mip, slice and plane index.
	static constexpr uint32 kAllSubresources = ~0u;

	FRHITexture* Texture = nullptr;
	ERHIAccess AccessBefore = ERHIAccess::Unknown;
	ERHIAccess AccessAfter = ERHIAccess::Unknown;
	EResourceTransitionFlags Flags = EResourceTransitionFlags::None;
	uint32 MipIndex = kAllSubresources;
	uint32 ArraySlice = kAllSubresources;
	uint32 PlaneSlice = kAllSubresources;

	FRHITransitionInfo() = default;
	// Leaves the three subresource fields at kAllSubresources, so the transition covers the whole
	// texture. To narrow it, set MipIndex, ArraySlice or PlaneSlice afterwards.
	FRHITransitionInfo(FRHITexture* InTexture, ERHIAccess InBefore, ERHIAccess InAfter, EResourceTransitionFlags InFlags = EResourceTransitionFlags::None)
		: Texture(InTexture), AccessBefore(InBefore), AccessAfter(InAfter), Flags(InFlags)
	{
	}
	// True only when none of the three is narrowed; setting MipIndex to 0 alone already makes it
	// false.
	bool IsAllSubresources() const { return MipIndex == kAllSubresources && ArraySlice == kAllSubresources && PlaneSlice == kAllSubresources; }
};

struct FRHICopyTextureInfo
{
	// Zero size: the whole source mip.
	FIntPoint Size = FIntPoint(0, 0);
	FIntPoint SourcePosition = FIntPoint(0, 0);
	FIntPoint DestPosition = FIntPoint(0, 0);
	uint32 SourceSliceIndex = 0;
	uint32 DestSliceIndex = 0;
	uint32 NumSlices = 1;
	// Source and destination have their own mip index, so mip 2 of one texture can be copied into
	// mip 0 of another.
	uint32 SourceMipIndex = 0;
	uint32 DestMipIndex = 0;
	uint32 NumMips = 1;
};

struct FUpdateTextureRegion2D
{
	// Dest values are texel positions in the texture mip, Src values positions in the caller's
	// data, so a sub-rectangle of a larger image can be uploaded. A default region has zero width
	// and height and covers nothing.
	uint32 DestX = 0;
	uint32 DestY = 0;
	int32 SrcX = 0;
	int32 SrcY = 0;
	uint32 Width = 0;
	uint32 Height = 0;

	FUpdateTextureRegion2D() = default;
	FUpdateTextureRegion2D(uint32 InDestX, uint32 InDestY, int32 InSrcX, int32 InSrcY, uint32 InWidth, uint32 InHeight)
		: DestX(InDestX), DestY(InDestY), SrcX(InSrcX), SrcY(InSrcY), Width(InWidth), Height(InHeight)
	{
	}
};

enum ERangeCompressionMode : uint8
{
	RCM_UNorm,
	RCM_MinMax,
};

struct FReadSurfaceDataFlags
{
	FReadSurfaceDataFlags() = default;
	// Explicit, so a bare compression mode doesn't silently turn into a full set of flags. Mip
	// level and gamma conversion keep their defaults, 0 and off, until SetMip and SetLinearToGamma
	// change them.
	explicit FReadSurfaceDataFlags(ERangeCompressionMode InCompressionMode, ECubeFace InCubeFace = CubeFace_PosX) : CompressionMode(InCompressionMode), CubeFace(InCubeFace) {}
	bool GetLinearToGamma() const { return bLinearToGamma; }
	void SetLinearToGamma(bool bValue) { bLinearToGamma = bValue; }
	void SetMip(uint8 InMip) { MipLevel = InMip; }
	uint8 GetMip() const { return MipLevel; }

	ERangeCompressionMode CompressionMode = RCM_UNorm;
	ECubeFace CubeFace = CubeFace_PosX;
	bool bLinearToGamma = false;
	uint8 MipLevel = 0;
};

using FTextureRHIRef = TRefCountPtr<FRHITexture>;
using FTexture2DRHIRef = TRefCountPtr<FRHITexture>;
using FBufferRHIRef = TRefCountPtr<FRHIBuffer>;
using FShaderResourceViewRHIRef = TRefCountPtr<FRHIShaderResourceView>;
using FSamplerStateRHIRef = TRefCountPtr<FRHISamplerState>;
using FRasterizerStateRHIRef = TRefCountPtr<FRHIRasterizerState>;
using FDepthStencilStateRHIRef = TRefCountPtr<FRHIDepthStencilState>;
using FBlendStateRHIRef = TRefCountPtr<FRHIBlendState>;
using FVertexDeclarationRHIRef = TRefCountPtr<FRHIVertexDeclaration>;
using FVertexShaderRHIRef = TRefCountPtr<FRHIVertexShader>;
using FPixelShaderRHIRef = TRefCountPtr<FRHIPixelShader>;
using FGraphicsPipelineStateRHIRef = TRefCountPtr<FRHIGraphicsPipelineState>;
using FRHITexture2D = FRHITexture;
