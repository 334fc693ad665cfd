#pragma once

#include "CoreMinimal.h"
#include "Serialization/MemoryLayout.h"

#ifndef RENDERCORE_API
#define RENDERCORE_API DLLEXPORT
#endif

class FShaderParameterMap;

enum EShaderParameterFlags
{
	SPF_Optional,
	SPF_Mandatory,
};

enum class EShaderParameterType : uint8
{
	LooseData,
	UniformBuffer,
	Sampler,
	SRV,
	UAV,
	Num
};

// A loose value in a shader's parameter buffer: buffer, byte offset and size. Bound when the size is not zero.
class RENDERCORE_API FShaderParameter
{
public:
	FShaderParameter() = default;
	void Bind(const FShaderParameterMap& ParameterMap, const TCHAR* ParameterName, EShaderParameterFlags Flags = SPF_Optional);
	bool IsBound() const { return NumBytes > 0; }
	uint32 GetBufferIndex() const { return BufferIndex; }
	uint32 GetBaseIndex() const { return BaseIndex; }
	uint32 GetNumBytes() const { return NumBytes; }
	bool operator==(const FShaderParameter&) const = default;

	static const FTypeLayoutDesc& StaticGetTypeLayout();

private:
	uint16 BufferIndex = 0;
	uint16 BaseIndex = 0;
	uint16 NumBytes = 0;
};

// A texture, view or sampler slot. Bound when the resource count is not zero.
class RENDERCORE_API FShaderResourceParameter
{
public:
	FShaderResourceParameter() = default;
	void Bind(const FShaderParameterMap& ParameterMap, const TCHAR* ParameterName, EShaderParameterFlags Flags = SPF_Optional);
	bool IsBound() const { return NumResources > 0; }
	uint32 GetBaseIndex() const { return BaseIndex; }
	uint32 GetNumResources() const { return NumResources; }
	EShaderParameterType GetType() const { return Type; }
	bool operator==(const FShaderResourceParameter&) const = default;

	static const FTypeLayoutDesc& StaticGetTypeLayout();

private:
	uint16 BaseIndex = 0;
	uint8 NumResources = 0;
	EShaderParameterType Type = EShaderParameterType::LooseData;
};
