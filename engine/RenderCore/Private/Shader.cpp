/*
 * Keeps a process-wide list of shader types and binds shader parameters by name. An FShaderType
 * adds itself to the list when constructed and takes itself out when destroyed, and a lookup by
 * name scans that list under the same mutex. FShaderParameterMap holds what was allocated to each
 * parameter name. FShaderParameter and FShaderResourceParameter copy their slot out of the map in
 * Bind, so the map has to be filled before binding and is not needed by them afterwards.
 */
#include "Shader.h"

#include <mutex>

namespace
{
std::recursive_mutex GShaderTypeMutex;
}

FShaderType::FShaderType(EShaderTypeForDynamicCast InTypeForDynamicCast, const FTypeLayoutDesc& InTypeLayout, const TCHAR* InName, const TCHAR* InSourceFilename,
	const TCHAR* InFunctionName, EShaderFrequency InFrequency, int32 InTotalPermutationCount, ConstructSerializedType InConstructSerializedRef,
	ConstructCompiledType InConstructCompiledRef, ShouldCompilePermutationType InShouldCompilePermutationRef, GetRayTracingPayloadTypeType InGetRayTracingPayloadTypeRef,
	ModifyCompilationEnvironmentType InModifyCompilationEnvironmentRef, ValidateCompiledResultType InValidateCompiledResultRef, uint32 InTypeSize,
	const FShaderParametersMetadata* InRootParametersMetadata)
	: TypeForDynamicCast(InTypeForDynamicCast), TypeLayout(&InTypeLayout), Name(InName), TypeName(InName), SourceFilename(InSourceFilename), FunctionName(InFunctionName),
	  Frequency(InFrequency), TotalPermutationCount(InTotalPermutationCount), ConstructSerializedRef(InConstructSerializedRef), ConstructCompiledRef(InConstructCompiledRef),
	  ShouldCompilePermutationRef(InShouldCompilePermutationRef), GetRayTracingPayloadTypeRef(InGetRayTracingPayloadTypeRef),
	  ModifyCompilationEnvironmentRef(InModifyCompilationEnvironmentRef), ValidateCompiledResultRef(InValidateCompiledResultRef), TypeSize(InTypeSize),
	  RootParametersMetadata(InRootParametersMetadata)
{
	// Registering reads nothing of the source: that waits until the shader is compiled.
	std::lock_guard Lock(GShaderTypeMutex);
	// The list stores this object's address, so a type must stay where it was constructed until
	// its destructor removes it.
	GetTypeList().Add(this);
}

FShaderType::~FShaderType()
{
	std::lock_guard Lock(GShaderTypeMutex);
	GetTypeList().Remove(this);
}

TArray<FShaderType*>& FShaderType::GetTypeList()
{
	// Built on first use, so types constructed during static initialization in other files find it
	// ready. Its construction finishes before that of the type that first asks for it, so a static
	// type can still remove itself at exit. No lock is taken here: the callers above and below
	// hold GShaderTypeMutex.
	static TArray<FShaderType*> TypeList;
	return TypeList;
}

FShaderType* FShaderType::GetShaderTypeByName(const TCHAR* InName)
{
	std::lock_guard Lock(GShaderTypeMutex);
	// Converted once, so the loop compares FName with FName. If two types share a name, the one
	// registered first is found.
	const FName Wanted(InName);
	for (FShaderType* Type : GetTypeList())
	{
		if (Type->GetFName() == Wanted)
		{
			return Type;
		}
	}
	return nullptr;
}

EShaderFrequency FShader::GetFrequency() const
{
	// A shader without a type reports SF_NumFrequencies, which GetShaderFrequencyString turns into
	// SF_Unknown.
	return Type ? Type->GetFrequency() : SF_NumFrequencies;
}

const FTypeLayoutDesc& FShader::StaticGetTypeLayout()
{
	static const FTypeLayoutDesc Desc = MakeLeafTypeLayout(TEXT("FShader"), sizeof(FShader), alignof(FShader));
	return Desc;
}

const TCHAR* GetShaderFrequencyString(EShaderFrequency Frequency)
{
	switch (Frequency)
	{
	case SF_Vertex: return TEXT("SF_Vertex");
	case SF_Pixel: return TEXT("SF_Pixel");
	case SF_Compute: return TEXT("SF_Compute");
	default: return TEXT("SF_Unknown");
	}
}

// ---- Parameter map and parameters ----

void FShaderParameterMap::AddParameterAllocation(const TCHAR* ParameterName, uint16 BufferIndex, uint16 BaseIndex, uint16 Size, EShaderParameterType Type)
{
	// Adding a name again overwrites its earlier allocation.
	Parameters[ParameterName] = FParameterAllocation{BufferIndex, BaseIndex, Size, Type};
}

const FShaderParameterMap::FParameterAllocation* FShaderParameterMap::FindParameterAllocation(const TCHAR* ParameterName) const
{
	const auto It = Parameters.find(ParameterName);
	return It == Parameters.end() ? nullptr : &It->second;
}

// Leaves the three outputs untouched when the name is missing. The allocation's type is not
// reported, so loose data and resources look alike to this overload's callers.
bool FShaderParameterMap::FindParameterAllocation(const TCHAR* ParameterName, uint16& OutBufferIndex, uint16& OutBaseIndex, uint16& OutSize) const
{
	const FParameterAllocation* Allocation = FindParameterAllocation(ParameterName);
	if (!Allocation)
	{
		return false;
	}
	OutBufferIndex = Allocation->BufferIndex;
	OutBaseIndex = Allocation->BaseIndex;
	OutSize = Allocation->Size;
	return true;
}

TArray<FString> FShaderParameterMap::GetAllParameterNames() const
{
	TArray<FString> Names;
	for (const auto& [Name, Allocation] : Parameters)
	{
		Names.Add(FString(Name));
	}
	return Names;
}

// Accepts loose data alone: a name allocated as a resource is handled like a missing one, which
// trips the check if the parameter is mandatory and leaves it unbound otherwise.
void FShaderParameter::Bind(const FShaderParameterMap& ParameterMap, const TCHAR* ParameterName, EShaderParameterFlags Flags)
{
	const FShaderParameterMap::FParameterAllocation* Allocation = ParameterMap.FindParameterAllocation(ParameterName);
	if (!Allocation || Allocation->Type != EShaderParameterType::LooseData)
	{
		checkf(Flags != SPF_Mandatory, TEXT("Failure to bind non-optional shader parameter %s!"), ParameterName);
		// Clears any previous binding too. NumBytes is what tells unbound from bound, since buffer
		// 0 at offset 0 is a valid place for a parameter.
		BufferIndex = BaseIndex = NumBytes = 0;
		return;
	}
	BufferIndex = Allocation->BufferIndex;
	BaseIndex = Allocation->BaseIndex;
	NumBytes = Allocation->Size;
}

void FShaderResourceParameter::Bind(const FShaderParameterMap& ParameterMap, const TCHAR* ParameterName, EShaderParameterFlags Flags)
{
	const FShaderParameterMap::FParameterAllocation* Allocation = ParameterMap.FindParameterAllocation(ParameterName);
	// The reverse of the test in FShaderParameter::Bind, so one name can bind as loose data or as
	// a resource, not as both.
	if (!Allocation || Allocation->Type == EShaderParameterType::LooseData)
	{
		checkf(Flags != SPF_Mandatory, TEXT("Failure to bind non-optional shader resource parameter %s!"), ParameterName);
		BaseIndex = 0;
		NumResources = 0;
		// A bound resource cannot have the LooseData type, so this value marks the parameter as
		// unbound.
		Type = EShaderParameterType::LooseData;
		return;
	}
	BaseIndex = Allocation->BaseIndex;
	NumResources = uint8(Allocation->Size);
	Type = Allocation->Type;
}

const FTypeLayoutDesc& FShaderParameter::StaticGetTypeLayout()
{
	static const FTypeLayoutDesc Desc = MakeLeafTypeLayout(TEXT("FShaderParameter"), sizeof(FShaderParameter), alignof(FShaderParameter));
	return Desc;
}

const FTypeLayoutDesc& FShaderResourceParameter::StaticGetTypeLayout()
{
	static const FTypeLayoutDesc Desc = MakeLeafTypeLayout(TEXT("FShaderResourceParameter"), sizeof(FShaderResourceParameter), alignof(FShaderResourceParameter));
	return Desc;
}
