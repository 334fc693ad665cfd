/*
 * Hashes the layout of a parameter structure while its metadata is constructed, finds members by
 * byte offset, and checks render target bindings against their texture. Binding in
 * ShaderParameterStruct.cpp stores the hash, and validation compares it again before any offset is
 * trusted.
 */
#include "ShaderParameterMetadata.h"
#include "RenderGraphResources.h"
#include "ShaderParameterMacros.h"

namespace
{
uint32 HashCombine(uint32 Hash, uint32 Value)
{
	// The running hash is shifted into the sum, so the order of calls matters; unsigned overflow
	// simply wraps.
	return Hash ^ (Value + 0x9e3779b9u + (Hash << 6) + (Hash >> 2));
}

uint32 HashText(uint32 Hash, const TCHAR* Text)
{
	for (; Text && *Text; ++Text)
	{
		Hash = HashCombine(Hash, uint32(*Text));
	}
	return Hash;
}
}

FShaderParametersMetadata::FShaderParametersMetadata(EUseCase InUseCase, EUniformBufferBindingFlags InBindingFlags, const TCHAR* InLayoutName, const TCHAR* InStructTypeName,
	const TCHAR* InShaderVariableName, const TCHAR* InStaticSlotName, const ANSICHAR* InFileName, int32 InFileLine, uint32 InSize, const TArray<FMember>& InMembers,
	bool bForceCompleteInitialization, const void* InLayoutInitializer, uint32 InUsageFlags)
	: UseCase(InUseCase), BindingFlags(InBindingFlags), LayoutName(InLayoutName), StructTypeName(InStructTypeName), ShaderVariableName(InShaderVariableName),
	  StaticSlotName(InStaticSlotName), FileName(InFileName), FileLine(InFileLine), Size(InSize), Members(InMembers), bCompleteInitialization(bForceCompleteInitialization),
	  UsageFlags(InUsageFlags)
{
	// Names, places and types only: two copies of one declaration hash alike wherever they were built.
	LayoutHash = HashText(HashCombine(0, Size), StructTypeName);
	for (const FMember& Member : Members)
	{
		LayoutHash = HashText(LayoutHash, Member.GetName());
		LayoutHash = HashCombine(LayoutHash, Member.GetOffset());
		// Columns take bits 0-7, rows bits 8-15 and the base type the bits above: 3 rows by 4
		// columns gives 0x304 below the type. Rows and columns must stay under 256 to keep the
		// fields apart.
		LayoutHash = HashCombine(LayoutHash, uint32(Member.GetBaseType()) << 16 | Member.GetNumRows() << 8 | Member.GetNumColumns());
		LayoutHash = HashCombine(LayoutHash, Member.GetNumElements());
	}
}

const FShaderParametersMetadata::FMember* FShaderParametersMetadata::FindMemberFromOffset(uint32 MemberOffset) const
{
	for (const FMember& Member : Members)
	{
		// Only the exact start of a member matches; an offset inside one yields null.
		if (Member.GetOffset() == MemberOffset)
		{
			return &Member;
		}
	}
	return nullptr;
}

bool FRenderTargetBinding::Validate() const
{
	if (!Texture)
	{
		return LoadAction == ERenderTargetLoadAction::ENoAction && MipIndex == 0;
	}
	const bool bMipValid = MipIndex < Texture->Desc.NumMips;
	// With an ArraySize of 6, slices 0 to 5 pass, and -1 passes for any size.
	const bool bSliceValid = ArraySlice == -1 || (ArraySlice >= 0 && ArraySlice < int16(Texture->Desc.ArraySize));
	return bMipValid && bSliceValid;
}
