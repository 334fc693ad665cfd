#pragma once

// Shader parameter structures: plain CPU structures whose members a shader binds by name, with
// their metadata built from the declaration.
//
//   BEGIN_SHADER_PARAMETER_STRUCT(FParameters, )
//       SHADER_PARAMETER(uint32, Flag)
//       SHADER_PARAMETER_RDG_TEXTURE(Texture2D, InputTexture)
//       SHADER_PARAMETER_SAMPLER(SamplerState, InputSampler)
//       RENDER_TARGET_BINDING_SLOTS()
//   END_SHADER_PARAMETER_STRUCT()

#include "CoreMinimal.h"
#include "RHIResources.h"
#include "ShaderParameterMetadata.h"

#include <algorithm>
#include <cstddef>

class FRDGTexture;
using FRDGTextureRef = FRDGTexture*;

// One colour output of a raster pass.
class RENDERCORE_API FRenderTargetBinding
{
public:
	FRenderTargetBinding() = default;
	FRenderTargetBinding(FRDGTexture* InTexture, ERenderTargetLoadAction InLoadAction, uint8 InMipIndex = 0, int16 InArraySlice = -1)
		: Texture(InTexture), LoadAction(InLoadAction), MipIndex(InMipIndex), ArraySlice(InArraySlice)
	{
		check(Validate());
	}

	FRDGTexture* GetTexture() const { return Texture; }
	ERenderTargetLoadAction GetLoadAction() const { return LoadAction; }
	uint8 GetMipIndex() const { return MipIndex; }
	int16 GetArraySlice() const { return ArraySlice; }

	// A binding without a texture loads nothing; one with a texture names a mip and slice it has.
	bool Validate() const;

private:
	FRDGTexture* Texture = nullptr;
	ERenderTargetLoadAction LoadAction = ERenderTargetLoadAction::ENoAction;
	uint8 MipIndex = 0;
	int16 ArraySlice = -1;
};

struct FRenderTargetBindingSlots
{
	FRenderTargetBinding Output[MaxSimultaneousRenderTargets];

	FRenderTargetBinding& operator[](uint32 Index) { return Output[Index]; }
	const FRenderTargetBinding& operator[](uint32 Index) const { return Output[Index]; }
};

// How a member type appears in the metadata.
template <typename T>
struct TShaderParameterTypeInfo;

template <EUniformBufferBaseType InBaseType, uint32 InRows, uint32 InColumns>
struct TShaderParameterTypeInfoBase
{
	static constexpr EUniformBufferBaseType BaseType = InBaseType;
	static constexpr uint32 NumRows = InRows;
	static constexpr uint32 NumColumns = InColumns;
	static constexpr uint32 NumElements = 0;
	static const FShaderParametersMetadata* GetStructMetadata() { return nullptr; }
};

template <> struct TShaderParameterTypeInfo<bool> : TShaderParameterTypeInfoBase<UBMT_BOOL, 1, 1> {};
template <> struct TShaderParameterTypeInfo<int32> : TShaderParameterTypeInfoBase<UBMT_INT32, 1, 1> {};
template <> struct TShaderParameterTypeInfo<uint32> : TShaderParameterTypeInfoBase<UBMT_UINT32, 1, 1> {};
template <> struct TShaderParameterTypeInfo<float> : TShaderParameterTypeInfoBase<UBMT_FLOAT32, 1, 1> {};
template <> struct TShaderParameterTypeInfo<FVector2f> : TShaderParameterTypeInfoBase<UBMT_FLOAT32, 1, 2> {};
template <> struct TShaderParameterTypeInfo<FVector3f> : TShaderParameterTypeInfoBase<UBMT_FLOAT32, 1, 3> {};
template <> struct TShaderParameterTypeInfo<FVector4f> : TShaderParameterTypeInfoBase<UBMT_FLOAT32, 1, 4> {};
template <> struct TShaderParameterTypeInfo<FLinearColor> : TShaderParameterTypeInfoBase<UBMT_FLOAT32, 1, 4> {};
template <> struct TShaderParameterTypeInfo<FMatrix44f> : TShaderParameterTypeInfoBase<UBMT_FLOAT32, 4, 4> {};
template <> struct TShaderParameterTypeInfo<FRDGTexture*> : TShaderParameterTypeInfoBase<UBMT_RDG_TEXTURE, 1, 1> {};
template <> struct TShaderParameterTypeInfo<FRHISamplerState*> : TShaderParameterTypeInfoBase<UBMT_SAMPLER, 1, 1> {};
template <> struct TShaderParameterTypeInfo<FRenderTargetBindingSlots> : TShaderParameterTypeInfoBase<UBMT_RENDER_TARGET_BINDING_SLOTS, 1, 1> {};

#define SHADER_PARAMETER_STRUCT_ALIGNMENT 16

// The members are gathered through a chain of link functions, one per member: the link of a member
// appends its record and returns the link of the member declared before it. Each link is an
// overload told apart by a tag type; the tags chain through typedefs from one member to the next.
#define BEGIN_SHADER_PARAMETER_STRUCT(StructTypeName, PrefixKeywords) \
	struct PrefixKeywords __attribute__((aligned(SHADER_PARAMETER_STRUCT_ALIGNMENT))) StructTypeName \
	{ \
	public: \
		struct FTypeInfo \
		{ \
			static const FShaderParametersMetadata* GetStructMetadata() \
			{ \
				static const FShaderParametersMetadata StaticStructMetadata(FShaderParametersMetadata::EUseCase::ShaderParameterStruct, \
					EUniformBufferBindingFlags::Shader, TEXT(#StructTypeName), TEXT(#StructTypeName), nullptr, nullptr, __FILE__, __LINE__, \
					sizeof(StructTypeName), StructTypeName::zzGetMembers()); \
				return &StaticStructMetadata; \
			} \
		}; \
\
	private: \
		using zzThisStruct = StructTypeName; \
		using zzMemberList = TArray<FShaderParametersMetadata::FMember>; \
		struct zzLink \
		{ \
			zzLink (*Func)(zzMemberList*); \
		}; \
		template <typename TagType> \
		static zzLink zzCallLink(zzMemberList* Members) \
		{ \
			return zzAppendMemberGetPrev(TagType(), Members); \
		} \
		struct zzFirstMemberId \
		{ \
		}; \
		static zzLink zzAppendMemberGetPrev(zzFirstMemberId, zzMemberList*) { return zzLink{nullptr}; } \
		typedef zzFirstMemberId

#define INTERNAL_SHADER_PARAMETER_EXPLICIT(MemberType, MemberName, ShaderTypeText) \
		zzMemberId##MemberName; \
\
	public: \
		MemberType MemberName{}; \
\
	private: \
		struct zzNextMemberId##MemberName \
		{ \
		}; \
		static zzLink zzAppendMemberGetPrev(zzNextMemberId##MemberName, zzMemberList* Members) \
		{ \
			using FTypeInfoOfMember = TShaderParameterTypeInfo<MemberType>; \
			Members->Add(FShaderParametersMetadata::FMember(TEXT(#MemberName), ShaderTypeText, __LINE__, uint32(offsetof(zzThisStruct, MemberName)), \
				FTypeInfoOfMember::BaseType, EShaderPrecisionModifier::Float, FTypeInfoOfMember::NumRows, FTypeInfoOfMember::NumColumns, \
				FTypeInfoOfMember::NumElements, FTypeInfoOfMember::GetStructMetadata())); \
			return zzLink{&zzCallLink<zzMemberId##MemberName>}; \
		} \
		typedef zzNextMemberId##MemberName

// A loose value: uint32, int32, float, FVector2f/3f/4f, FLinearColor or FMatrix44f.
#define SHADER_PARAMETER(MemberType, MemberName) INTERNAL_SHADER_PARAMETER_EXPLICIT(MemberType, MemberName, TEXT(""))

// A texture of the render graph; the shader type is the declaration in the source, e.g. Texture2D.
#define SHADER_PARAMETER_RDG_TEXTURE(ShaderType, MemberName) INTERNAL_SHADER_PARAMETER_EXPLICIT(FRDGTexture*, MemberName, TEXT(#ShaderType))

#define SHADER_PARAMETER_SAMPLER(ShaderType, MemberName) INTERNAL_SHADER_PARAMETER_EXPLICIT(FRHISamplerState*, MemberName, TEXT(#ShaderType))

// The colour outputs of a raster pass, as the member RenderTargets.
#define RENDER_TARGET_BINDING_SLOTS() INTERNAL_SHADER_PARAMETER_EXPLICIT(FRenderTargetBindingSlots, RenderTargets, TEXT(""))

#define END_SHADER_PARAMETER_STRUCT() \
		zzLastMemberId; \
\
	public: \
		static TArray<FShaderParametersMetadata::FMember> zzGetMembers() \
		{ \
			zzMemberList Members; \
			for (zzLink Link{&zzCallLink<zzLastMemberId>}; Link.Func;) \
			{ \
				Link = Link.Func(&Members); \
			} \
			std::reverse(Members.GetData(), Members.GetData() + Members.Num()); \
			return Members; \
		} \
	};

// The constructors of a shader whose parameters are its FParameters structure, bound by name when
// it is compiled; every parameter the compiled shader uses must be a member.
#define SHADER_USE_PARAMETER_STRUCT(ShaderClass, ShaderParentClass) \
	ShaderClass(const typename ShaderParentClass::CompiledShaderInitializerType& Initializer) : ShaderParentClass(Initializer) \
	{ \
		this->template BindForLegacyShaderParameters<FParameters>(this, Initializer.PermutationId, Initializer.ParameterMap, true); \
	} \
	ShaderClass() {} \
	static const FShaderParametersMetadata* GetRootParametersMetadata() { return FParameters::FTypeInfo::GetStructMetadata(); }
