/*
 * Matches the members of a parameter structure to a shader's parameters by name, then uses the
 * resulting tables to check and upload instances of that structure. The tables hold byte offsets
 * instead of names, so later steps read the structure as raw memory and depend on its layout being
 * the one that was bound. ValidateShaderParameters compares the layout hash and rejects null
 * resources; SetShaderParameters repeats neither check. ClearUnusedGraphResourcesImpl uses the
 * same tables to find graph textures the shader does not read.
 */
#include "ShaderParameterStruct.h"

#include "RHICommandList.h"

namespace
{
using FMember = FShaderParametersMetadata::FMember;

bool IsLooseValue(EUniformBufferBaseType BaseType)
{
	return BaseType == UBMT_BOOL || BaseType == UBMT_INT32 || BaseType == UBMT_UINT32 || BaseType == UBMT_FLOAT32;
}

uint32 LooseValueBytes(const FMember& Member)
{
	const uint32 ScalarBytes = Member.GetBaseType() == UBMT_BOOL ? uint32(sizeof(bool)) : 4u;
	// An element count of 0 means the member is not an array and counts as one: a float member of
	// 1 row and 4 columns takes 4 * 1 * 4 = 16 bytes, and an array of 3 of them 48.
	return ScalarBytes * Member.GetNumRows() * Member.GetNumColumns() * (Member.GetNumElements() ? Member.GetNumElements() : 1);
}

template <typename T>
T ReadMember(const void* Parameters, uint32 Offset)
{
	T Value;
	// Copying the bytes avoids alignment and aliasing trouble when reading from an untyped block;
	// T must be trivially copyable.
	FMemory::Memcpy(&Value, static_cast<const uint8*>(Parameters) + Offset, sizeof(T));
	return Value;
}

const TCHAR* ShaderName(const FShader* Shader)
{
	return Shader && Shader->GetType() ? Shader->GetType()->GetName() : TEXT("(unknown)");
}
}

void FShaderParameterBindings::BindForLegacyShaderParameters(const FShader* Shader, int32 PermutationId, const FShaderParameterMap& ParameterMap,
	const FShaderParametersMetadata& StructureMetadata, bool bShouldBindEverything)
{
	// Start from empty tables so that binding again leaves no entries from an earlier structure.
	Parameters.Empty();
	ResourceParameters.Empty();
	RenderTargetBindingSlotsOffset = kInvalidBufferOffset;
	StructureLayoutHash = StructureMetadata.GetLayoutHash();

	TArray<FString> BoundNames;
	for (const FMember& Member : StructureMetadata.GetMembers())
	{
		const EUniformBufferBaseType BaseType = Member.GetBaseType();
		// Offsets are narrowed to uint16 below and kInvalidBufferOffset is reserved for "no
		// slots", so this check has to come before any of the casts.
		checkf(Member.GetOffset() < kInvalidBufferOffset, TEXT("Parameter structure %s is too large"), StructureMetadata.GetStructTypeName());
		if (BaseType == UBMT_RENDER_TARGET_BINDING_SLOTS)
		{
			// Render target slots are not looked up in the shader's parameter map; only their
			// place in the structure is kept.
			RenderTargetBindingSlotsOffset = uint16(Member.GetOffset());
			continue;
		}
		const FShaderParameterMap::FParameterAllocation* Allocation = ParameterMap.FindParameterAllocation(Member.GetName());
		if (!Allocation)
		{
			// Not used by this shader: left unbound.
			continue;
		}
		// Collected for the completeness check at the end, which looks for shader parameters
		// missing from this list.
		BoundNames.Add(FString(Member.GetName()));
		if (IsLooseValue(BaseType))
		{
			checkf(Allocation->Type == EShaderParameterType::LooseData, TEXT("Shader %s declares %s, a value of %s, as a resource"), ShaderName(Shader), Member.GetName(),
				StructureMetadata.GetStructTypeName());
			FParameter Parameter;
			Parameter.BufferIndex = Allocation->BufferIndex;
			Parameter.BaseIndex = Allocation->BaseIndex;
			Parameter.ByteOffset = uint16(Member.GetOffset());
			// The smaller size wins, so an upload neither reads past the member nor exceeds the
			// shader's allocation: a 16-byte member against a 12-byte allocation copies 12 bytes.
			Parameter.ByteSize = uint16(FMath::Min<uint32>(Allocation->Size, LooseValueBytes(Member)));
			Parameters.Add(Parameter);
			continue;
		}
		const bool bTexture = BaseType == UBMT_TEXTURE || BaseType == UBMT_RDG_TEXTURE;
		const bool bSampler = BaseType == UBMT_SAMPLER;
		checkf(bTexture || bSampler, TEXT("Member %s of %s has a type this engine cannot bind"), Member.GetName(), StructureMetadata.GetStructTypeName());
		// Plain and render graph textures look the same to the shader, as an SRV; the difference
		// survives in BaseType, which decides how the pointer is read on upload.
		const EShaderParameterType Expected = bTexture ? EShaderParameterType::SRV : EShaderParameterType::Sampler;
		checkf(Allocation->Type == Expected, TEXT("Shader %s declares %s of %s with another kind of resource"), ShaderName(Shader), Member.GetName(), StructureMetadata.GetStructTypeName());
		FResourceParameter Resource;
		Resource.ByteOffset = uint16(Member.GetOffset());
		Resource.BaseIndex = Allocation->BaseIndex;
		Resource.BaseType = uint8(BaseType);
		ResourceParameters.Add(Resource);
	}

	if (bShouldBindEverything)
	{
		FString Unbound;
		for (const FString& Name : ParameterMap.GetAllParameterNames())
		{
			// The check runs one way only: a shader parameter without a member is an error, while
			// a member the shader does not use was skipped above.
			if (!BoundNames.Contains(Name))
			{
				Unbound += Unbound.IsEmpty() ? Name : FString(TEXT(", ")) + Name;
			}
		}
		checkf(Unbound.IsEmpty(), TEXT("Shader %s, permutation %d, uses parameters that its structure %s does not hold: %s"), ShaderName(Shader), PermutationId,
			StructureMetadata.GetStructTypeName(), *Unbound);
	}
}

void ValidateShaderParameters(const TShaderRef<FShader>& Shader, const FShaderParametersMetadata* ParametersMetadata, const void* Parameters)
{
	check(Shader.IsValid());
	checkf(ParametersMetadata && Parameters, TEXT("Shader %s: no parameter structure"), ShaderName(Shader.GetShader()));
	const FShaderParameterBindings& Bindings = Shader->Bindings;
	// Must precede the reads below, because the stored offsets have meaning only for the layout
	// they were recorded from.
	checkf(Bindings.StructureLayoutHash == ParametersMetadata->GetLayoutHash(), TEXT("Shader %s was bound to another parameter structure than %s"),
		ShaderName(Shader.GetShader()), ParametersMetadata->GetStructTypeName());
	for (const FShaderParameterBindings::FResourceParameter& Resource : Bindings.ResourceParameters)
	{
		// Only resources the shader bound are examined, so a null in a member it does not use
		// passes. Reading as const void* suits textures and samplers alike, as just the null test
		// matters.
		const void* Pointer = ReadMember<const void*>(Parameters, Resource.ByteOffset);
		if (!Pointer)
		{
			// The table keeps no names, so the member is found again by its offset for the
			// message.
			const FMember* Member = ParametersMetadata->FindMemberFromOffset(Resource.ByteOffset);
			checkf(false, TEXT("Shader %s reads %s of %s, which is null"), ShaderName(Shader.GetShader()), Member ? Member->GetName() : TEXT("?"),
				ParametersMetadata->GetStructTypeName());
		}
	}
}

void SetShaderParameters(FRHICommandList& RHICmdList, FRHIGraphicsShader* ShaderRHI, const FShaderParameterBindings& Bindings,
	const FShaderParametersMetadata* ParametersMetadata, const void* Parameters)
{
	const uint8* Base = static_cast<const uint8*>(Parameters);
	for (const FShaderParameterBindings::FParameter& Parameter : Bindings.Parameters)
	{
		RHICmdList.SetShaderParameter(ShaderRHI, Parameter.BufferIndex, Parameter.BaseIndex, Parameter.ByteSize, Base + Parameter.ByteOffset);
	}
	for (const FShaderParameterBindings::FResourceParameter& Resource : Bindings.ResourceParameters)
	{
		switch (EUniformBufferBaseType(Resource.BaseType))
		{
		case UBMT_RDG_TEXTURE:
			// The graph texture is dereferenced here to get its RHI texture, so it must not be
			// null; ValidateShaderParameters is the step that checks this.
			RHICmdList.SetShaderTexture(ShaderRHI, Resource.BaseIndex, ReadMember<FRDGTexture*>(Parameters, Resource.ByteOffset)->GetRHI());
			break;
		case UBMT_TEXTURE:
			RHICmdList.SetShaderTexture(ShaderRHI, Resource.BaseIndex, ReadMember<FRHITexture*>(Parameters, Resource.ByteOffset));
			break;
		case UBMT_SAMPLER:
			RHICmdList.SetShaderSampler(ShaderRHI, Resource.BaseIndex, ReadMember<FRHISamplerState*>(Parameters, Resource.ByteOffset));
			break;
		default:
			// Binding accepts only the three types above, so another value means the table was not
			// filled by BindForLegacyShaderParameters.
			checkNoEntry();
		}
	}
}

void ClearUnusedGraphResourcesImpl(const FShaderParameterBindings& Bindings, const FShaderParametersMetadata* ParametersMetadata, void* Parameters,
	std::initializer_list<FRDGTextureRef> ExcludeList)
{
	for (const FMember& Member : ParametersMetadata->GetMembers())
	{
		if (Member.GetBaseType() != UBMT_RDG_TEXTURE)
		{
			continue;
		}
		const bool bUsed = Bindings.ResourceParameters.ContainsByPredicate([&](const FShaderParameterBindings::FResourceParameter& Resource) { return Resource.ByteOffset == Member.GetOffset(); });
		// A reference into the caller's structure, so that the assignment below clears the member
		// itself and not a copy.
		FRDGTexture*& Texture = *reinterpret_cast<FRDGTexture**>(static_cast<uint8*>(Parameters) + Member.GetOffset());
		// Exclusion goes by texture, not by member: if two unused members hold the same excluded
		// texture, both keep it.
		const bool bExcluded = std::find(ExcludeList.begin(), ExcludeList.end(), Texture) != ExcludeList.end();
		if (!bUsed && !bExcluded)
		{
			Texture = nullptr;
		}
	}
}
