#pragma once

#include "CoreMinimal.h"
#include "RHIDefinitions.h"

#ifndef RENDERCORE_API
#define RENDERCORE_API DLLEXPORT
#endif

enum class ERDGBuilderFlags : uint8
{
	None = 0,
	AllowParallelExecute = 1 << 0,
};

enum class ERDGPassFlags : uint16
{
	None = 0,
	// Draws into the render targets of its parameter structure, inside a render pass the graph opens.
	Raster = 1 << 0,
	Compute = 1 << 1,
	AsyncCompute = 1 << 2,
	Copy = 1 << 3,
	NeverCull = 1 << 4,
	SkipRenderPass = 1 << 5,
	NeverParallel = 1 << 6,
};

inline constexpr ERDGPassFlags operator|(ERDGPassFlags A, ERDGPassFlags B) { return ERDGPassFlags(uint16(A) | uint16(B)); }
inline constexpr bool EnumHasAnyFlags(ERDGPassFlags Flags, ERDGPassFlags Contains) { return (uint16(Flags) & uint16(Contains)) != 0; }

enum class ERDGTextureFlags : uint8
{
	None = 0,
	MultiFrame = 1 << 0,
	SkipTracking = 1 << 1,
};

// The name of a pass or a graph, formatted once when it is made.
class RENDERCORE_API FRDGEventName
{
public:
	FRDGEventName() = default;
	explicit FRDGEventName(const TCHAR* InText) : Text(InText ? InText : TEXT("")) {}
	template <typename... ArgTypes>
		requires(sizeof...(ArgTypes) > 0)
	explicit FRDGEventName(const TCHAR* Format, ArgTypes... Args) : Text(FString::Printf(Format, Args...))
	{
	}

	const TCHAR* GetTCHAR() const { return *Text; }

private:
	FString Text;
};

#define RDG_EVENT_NAME(Format, ...) FRDGEventName(TEXT(Format), ##__VA_ARGS__)
