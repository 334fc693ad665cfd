/*
 * Ties shader classes to static type objects and looks up their compiled instances per platform.
 * DECLARE_GLOBAL_SHADER gives a class its construction and compile hooks, and
 * IMPLEMENT_SHADER_TYPE hands those hooks to the class's StaticType. FGlobalShaderMap is then
 * asked for a shader by the address of that type object and a permutation number. TShaderMapRef
 * wraps the lookup in a typed reference for the calling code.
 */
#pragma once

#include "Shader.h"

#include <memory>
#include <mutex>

class FGlobalShaderType;

// Adds no data to its base; it gives the hooks of global shaders a parameter type of their own.
// The Impl hooks in DECLARE_GLOBAL_SHADER convert the general parameters to it before calling the
// class.
struct FGlobalShaderPermutationParameters : FShaderPermutationParameters
{
	explicit FGlobalShaderPermutationParameters(const FShaderPermutationParameters& Parameters) : FShaderPermutationParameters(Parameters) {}
	// Not explicit, so a bare platform converts to parameters for permutation 0.
	FGlobalShaderPermutationParameters(EShaderPlatform InPlatform, int32 InPermutationId = 0) : FShaderPermutationParameters(InPlatform, InPermutationId) {}
};

// Holds no state of its own: it fixes the dynamic-cast tag to Global and forwards the other
// arguments in the order the base expects. IMPLEMENT_SHADER_TYPE passes its arguments by position,
// so a change of order here must be made there too.
class RENDERCORE_API FGlobalShaderType : public FShaderType
{
public:
	using CompiledShaderInitializerType = FShaderCompiledShaderInitializerType;

	FGlobalShaderType(const FTypeLayoutDesc& InTypeLayout, const TCHAR* InName, const TCHAR* InSourceFilename, const TCHAR* InFunctionName, EShaderFrequency InFrequency,
		int32 InTotalPermutationCount, ConstructSerializedType InConstructSerializedRef, ConstructCompiledType InConstructCompiledRef,
		ShouldCompilePermutationType InShouldCompilePermutationRef, GetRayTracingPayloadTypeType InGetRayTracingPayloadTypeRef,
		ModifyCompilationEnvironmentType InModifyCompilationEnvironmentRef, ValidateCompiledResultType InValidateCompiledResultRef, uint32 InTypeSize,
		const FShaderParametersMetadata* InRootParametersMetadata)
		: FShaderType(EShaderTypeForDynamicCast::Global, InTypeLayout, InName, InSourceFilename, InFunctionName, InFrequency, InTotalPermutationCount,
			  InConstructSerializedRef, InConstructCompiledRef, InShouldCompilePermutationRef, InGetRayTracingPayloadTypeRef, InModifyCompilationEnvironmentRef,
			  InValidateCompiledResultRef, InTypeSize, InRootParametersMetadata)
	{
	}
};

// The compiled global shaders of one platform. Shaders compile on first lookup, from their
// sources through the virtual shader directories, and are cached on disk.
class RENDERCORE_API FGlobalShaderMap
{
public:
	explicit FGlobalShaderMap(EShaderPlatform InPlatform) : Platform(InPlatform) {}
	~FGlobalShaderMap();
	// Entries hold raw shader pointers, and a copy would leave two maps pointing at the same
	// shaders.
	FGlobalShaderMap(const FGlobalShaderMap&) = delete;

	EShaderPlatform GetShaderPlatform() const { return Platform; }

	// Null when the type does not compile for this platform.
	FShader* FindOrCompileShader(const FShaderType* Type, int32 PermutationId) const;

	template <typename ShaderType>
	TShaderRef<ShaderType> GetShader(int32 PermutationId = 0) const
	{
		// The cast relies on StaticType building objects of exactly ShaderType. A class derived
		// from a global shader therefore needs its own DECLARE_GLOBAL_SHADER; otherwise it
		// inherits its parent's StaticType and the lookup is made for the parent.
		const TShaderRef<ShaderType> Shader(static_cast<ShaderType*>(FindOrCompileShader(&ShaderType::StaticType, PermutationId)));
		// A missing shader is a failed check here; code that can cope with null calls
		// FindOrCompileShader directly.
		checkf(Shader.IsValid(), TEXT("Failed to find shader type %s in Platform %s"), ShaderType::StaticType.GetName(), *LegacyShaderPlatformToShaderFormat(Platform).ToString());
		return Shader;
	}

	// Compiles every registered global shader type for the platform; returns how many compiled now.
	int32 CompileAll() const;
	int32 GetNumShaders() const;

private:
	// The type and the permutation number together identify a shader, so one type can fill several
	// entries.
	struct FEntry
	{
		const FShaderType* Type;
		int32 PermutationId;
		FShader* Shader;
	};

	EShaderPlatform Platform;
	// Mutable, like Entries, because the const lookups may compile a shader and store it. Being
	// recursive, it lets a thread that already holds the lock take it again.
	mutable std::recursive_mutex Mutex;
	mutable TArray<FEntry> Entries;
};

RENDERCORE_API FGlobalShaderMap* GetGlobalShaderMap(EShaderPlatform Platform);
RENDERCORE_API FGlobalShaderMap* GetGlobalShaderMap(ERHIFeatureLevel::Type FeatureLevel);

// Where compiled shaders are cached; empty turns the cache off.
RENDERCORE_API void SetShaderCacheDirectory(const FString& Directory);
// Shaders compiled by the compiler (not read from the cache) since start-up.
RENDERCORE_API uint32 GetNumShaderCompilations();

template <typename ShaderType>
class TShaderMapRef : public TShaderRef<ShaderType>
{
public:
	// Goes through GetShader, so ShaderIndex must not be null and a type that does not compile for
	// the platform fails the check there.
	explicit TShaderMapRef(const FGlobalShaderMap* ShaderIndex, int32 PermutationId = 0) : TShaderRef<ShaderType>(ShaderIndex->template GetShader<ShaderType>(PermutationId)) {}
};

// Base class with default compile hooks. They are static, not virtual: a derived class replaces
// one by declaring a function of the same name, which the macro finds because it calls through
// ShaderClass.
class RENDERCORE_API FGlobalShader : public FShader
{
	DECLARE_TYPE_LAYOUT(FGlobalShader)
public:
	using ShaderMetaType = FGlobalShaderType;

	// Both constructors are needed in derived classes too: ConstructSerializedInstance uses the
	// default one and ConstructCompiledInstance the one taking an initializer.
	FGlobalShader() = default;
	explicit FGlobalShader(const ShaderMetaType::CompiledShaderInitializerType& Initializer) : FShader(Initializer) {}

	// By default every permutation is compiled and the environment is left unchanged.
	static bool ShouldCompilePermutation(const FGlobalShaderPermutationParameters& Parameters) { return true; }
	static void ModifyCompilationEnvironment(const FGlobalShaderPermutationParameters& Parameters, FShaderCompilerEnvironment& OutEnvironment) {}
};

// The class body of a global shader: its type, construction, compile hooks and frozen layout.
#define DECLARE_GLOBAL_SHADER(ShaderClass) \
public: \
	using FPermutationDomain = TShaderPermutationDomain<>; \
	using ShaderMetaType = FGlobalShaderType; \
	static ShaderMetaType StaticType; \
	static FShader* ConstructSerializedInstance() { return new ShaderClass(); } \
	static FShader* ConstructCompiledInstance(const ShaderMetaType::CompiledShaderInitializerType& Initializer) { return new ShaderClass(Initializer); } \
	static bool ShouldCompilePermutationImpl(const FShaderPermutationParameters& Parameters) \
	{ \
		return ShaderClass::ShouldCompilePermutation(FGlobalShaderPermutationParameters(Parameters)); \
	} \
	static void ModifyCompilationEnvironmentImpl(const FShaderPermutationParameters& Parameters, FShaderCompilerEnvironment& OutEnvironment) \
	{ \
		const FPermutationDomain PermutationVector(Parameters.PermutationId); \
		ShaderClass::ModifyCompilationEnvironment(FGlobalShaderPermutationParameters(Parameters), OutEnvironment); \
	} \
	DECLARE_TYPE_LAYOUT(ShaderClass) \
public:

// Registers the type with its source file, entry point and frequency when the library loads.
#define IMPLEMENT_SHADER_TYPE(TemplatePrefix, ShaderClass, SourceFilename, FunctionName, Frequency) \
	TemplatePrefix ShaderClass::ShaderMetaType ShaderClass::StaticType( \
		ShaderClass::StaticGetTypeLayout(), \
		TEXT(#ShaderClass), \
		SourceFilename, \
		FunctionName, \
		Frequency, \
		ShaderClass::FPermutationDomain::PermutationCount, \
		ShaderClass::ConstructSerializedInstance, \
		ShaderClass::ConstructCompiledInstance, \
		ShaderClass::ShouldCompilePermutationImpl, \
		FShader::GetRayTracingPayloadType, \
		ShaderClass::ModifyCompilationEnvironmentImpl, \
		FShader::ValidateCompiledResult, \
		sizeof(ShaderClass), \
		ShaderClass::GetRootParametersMetadata());

// Leaves the template prefix empty and wraps both names in TEXT, so they must be string literals.
// It defines the static member StaticType, so use it once per class, in a source file and not in a
// header.
#define IMPLEMENT_GLOBAL_SHADER(ShaderClass, SourceFilename, FunctionName, Frequency) \
	IMPLEMENT_SHADER_TYPE(, ShaderClass, TEXT(SourceFilename), TEXT(FunctionName), Frequency)
