/*
 * Pairs a parameter structure with the work that uses it, so the graph can read the textures a
 * pass needs before running it. FRDGBuilder::AddPass wraps the caller's lambda in a
 * TRDGLambdaPass, and the virtual Execute leads back to that lambda.
 */
#pragma once

#include "RenderGraphResources.h"
#include "RHICommandList.h"

#include <type_traits>

class RENDERCORE_API FRDGPass
{
public:
	FRDGPass(FRDGEventName&& InName, FRDGParameterStruct InParameterStruct, ERDGPassFlags InFlags)
		: Name(std::move(InName)), ParameterStruct(InParameterStruct), Flags(InFlags)
	{
	}
	FRDGPass(const FRDGPass&) = delete;
	virtual ~FRDGPass() = default;

	virtual void Execute(FRHIComputeCommandList& RHICmdList) {}

	const TCHAR* GetName() const { return Name.GetTCHAR(); }
	ERDGPassFlags GetFlags() const { return Flags; }
	const FRDGParameterStruct& GetParameters() const { return ParameterStruct; }
	bool IsParallelExecuteAllowed() const { return !EnumHasAnyFlags(Flags, ERDGPassFlags::NeverParallel); }

private:
	FRDGEventName Name;
	// Holds pointers, not a copy: the structure has to stay alive until the pass has run, as one
	// from AllocParameters does.
	FRDGParameterStruct ParameterStruct;
	ERDGPassFlags Flags;
};

// A pass whose work is a lambda taking the command list (FRHICommandList& for raster passes).
template <typename ParameterStructType, typename ExecuteLambdaType>
class TRDGLambdaPass : public FRDGPass
{
public:
	TRDGLambdaPass(FRDGEventName&& InName, FRDGParameterStruct InParameterStruct, ERDGPassFlags InFlags, ExecuteLambdaType&& InExecuteLambda)
		: FRDGPass(std::move(InName), InParameterStruct, InFlags), ExecuteLambda(std::move(InExecuteLambda))
	{
	}

	void Execute(FRHIComputeCommandList& RHICmdList) override
	{
		// Every list here is the immediate one.
		FRHICommandListImmediate& Immediate = static_cast<FRHICommandListImmediate&>(RHICmdList);
		// A lambda taking FRHICommandListImmediate& cannot bind to the base reference, so it fails
		// this test and gets the immediate list below.
		if constexpr (std::is_invocable_v<ExecuteLambdaType&, FRHICommandList&>)
		{
			ExecuteLambda(static_cast<FRHICommandList&>(Immediate));
		}
		else
		{
			ExecuteLambda(Immediate);
		}
	}

private:
	ExecuteLambdaType ExecuteLambda;
};
