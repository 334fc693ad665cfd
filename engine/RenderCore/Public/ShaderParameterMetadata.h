/*
 * Describes a shader parameter structure as data, so that code can handle its members without
 * knowing the C++ type. Structures declared with BEGIN_SHADER_PARAMETER_STRUCT build their
 * FShaderParametersMetadata in a function-local static on the first GetStructMetadata call.
 * Setting, validating and clearing parameters then take this description together with an untyped
 * pointer to the structure, where a member sits at that pointer plus its offset.
 */
#pragma once

#include "CoreMinimal.h"

#ifndef RENDERCORE_API
#define RENDERCORE_API DLLEXPORT
#endif

// What a member of a shader parameter structure is.
enum EUniformBufferBaseType : uint8
{
	UBMT_INVALID,
	UBMT_BOOL,
	UBMT_INT32,
	UBMT_UINT32,
	UBMT_FLOAT32,
	UBMT_TEXTURE,
	UBMT_SRV,
	UBMT_UAV,
	UBMT_SAMPLER,
	UBMT_RDG_TEXTURE,
	UBMT_RDG_TEXTURE_ACCESS,
	UBMT_RDG_TEXTURE_SRV,
	UBMT_RDG_TEXTURE_UAV,
	UBMT_RDG_BUFFER_ACCESS,
	UBMT_RDG_BUFFER_SRV,
	UBMT_RDG_BUFFER_UAV,
	UBMT_RDG_UNIFORM_BUFFER,
	UBMT_NESTED_STRUCT,
	UBMT_INCLUDED_STRUCT,
	UBMT_REFERENCED_STRUCT,
	UBMT_RENDER_TARGET_BINDING_SLOTS,
	// Stays last: the values count up from UBMT_INVALID at 0, so this one equals the number of
	// kinds before it, 21.
	EUniformBufferBaseType_Num,
};

namespace EShaderPrecisionModifier
{
enum Type : uint8
{
	Float,
	Half,
	Fixed,
};
}

enum class EUniformBufferBindingFlags : uint8
{
	Shader = 1 << 0,
	Static = 1 << 1,
	// Shader is 1 and Static is 2, so the combination is 3 and holds both bits.
	StaticAndShader = Shader | Static,
};

// The description of one shader parameter structure: its members in declaration order, with their
// offsets in the CPU structure and the types the shader source declares.
class RENDERCORE_API FShaderParametersMetadata
{
public:
	enum class EUseCase : uint8
	{
		ShaderParameterStruct,
		UniformBuffer,
		DataDrivenShaderParameterStruct,
	};

	class FMember
	{
	public:
		// The names are kept as raw pointers, so the text must outlive the member; the structure
		// macros pass string literals, which do.
		FMember(const TCHAR* InName, const TCHAR* InShaderType, int32 InFileLine, uint32 InOffset, EUniformBufferBaseType InBaseType,
			EShaderPrecisionModifier::Type InPrecision, uint32 InNumRows, uint32 InNumColumns, uint32 InNumElements, const FShaderParametersMetadata* InStruct)
			: Name(InName), ShaderType(InShaderType), FileLine(InFileLine), Offset(InOffset), BaseType(InBaseType), Precision(InPrecision), NumRows(InNumRows),
			  NumColumns(InNumColumns), NumElements(InNumElements), Struct(InStruct)
		{
		}

		const TCHAR* GetName() const { return Name; }
		const TCHAR* GetShaderType() const { return ShaderType; }
		int32 GetFileLine() const { return FileLine; }
		uint32 GetOffset() const { return Offset; }
		EUniformBufferBaseType GetBaseType() const { return BaseType; }
		EShaderPrecisionModifier::Type GetPrecision() const { return Precision; }
		uint32 GetNumRows() const { return NumRows; }
		uint32 GetNumColumns() const { return NumColumns; }
		uint32 GetNumElements() const { return NumElements; }
		const FShaderParametersMetadata* GetStructMetadata() const { return Struct; }

	private:
		const TCHAR* Name;
		const TCHAR* ShaderType;
		int32 FileLine;
		// In bytes, from offsetof: with a uint32 first and a pointer second, 64-bit alignment puts
		// the members at 0 and 8.
		uint32 Offset;
		EUniformBufferBaseType BaseType;
		EShaderPrecisionModifier::Type Precision;
		// An FVector3f is 1 row by 3 columns and an FMatrix44f is 4 by 4; textures and samplers
		// are recorded as 1 by 1.
		uint32 NumRows;
		uint32 NumColumns;
		// Zero, not one, for the single values the SHADER_PARAMETER macros record, so it cannot
		// serve directly as a multiplier.
		uint32 NumElements;
		const FShaderParametersMetadata* Struct;
	};

	FShaderParametersMetadata(EUseCase InUseCase, EUniformBufferBindingFlags InBindingFlags, const TCHAR* InLayoutName, const TCHAR* InStructTypeName,
		const TCHAR* InShaderVariableName, const TCHAR* InStaticSlotName, const ANSICHAR* InFileName, int32 InFileLine, uint32 InSize, const TArray<FMember>& InMembers,
		bool bForceCompleteInitialization = false, const void* InLayoutInitializer = nullptr, uint32 InUsageFlags = 0);

	EUseCase GetUseCase() const { return UseCase; }
	EUniformBufferBindingFlags GetBindingFlags() const { return BindingFlags; }
	const TCHAR* GetLayoutName() const { return LayoutName; }
	const TCHAR* GetStructTypeName() const { return StructTypeName; }
	const TCHAR* GetShaderVariableName() const { return ShaderVariableName; }
	const TCHAR* GetStaticSlotName() const { return StaticSlotName; }
	const ANSICHAR* GetFileName() const { return FileName; }
	int32 GetFileLine() const { return FileLine; }
	uint32 GetSize() const { return Size; }
	const TArray<FMember>& GetMembers() const { return Members; }
	bool IsCompleteInitializationForced() const { return bCompleteInitialization; }
	uint32 GetUsageFlags() const { return UsageFlags; }
	// Equal for two structures with the same members at the same places.
	uint32 GetLayoutHash() const { return LayoutHash; }

	// The member at a byte offset, or null.
	const FMember* FindMemberFromOffset(uint32 MemberOffset) const;

private:
	EUseCase UseCase;
	EUniformBufferBindingFlags BindingFlags;
	const TCHAR* LayoutName;
	const TCHAR* StructTypeName;
	// The structure macro passes null here and for StaticSlotName, so a reader has to test both
	// before use.
	const TCHAR* ShaderVariableName;
	const TCHAR* StaticSlotName;
	const ANSICHAR* FileName;
	int32 FileLine;
	// The sizeof of the structure, padding included: the macro aligns it to 16 bytes, so a lone
	// uint32 member gives 16.
	uint32 Size;
	TArray<FMember> Members;
	bool bCompleteInitialization;
	uint32 UsageFlags;
	uint32 LayoutHash = 0;
};
