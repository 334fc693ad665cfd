/*
 * Describes kinds of shader and their compiled objects, and carries parameter locations from
 * reflection to the code that sets them. An FShaderType holds the function pointers that filter,
 * configure and construct one kind of shader. Its ConstructCompiled takes an initializer with the
 * RHI shader and the name-to-allocation map; the FShader base keeps a reference to that RHI
 * shader. Binding looks up the members of a parameter structure in the map and leaves their
 * offsets and slots in Bindings. Callers then reach the RHI shader through a TShaderRef, which
 * checks its frequency before casting.
 */
#pragma once

#include "CoreMinimal.h"
#include "RHI.h"
#include "Serialization/MemoryLayout.h"
#include "ShaderParameters.h"

#include <map>

class FShader;
class FShaderType;

// Name to allocation, as reflection of one compiled shader gives them.
class RENDERCORE_API FShaderParameterMap
{
public:
	struct FParameterAllocation
	{
		uint16 BufferIndex = 0;
		uint16 BaseIndex = 0;
		uint16 Size = 0;
		EShaderParameterType Type = EShaderParameterType::LooseData;
	};

	void AddParameterAllocation(const TCHAR* ParameterName, uint16 BufferIndex, uint16 BaseIndex, uint16 Size, EShaderParameterType Type);
	bool FindParameterAllocation(const TCHAR* ParameterName, uint16& OutBufferIndex, uint16& OutBaseIndex, uint16& OutSize) const;
	// Null when the shader has no parameter of that name; ContainsParameterAllocation is built on
	// this.
	const FParameterAllocation* FindParameterAllocation(const TCHAR* ParameterName) const;
	bool ContainsParameterAllocation(const TCHAR* ParameterName) const { return FindParameterAllocation(ParameterName) != nullptr; }
	TArray<FString> GetAllParameterNames() const;

private:
	// A map keeps its entries in place, so adding a parameter does not move the allocations of the
	// others.
	std::map<std::u16string, FParameterAllocation> Parameters;
};

// Collects preprocessor defines as text. Setting a name again replaces its earlier value,
// whichever overload set it. The number overloads need an exact type: a double such as 0.5 is
// ambiguous between them, while 0.5f picks the float one.
class RENDERCORE_API FShaderCompilerEnvironment
{
public:
	void SetDefine(const TCHAR* Name, const TCHAR* Value) { Defines[FString(Name)] = FString(Value); }
	void SetDefine(const TCHAR* Name, int32 Value) { Defines[FString(Name)] = FString::Printf(TEXT("%d"), Value); }
	void SetDefine(const TCHAR* Name, uint32 Value) { Defines[FString(Name)] = FString::Printf(TEXT("%u"), Value); }
	// Written as 1 or 0 rather than true or false, so the define also works in an #if.
	void SetDefine(const TCHAR* Name, bool bValue) { Defines[FString(Name)] = FString(bValue ? TEXT("1") : TEXT("0")); }
	// Fixed notation with six decimals: 0.5f becomes 0.500000, and a value as small as 0.0000001f
	// becomes 0.000000.
	void SetDefine(const TCHAR* Name, float Value) { Defines[FString(Name)] = FString::Printf(TEXT("%f"), Value); }
	const std::map<FString, FString>& GetDefinitions() const { return Defines; }

private:
	std::map<FString, FString> Defines;
};

struct FShaderPermutationParameters
{
	EShaderPlatform Platform;
	int32 PermutationId;

	explicit FShaderPermutationParameters(EShaderPlatform InPlatform, int32 InPermutationId = 0) : Platform(InPlatform), PermutationId(InPermutationId) {}
};

// A permutation domain without dimensions: only the id 0 exists.
struct TShaderPermutationDomainEmpty
{
	static constexpr int32 PermutationCount = 1;
	// Explicit, so a plain integer does not turn into a domain by accident. Id 0 passes; any
	// other, such as 3, fails the check.
	explicit TShaderPermutationDomainEmpty(int32 PermutationId = 0)
	{
		checkf(PermutationId == 0, TEXT("Invalid shader permutation id %i."), PermutationId);
	}
	int32 ToDimensionValueId() const { return 0; }
};

// Accepts a list of dimensions but drops it: whatever the arguments, the result is the empty
// domain with a PermutationCount of 1.
template <typename... Dimensions>
using TShaderPermutationDomain = TShaderPermutationDomainEmpty;

// What a shader constructor receives. The reference member has no default, so an initializer
// cannot be made without a parameter map.
struct FShaderCompiledShaderInitializerType
{
	const FShaderType* Type = nullptr;
	int32 PermutationId = 0;
	EShaderPlatform Platform = SP_VULKAN_SM5;
	// Refers to the caller's map without copying it, so the map has to outlive the initializer.
	const FShaderParameterMap& ParameterMap;
	TRefCountPtr<FRHIGraphicsShader> RHIShader;
};

class FShaderParametersMetadata;

// Where the members of a shader's parameter structure go in the compiled shader: loose values by
// buffer offset, textures and samplers by slot, each with the member's byte offset in the structure.
class RENDERCORE_API FShaderParameterBindings
{
public:
	// One loose value: ByteSize bytes found at ByteOffset in the structure belong at BaseIndex in
	// the constant buffer BufferIndex. The 16-bit fields limit each offset and size to 65535.
	struct FParameter
	{
		uint16 BufferIndex = 0;
		uint16 BaseIndex = 0;
		uint16 ByteOffset = 0;
		uint16 ByteSize = 0;
	};
	// One texture, sampler or similar: the member at ByteOffset goes to slot BaseIndex, and
	// BaseType tells which kind of resource to read there.
	struct FResourceParameter
	{
		uint16 ByteOffset = 0;
		uint16 BaseIndex = 0;
		// An EUniformBufferBaseType.
		uint8 BaseType = 0;
	};

	// With bShouldBindEverything, a parameter of the compiled shader that no member holds is fatal.
	void BindForLegacyShaderParameters(const FShader* Shader, int32 PermutationId, const FShaderParameterMap& ParameterMap, const FShaderParametersMetadata& StructureMetadata,
		bool bShouldBindEverything = false);

	TArray<FParameter> Parameters;
	TArray<FResourceParameter> ResourceParameters;
	// Stands for no render target slots in the structure. Zero could not serve, since it is the
	// valid offset of a first member.
	static constexpr uint16 kInvalidBufferOffset = 0xFFFF;
	uint16 RenderTargetBindingSlotsOffset = kInvalidBufferOffset;
	// Identifies the structure layout the bindings were made for.
	uint32 StructureLayoutHash = 0;
};

// A compiled shader of some type; the engine's shader maps own these objects.
class RENDERCORE_API FShader
{
public:
	using CompiledShaderInitializerType = FShaderCompiledShaderInitializerType;
	using DerivedType = FShader;

	FShader() = default;
	// Takes over the type, the permutation and a counted reference to the RHI shader. The
	// parameter map is not kept, so a derived constructor has to look up its parameters while the
	// initializer is still at hand.
	explicit FShader(const CompiledShaderInitializerType& Initializer) : Type(Initializer.Type), PermutationId(Initializer.PermutationId), RHIShader(Initializer.RHIShader) {}
	FShader(const FShader&) = default;
	FShader& operator=(const FShader&) = default;
	~FShader() = default;

	const FShaderType* GetType() const { return Type; }
	int32 GetPermutationId() const { return PermutationId; }
	// Null for a default-constructed shader. The pointer carries no reference of its own, so it is
	// good only while something, such as this object, holds the shader.
	FRHIGraphicsShader* GetRHIShader() const { return RHIShader.GetReference(); }
	EShaderFrequency GetFrequency() const;

	static const FTypeLayoutDesc& StaticGetTypeLayout();
	// This and the two functions below are static defaults. A derived shader replaces one by
	// declaring the same name, which hides it; a call through FShader still gets the default.
	static int32 GetRayTracingPayloadType(const int32 PermutationId) { return 0; }
	static void ValidateCompiledResult(EShaderPlatform Platform, const FShaderParameterMap& ParameterMap, TArray<FString>& OutError) {}
	static const FShaderParametersMetadata* GetRootParametersMetadata() { return nullptr; }

	// Binds the members of a parameter structure by name (SHADER_USE_PARAMETER_STRUCT).
	template <typename ParameterStructType>
	void BindForLegacyShaderParameters(FShader* Shader, int32 InPermutationId, const FShaderParameterMap& ParameterMap, bool bShouldBindEverything = false)
	{
		// The layout comes from the structure type's static metadata, so no instance of the
		// structure is needed. The result lands in this object's Bindings, while Shader is just
		// passed along.
		Bindings.BindForLegacyShaderParameters(Shader, InPermutationId, ParameterMap, *ParameterStructType::FTypeInfo::GetStructMetadata(), bShouldBindEverything);
	}

	FShaderParameterBindings Bindings;

private:
	const FShaderType* Type = nullptr;
	int32 PermutationId = 0;
	TRefCountPtr<FRHIGraphicsShader> RHIShader;
};

// A registered kind of shader: source, entry point, frequency and how to construct it.
class RENDERCORE_API FShaderType
{
public:
	using ConstructSerializedType = FShader* (*)();
	using ConstructCompiledType = FShader* (*)(const FShaderCompiledShaderInitializerType&);
	using ShouldCompilePermutationType = bool (*)(const FShaderPermutationParameters&);
	using GetRayTracingPayloadTypeType = int32 (*)(const int32);
	using ModifyCompilationEnvironmentType = void (*)(const FShaderPermutationParameters&, FShaderCompilerEnvironment&);
	using ValidateCompiledResultType = void (*)(EShaderPlatform, const FShaderParameterMap&, TArray<FString>&);

	enum class EShaderTypeForDynamicCast : uint32
	{
		Global,
		Material,
		MeshMaterial,
	};

	// Takes the behaviour of a shader class as plain function pointers, because static functions
	// cannot be virtual. InTotalPermutationCount is the number of permutation ids, with ids
	// counted from 0.
	FShaderType(EShaderTypeForDynamicCast InTypeForDynamicCast, const FTypeLayoutDesc& InTypeLayout, const TCHAR* InName, const TCHAR* InSourceFilename,
		const TCHAR* InFunctionName, EShaderFrequency InFrequency, int32 InTotalPermutationCount, ConstructSerializedType InConstructSerializedRef,
		ConstructCompiledType InConstructCompiledRef, ShouldCompilePermutationType InShouldCompilePermutationRef, GetRayTracingPayloadTypeType InGetRayTracingPayloadTypeRef,
		ModifyCompilationEnvironmentType InModifyCompilationEnvironmentRef, ValidateCompiledResultType InValidateCompiledResultRef, uint32 InTypeSize,
		const FShaderParametersMetadata* InRootParametersMetadata);
	virtual ~FShaderType();
	// Not copyable: the type list and each FShader refer to a type by its address, so a copy would
	// be a different type to them.
	FShaderType(const FShaderType&) = delete;
	FShaderType& operator=(const FShaderType&) = delete;

	const TCHAR* GetName() const { return Name; }
	FName GetFName() const { return TypeName; }
	const TCHAR* GetShaderFilename() const { return SourceFilename; }
	const TCHAR* GetFunctionName() const { return FunctionName; }
	EShaderFrequency GetFrequency() const { return Frequency; }
	int32 GetPermutationCount() const { return TotalPermutationCount; }
	const FTypeLayoutDesc& GetLayout() const { return *TypeLayout; }
	uint32 GetTypeSize() const { return TypeSize; }
	EShaderTypeForDynamicCast GetTypeForDynamicCast() const { return TypeForDynamicCast; }
	// The parameter structure of the type's shaders, or null for loose parameters.
	const FShaderParametersMetadata* GetRootParametersMetadata() const { return RootParametersMetadata; }

	bool ShouldCompilePermutation(const FShaderPermutationParameters& Parameters) const { return ShouldCompilePermutationRef(Parameters); }
	void ModifyCompilationEnvironment(const FShaderPermutationParameters& Parameters, FShaderCompilerEnvironment& Environment) const
	{
		ModifyCompilationEnvironmentRef(Parameters, Environment);
	}
	// Hands back a bare pointer and keeps no record of it here; the caller has to pass the object
	// on to an owner.
	FShader* ConstructCompiled(const FShaderCompiledShaderInitializerType& Initializer) const { return ConstructCompiledRef(Initializer); }
	FShader* ConstructForDeserialization() const { return ConstructSerializedRef(); }

	// Every shader type registered so far, in registration order.
	static TArray<FShaderType*>& GetTypeList();
	static FShaderType* GetShaderTypeByName(const TCHAR* Name);

private:
	EShaderTypeForDynamicCast TypeForDynamicCast;
	const FTypeLayoutDesc* TypeLayout;
	// A bare pointer, like SourceFilename and FunctionName: the text has to stay in memory for as
	// long as the type is used.
	const TCHAR* Name;
	FName TypeName;
	const TCHAR* SourceFilename;
	const TCHAR* FunctionName;
	EShaderFrequency Frequency;
	int32 TotalPermutationCount;
	ConstructSerializedType ConstructSerializedRef;
	ConstructCompiledType ConstructCompiledRef;
	ShouldCompilePermutationType ShouldCompilePermutationRef;
	GetRayTracingPayloadTypeType GetRayTracingPayloadTypeRef;
	ModifyCompilationEnvironmentType ModifyCompilationEnvironmentRef;
	ValidateCompiledResultType ValidateCompiledResultRef;
	uint32 TypeSize;
	const FShaderParametersMetadata* RootParametersMetadata;
};

// A shader object with the map it came from.
template <typename ShaderType>
class TShaderRef
{
public:
	TShaderRef() = default;
	// Implicit, so a raw pointer or nullptr can be passed where a reference is expected. It takes
	// no ownership: the shader object has to outlive the TShaderRef.
	TShaderRef(ShaderType* InShader) : Shader(InShader) {}
	// Lets a reference to a derived shader convert to one of its base, and compiles just where the
	// pointers convert. It goes through GetShader because Shader is private to the other
	// instantiation.
	template <typename OtherType>
	TShaderRef(const TShaderRef<OtherType>& Other) : Shader(Other.GetShader()) {}

	ShaderType* GetShader() const { return Shader; }
	ShaderType* operator->() const
	{
		check(Shader);
		return Shader;
	}
	ShaderType& operator*() const
	{
		check(Shader);
		return *Shader;
	}
	bool IsValid() const { return Shader != nullptr; }
	bool IsNull() const { return Shader == nullptr; }

	// An empty reference gives null, but a shader without its RHI object, or with one of another
	// frequency, fails a check.
	FRHIGraphicsShader* GetRHIShaderBase(EShaderFrequency Frequency) const
	{
		if (!Shader)
		{
			return nullptr;
		}
		FRHIGraphicsShader* RHIShader = GetResourceChecked();
		check(RHIShader->GetFrequency() == Frequency);
		return RHIShader;
	}
	// Needs a non-null Shader, which it does not test itself; GetRHIShaderBase returns before
	// calling it when there is none.
	FRHIGraphicsShader* GetResourceChecked() const
	{
		FRHIGraphicsShader* Resource = Shader->GetRHIShader();
		check(Resource);
		return Resource;
	}
	// The frequency check in GetRHIShaderBase is what justifies the downcast: asking a pixel
	// shader for its vertex shader stops there. Null passes through the cast unchanged.
	FRHIVertexShader* GetVertexShader() const { return static_cast<FRHIVertexShader*>(GetRHIShaderBase(SF_Vertex)); }
	FRHIPixelShader* GetPixelShader() const { return static_cast<FRHIPixelShader*>(GetRHIShaderBase(SF_Pixel)); }

private:
	ShaderType* Shader = nullptr;
};

RENDERCORE_API const TCHAR* GetShaderFrequencyString(EShaderFrequency Frequency);
