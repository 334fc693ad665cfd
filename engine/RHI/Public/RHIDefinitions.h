/*
 * Defines the shared vocabulary of the rendering interface: the enums, flag masks and limits that
 * resource descriptions and command lists exchange. Each enum has a fixed underlying type, so its
 * size inside the initializer structs doesn't depend on the compiler. ERHIAccess is a bit set
 * whose masks sort resource states by how they read and write, while ERenderTargetActions packs a
 * load and a store action into one byte that GetLoadAction and GetStoreAction take apart again.
 */
#pragma once

#include "CoreMinimal.h"

#ifndef RHI_API
#define RHI_API DLLEXPORT
#endif

enum EShaderFrequency : uint8
{
	SF_Vertex = 0,
	SF_Mesh = 1,
	SF_Amplification = 2,
	SF_Pixel = 3,
	SF_Geometry = 4,
	SF_Compute = 5,
	SF_NumFrequencies = 6,
};

enum EShaderPlatform : uint16
{
	SP_PCD3D_SM5 = 0,
	SP_VULKAN_PCES3_1 = 1,
	SP_VULKAN_SM5 = 2,
	SP_VULKAN_SM6 = 3,
	SP_NumPlatforms = 4,
};

namespace ERHIFeatureLevel
{
// The removed levels keep their slots, so ES3_1 is 1, SM5 is 3 and SM6 is 4; deleting a
// placeholder would renumber everything after it.
enum Type : int32
{
	ES2_REMOVED,
	ES3_1,
	SM4_REMOVED,
	SM5,
	SM6,
	Num
};
}

enum EPrimitiveType : uint8
{
	PT_TriangleList,
	PT_TriangleStrip,
	PT_LineList,
	PT_PointList,
	PT_Num
};

// Resource states, as bits; the masks group the read-only and writable states.
enum class ERHIAccess : uint32
{
	Unknown = 0,
	CPURead = 1 << 0,
	Present = 1 << 1,
	IndirectArgs = 1 << 2,
	VertexOrIndexBuffer = 1 << 3,
	SRVCompute = 1 << 4,
	SRVGraphics = 1 << 5,
	CopySrc = 1 << 6,
	ResolveSrc = 1 << 7,
	DSVRead = 1 << 8,
	UAVCompute = 1 << 9,
	UAVGraphics = 1 << 10,
	RTV = 1 << 11,
	CopyDest = 1 << 12,
	ResolveDst = 1 << 13,
	DSVWrite = 1 << 14,
	BVHRead = 1 << 15,
	BVHWrite = 1 << 16,
	Discard = 1 << 17,
	ShadingRateSource = 1 << 18,

	// These masks are for testing a state, not for naming one. The UAV bits count as both readable
	// and writable, BVHWrite is in WritableMask but not in WriteOnlyMask, and Discard belongs to
	// none of the masks.
	SRVMask = SRVCompute | SRVGraphics,
	UAVMask = UAVCompute | UAVGraphics,
	ReadOnlyExclusiveMask = CPURead | Present | IndirectArgs | VertexOrIndexBuffer | SRVGraphics | SRVCompute | CopySrc | ResolveSrc | BVHRead | ShadingRateSource,
	ReadOnlyMask = ReadOnlyExclusiveMask | DSVRead,
	ReadableMask = ReadOnlyMask | UAVMask,
	WriteOnlyExclusiveMask = RTV | CopyDest | ResolveDst,
	WriteOnlyMask = WriteOnlyExclusiveMask | DSVWrite,
	WritableMask = WriteOnlyMask | UAVMask | BVHWrite,
};

inline constexpr ERHIAccess operator|(ERHIAccess A, ERHIAccess B) { return ERHIAccess(uint32(A) | uint32(B)); }
inline constexpr ERHIAccess operator&(ERHIAccess A, ERHIAccess B) { return ERHIAccess(uint32(A) & uint32(B)); }
// True when at least one bit is shared, so SRVGraphics matches SRVMask. Unknown is zero and
// therefore matches nothing, not even itself.
inline constexpr bool EnumHasAnyFlags(ERHIAccess Flags, ERHIAccess Contains) { return (uint32(Flags) & uint32(Contains)) != 0; }

RHI_API const TCHAR* GetRHIAccessName(ERHIAccess Access);

enum class ERenderTargetLoadAction : uint8
{
	ENoAction,
	ELoad,
	EClear,
};

enum class ERenderTargetStoreAction : uint8
{
	ENoAction,
	EStore,
	EMultisampleResolve,
};

// The load action sits above two bits of store action: Clear_Store is (2 << 2) | 1 = 9, and
// Load_Resolve is (1 << 2) | 2 = 6. A store action above 3 would spill into the load bits.
#define RTACTION_MAKE_MASK(Load, Store) (((uint8)ERenderTargetLoadAction::Load << 2) | (uint8)ERenderTargetStoreAction::Store)

enum class ERenderTargetActions : uint8
{
	DontLoad_DontStore = RTACTION_MAKE_MASK(ENoAction, ENoAction),
	DontLoad_Store = RTACTION_MAKE_MASK(ENoAction, EStore),
	Clear_Store = RTACTION_MAKE_MASK(EClear, EStore),
	Load_Store = RTACTION_MAKE_MASK(ELoad, EStore),
	Clear_DontStore = RTACTION_MAKE_MASK(EClear, ENoAction),
	Load_DontStore = RTACTION_MAKE_MASK(ELoad, ENoAction),
	Clear_Resolve = RTACTION_MAKE_MASK(EClear, EMultisampleResolve),
	Load_Resolve = RTACTION_MAKE_MASK(ELoad, EMultisampleResolve),
};

// Undoes the packing: 9 >> 2 gives 2, EClear, and 9 & 3 gives 1, EStore.
inline ERenderTargetLoadAction GetLoadAction(ERenderTargetActions Action) { return ERenderTargetLoadAction(uint8(Action) >> 2); }
inline ERenderTargetStoreAction GetStoreAction(ERenderTargetActions Action) { return ERenderTargetStoreAction(uint8(Action) & 3); }

enum ESamplerFilter : uint8
{
	// Unscoped, like EShaderFrequency with the same SF_ prefix, so names must stay distinct across
	// both enums.
	SF_Point,
	SF_Bilinear,
	SF_Trilinear,
	SF_AnisotropicPoint,
	SF_AnisotropicLinear,
};

enum ESamplerAddressMode : uint8
{
	AM_Wrap,
	AM_Clamp,
	AM_Mirror,
	AM_Border,
};

enum ESamplerCompareFunction : uint8
{
	SCF_Never,
	SCF_Less,
};

enum ERasterizerFillMode : uint8
{
	FM_Point,
	FM_Wireframe,
	FM_Solid,
};

enum ERasterizerCullMode : uint8
{
	CM_None,
	CM_CW,
	CM_CCW,
};

enum ECompareFunction : uint8
{
	CF_Less,
	CF_LessEqual,
	CF_Greater,
	CF_GreaterEqual,
	CF_Equal,
	CF_NotEqual,
	CF_Never,
	CF_Always,
	// An alias, not a ninth function: greater depth values are nearer here, as with a reversed
	// depth range.
	CF_DepthNearOrEqual = CF_GreaterEqual,
};

enum EBlendOperation : uint8
{
	BO_Add,
	BO_Subtract,
	BO_Min,
	BO_Max,
	BO_ReverseSubtract,
};

enum EBlendFactor : uint8
{
	BF_Zero,
	BF_One,
	BF_SourceColor,
	BF_InverseSourceColor,
	BF_SourceAlpha,
	BF_InverseSourceAlpha,
	BF_DestAlpha,
	BF_InverseDestAlpha,
	BF_DestColor,
	BF_InverseDestColor,
	BF_ConstantBlendFactor,
	BF_InverseConstantBlendFactor,
};

enum EColorWriteMask : uint8
{
	CW_RED = 0x01,
	CW_GREEN = 0x02,
	CW_BLUE = 0x04,
	CW_ALPHA = 0x08,
	CW_NONE = 0,
	CW_RGB = CW_RED | CW_GREEN | CW_BLUE,
	CW_RGBA = CW_RED | CW_GREEN | CW_BLUE | CW_ALPHA,
};

enum EVertexElementType : uint8
{
	VET_None,
	VET_Float1,
	VET_Float2,
	VET_Float3,
	VET_Float4,
	VET_PackedNormal,
	VET_UByte4,
	VET_UByte4N,
	VET_Color,
	VET_UInt,
	VET_MAX
};

enum class EImmediateFlushType : uint8
{
	WaitForOutstandingTasksOnly,
	DispatchToRHIThread,
	FlushRHIThread,
	FlushRHIThreadFlushResources,
};

enum EResourceLockMode : uint8
{
	RLM_ReadOnly,
	RLM_WriteOnly,
};

enum ECubeFace : uint32
{
	CubeFace_PosX,
	CubeFace_NegX,
	CubeFace_PosY,
	CubeFace_NegY,
	CubeFace_PosZ,
	CubeFace_NegZ,
};

// Sizes the per-target arrays in blend states, pipeline initializers and render passes, so they
// all change together.
constexpr int32 MaxSimultaneousRenderTargets = 8;
constexpr int32 MaxVertexElementCount = 17;
