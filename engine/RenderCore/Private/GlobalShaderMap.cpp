/*
 * Compiles global shaders on first request and keeps them in one map per platform. A miss in
 * FindOrCompileShader goes to CompileShader, which gathers the type's defines, runs the compiler
 * backend, turns its reflection into parameter and binding tables, creates the RHI shader and lets
 * the type construct the engine object. The map's mutex is held through the whole compile, so a
 * second thread asking for the same shader waits and then finds it. The cache directory has its
 * own mutex and is read anew for each compile, so a change affects later compiles only.
 */
#include "GlobalShader.h"
#include "ShaderCore.h"

#include "ShaderCompiler.h"

#include <fstream>
#include <sstream>

namespace
{
std::mutex GCacheDirectoryMutex;
FString GShaderCacheDirectory;

FString ShaderCacheDirectory()
{
	std::lock_guard Lock(GCacheDirectoryMutex);
	return GShaderCacheDirectory;
}

// Source reader handed to the compiler backend. It returns nullopt both for a virtual path without
// a real file path and for a file that can't be opened; an empty file that opens gives an empty
// string.
std::optional<std::string> ReadVirtualFile(const std::string& VirtualPath)
{
	const FString RealPath = GetShaderSourceFilePath(FString(VirtualPath.c_str()));
	if (RealPath.IsEmpty())
	{
		return std::nullopt;
	}
	std::ifstream File(RealPath.ToUtf8(), std::ios::binary);
	if (!File)
	{
		return std::nullopt;
	}
	std::ostringstream Text;
	Text << File.rdbuf();
	return Text.str();
}

// Reflection to the engine's parameter map: loose values by buffer offset (only those the entry
// point reads), textures and samplers by binding.
void BuildParameterMap(const ShaderCompilerBackend::FReflection& Reflection, FShaderParameterMap& OutMap, FRHIShaderBindingLayout& OutLayout, EShaderFrequency Frequency)
{
	using namespace ShaderCompilerBackend;
	// Anything but a vertex shader counts as a pixel shader here, which holds because
	// CompileShader checks the frequency first.
	OutLayout.DescriptorSet = DescriptorSetForStage(Frequency == SF_Vertex ? EStage::Vertex : EStage::Pixel);
	if (const FUniformBlock* Block = FindGlobalBlock(Reflection))
	{
		OutLayout.bHasLooseParameters = true;
		OutLayout.LooseParameterBinding = Block->Binding;
		OutLayout.LooseParameterSize = Block->Size;
		for (const FUniformMember& Member : Block->Members)
		{
			if (Member.bActive)
			{
				OutMap.AddParameterAllocation(*FString(Member.Name.c_str()), 0, uint16(Member.Offset), uint16(Member.Size), EShaderParameterType::LooseData);
			}
		}
	}
	for (const FResource& Resource : Reflection.Resources)
	{
		FRHIShaderBindingLayout::FResourceSlot Slot;
		Slot.Binding = Resource.Binding;
		EShaderParameterType Type = EShaderParameterType::SRV;
		switch (Resource.Kind)
		{
		case EResourceKind::Sampler:
			Slot.Kind = FRHIShaderBindingLayout::FResourceSlot::EKind::Sampler;
			Type = EShaderParameterType::Sampler;
			break;
		case EResourceKind::StorageTexture:
			Slot.Kind = FRHIShaderBindingLayout::FResourceSlot::EKind::StorageTexture;
			Type = EShaderParameterType::UAV;
			break;
		// Storage buffers and storage textures are both UAVs in the parameter map; only the slot
		// kind tells them apart for binding.
		case EResourceKind::StorageBuffer:
			Slot.Kind = FRHIShaderBindingLayout::FResourceSlot::EKind::StorageBuffer;
			Type = EShaderParameterType::UAV;
			break;
		// Every remaining resource kind is bound as a sampled texture, with the SRV type set
		// above.
		default:
			Slot.Kind = FRHIShaderBindingLayout::FResourceSlot::EKind::Texture;
			break;
		}
		OutLayout.Resources.Add(Slot);
		OutMap.AddParameterAllocation(*FString(Resource.Name.c_str()), 0, uint16(Resource.Binding), uint16(Resource.DescriptorCount), Type);
	}
}

FShader* CompileShader(const FShaderType* Type, int32 PermutationId, EShaderPlatform Platform)
{
	const FShaderPermutationParameters Parameters(Platform, PermutationId);
	// Null here means that the type declined this permutation. A failed compile does not come back
	// as null but stops at the checkf below.
	if (!Type->ShouldCompilePermutation(Parameters))
	{
		return nullptr;
	}
	FShaderCompilerEnvironment Environment;
	Type->ModifyCompilationEnvironment(Parameters, Environment);

	ShaderCompilerBackend::FCompileRequest Request;
	Request.VirtualPath = FString(Type->GetShaderFilename()).ToUtf8();
	Request.EntryPoint = FString(Type->GetFunctionName()).ToUtf8();
	checkf(Type->GetFrequency() == SF_Vertex || Type->GetFrequency() == SF_Pixel, TEXT("Shader type %s: only vertex and pixel shaders are supported"), Type->GetName());
	Request.Stage = Type->GetFrequency() == SF_Vertex ? ShaderCompilerBackend::EStage::Vertex : ShaderCompilerBackend::EStage::Pixel;
	for (const auto& [Name, Value] : Environment.GetDefinitions())
	{
		Request.Defines.emplace_back(Name.ToUtf8(), Value.ToUtf8());
	}
	Request.CacheDir = ShaderCacheDirectory().ToUtf8();

	const ShaderCompilerBackend::FCompileResult Result = ShaderCompilerBackend::Compile(Request, ReadVirtualFile);
	checkf(Result.bSucceeded, TEXT("Shader type %s (%s, entry %s) failed to compile:\n%s"), Type->GetName(), Type->GetShaderFilename(), Type->GetFunctionName(), Result.Errors.c_str());

	FShaderParameterMap ParameterMap;
	FRHIShaderBindingLayout Layout;
	BuildParameterMap(Result.Reflection, ParameterMap, Layout, Type->GetFrequency());
	TArray<uint32> Code(Result.Spirv.data(), int32(Result.Spirv.size()));
	TRefCountPtr<FRHIGraphicsShader> RHIShader;
	if (Type->GetFrequency() == SF_Vertex)
	{
		// The vertex and pixel creators return different reference types. RHIShader takes its own
		// count through the raw pointer before the temporary reference is dropped at the end of
		// the statement.
		RHIShader = RHICreateVertexShader(std::move(Code), FString(Type->GetFunctionName()), Layout, FString(Type->GetName())).GetReference();
	}
	else
	{
		RHIShader = RHICreatePixelShader(std::move(Code), FString(Type->GetFunctionName()), Layout, FString(Type->GetName())).GetReference();
	}
	const FShaderCompiledShaderInitializerType Initializer{Type, PermutationId, Platform, ParameterMap, RHIShader};
	return Type->ConstructCompiled(Initializer);
}
}

FGlobalShaderMap::~FGlobalShaderMap()
{
	for (const FEntry& Entry : Entries)
	{
		const FTypeLayoutDesc& Layout = Entry.Type->GetLayout();
		if (Layout.DestroyFunc)
		{
			// The object is destroyed in place first, and only then is its memory given back.
			Layout.DestroyFunc(Entry.Shader, Layout, nullptr, false);
			FMemory::Free(Entry.Shader);
		}
	}
}

FShader* FGlobalShaderMap::FindOrCompileShader(const FShaderType* Type, int32 PermutationId) const
{
	std::lock_guard Lock(Mutex);
	for (const FEntry& Entry : Entries)
	{
		if (Entry.Type == Type && Entry.PermutationId == PermutationId)
		{
			return Entry.Shader;
		}
	}
	// The cast is needed only because the type list holds non-const pointers; the type is not
	// changed.
	const bool bRegistered = FShaderType::GetTypeList().Contains(const_cast<FShaderType*>(Type));
	// The registration test comes first so that an unregistered pointer is not dereferenced. With
	// a count of 4, permutations 0 to 3 are valid, and 4 or -1 gives null.
	if (!bRegistered || PermutationId < 0 || PermutationId >= Type->GetPermutationCount())
	{
		return nullptr;
	}
	FShader* Shader = CompileShader(Type, PermutationId, Platform);
	// A declined permutation is not remembered, so each new request asks the type again.
	if (Shader)
	{
		Entries.Add(FEntry{Type, PermutationId, Shader});
	}
	return Shader;
}

int32 FGlobalShaderMap::CompileAll() const
{
	// FindOrCompileShader locks the same mutex again on this thread, so this relies on Mutex being
	// recursive.
	std::lock_guard Lock(Mutex);
	const int32 Before = Entries.Num();
	const TArray<FShaderType*> Types = FShaderType::GetTypeList();
	for (const FShaderType* Type : Types)
	{
		if (Type->GetTypeForDynamicCast() == FShaderType::EShaderTypeForDynamicCast::Global)
		{
			for (int32 PermutationId = 0; PermutationId < Type->GetPermutationCount(); ++PermutationId)
			{
				FindOrCompileShader(Type, PermutationId);
			}
		}
	}
	// Counts only what this call added: with 3 entries before and 10 after, the result is 7, and a
	// second call normally gives 0.
	return Entries.Num() - Before;
}

int32 FGlobalShaderMap::GetNumShaders() const
{
	std::lock_guard Lock(Mutex);
	return Entries.Num();
}

FGlobalShaderMap* GetGlobalShaderMap(EShaderPlatform Platform)
{
	static FGlobalShaderMap* Maps[SP_NumPlatforms] = {};
	static std::mutex MapsMutex;
	// Held across the lookup and the creation, so two threads can't each make a map for the same
	// platform.
	std::lock_guard Lock(MapsMutex);
	check(Platform < SP_NumPlatforms);
	if (!Maps[Platform])
	{
		// Lives until the process ends; its shaders outlive every draw that uses them.
		Maps[Platform] = new FGlobalShaderMap(Platform);
	}
	return Maps[Platform];
}

FGlobalShaderMap* GetGlobalShaderMap(ERHIFeatureLevel::Type FeatureLevel)
{
	return GetGlobalShaderMap(GShaderPlatformForFeatureLevel[FeatureLevel]);
}

void SetShaderCacheDirectory(const FString& Directory)
{
	std::lock_guard Lock(GCacheDirectoryMutex);
	GShaderCacheDirectory = Directory;
}

uint32 GetNumShaderCompilations()
{
	return uint32(ShaderCompilerBackend::GetRealCompileCount());
}
