#pragma once

#include "RenderGraphAllocator.h"
#include "RenderGraphPass.h"
#include "RenderGraphResources.h"
#include "ShaderParameterMetadata.h"

#include <type_traits>

// A graph of passes built on the rendering thread and executed once on its command list: each
// pass's parameter structure says which textures it reads and which it renders to, and the graph
// transitions them and opens the render pass of a raster pass around its work.
class RENDERCORE_API FRDGBuilder
{
public:
	explicit FRDGBuilder(FRHICommandListImmediate& InRHICmdList, FRDGEventName InName = {}, ERDGBuilderFlags InFlags = ERDGBuilderFlags::None);
	FRDGBuilder(const FRDGBuilder&) = delete;
	~FRDGBuilder();

	// The same pooled texture registered twice gives the same graph texture.
	FRDGTextureRef RegisterExternalTexture(const TRefCountPtr<IPooledRenderTarget>& ExternalPooledTexture, ERDGTextureFlags Flags = ERDGTextureFlags::None);
	FRDGTextureRef RegisterExternalTexture(const TRefCountPtr<IPooledRenderTarget>& ExternalPooledTexture, const TCHAR* NameIfNotRegistered, ERDGTextureFlags Flags = ERDGTextureFlags::None);
	FRDGTextureRef FindExternalTexture(FRHITexture* Texture) const;

	// Value-initialised, owned by the graph and destroyed with the builder.
	template <typename ParameterStructType>
	ParameterStructType* AllocParameters()
	{
		ParameterStructType* Parameters = Allocator.AllocObject<ParameterStructType>();
		check(Parameters);
		return Parameters;
	}

	template <typename ObjectType, typename... ArgTypes>
	ObjectType* AllocObject(ArgTypes&&... Args)
	{
		return Allocator.AllocObject<ObjectType>(std::forward<ArgTypes>(Args)...);
	}

	template <typename ParameterStructType, typename ExecuteLambdaType>
	FRDGPass* AddPass(FRDGEventName&& Name, const ParameterStructType* ParameterStruct, ERDGPassFlags Flags, ExecuteLambdaType&& ExecuteLambda)
	{
		checkf(ParameterStruct, TEXT("Pass %s has no parameter structure"), Name.GetTCHAR());
		using LambdaType = std::decay_t<ExecuteLambdaType>;
		FRDGParameterStruct Parameters(ParameterStruct, ParameterStructType::FTypeInfo::GetStructMetadata());
		FRDGPass* Pass = Allocator.AllocObject<TRDGLambdaPass<ParameterStructType, LambdaType>>(std::move(Name), Parameters, Flags, LambdaType(std::forward<ExecuteLambdaType>(ExecuteLambda)));
		return SetupPass(Pass);
	}

	// Runs every pass in the order added. A builder executes once.
	void Execute();

	int32 GetPassCount() const { return Passes.Num(); }

	FRHICommandListImmediate& RHICmdList;

private:
	FRDGPass* SetupPass(FRDGPass* Pass);
	void ExecutePass(FRDGPass* Pass);
	void TransitionTexture(FRDGTexture* Texture, ERHIAccess Access);

	FRDGEventName BuilderName;
	ERDGBuilderFlags BuilderFlags;
	FRDGAllocator Allocator;
	TArray<FRDGTexture*> ExternalTextures;
	TArray<FRDGPass*> Passes;
	bool bExecuted = false;
};
