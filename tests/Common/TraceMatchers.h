#pragma once

#include "RHICommandList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace VelmoraTest
{
// The commands of a trace without the ones that only name markers, so order tests read as the frame does.
inline std::vector<const FRHITraceEntry*> Commands(const TArray<FRHITraceEntry>& Trace, std::initializer_list<ERHITraceCommand> Skip = {})
{
	std::vector<const FRHITraceEntry*> Out;
	for (const FRHITraceEntry& Entry : Trace)
	{
		if (std::find(Skip.begin(), Skip.end(), Entry.Command) == Skip.end())
		{
			Out.push_back(&Entry);
		}
	}
	return Out;
}

inline std::string Describe(const TArray<FRHITraceEntry>& Trace)
{
	std::string Out;
	for (const FRHITraceEntry& Entry : Trace)
	{
		Out += Entry.ToString().ToUtf8() + "\n";
	}
	return Out;
}

// The vertices a rectangle draw streamed, as (x, y) clip position and (u, v) pairs, for a stream
// laid out as the bound declaration says (position float4 at 0, UV float2 at 16 here).
struct FRectangleVertex
{
	float X, Y, U, V;
};

inline std::vector<FRectangleVertex> StreamedVertices(const FRHITraceEntry& SetStreamSource, uint32 Stride, uint32 UVOffset)
{
	std::vector<FRectangleVertex> Out;
	const uint8* Data = SetStreamSource.Bytes.GetData();
	for (uint32 Offset = 0; Offset + Stride <= uint32(SetStreamSource.Bytes.Num()); Offset += Stride)
	{
		float P[4], T[2];
		std::memcpy(P, Data + Offset, sizeof(P));
		std::memcpy(T, Data + Offset + UVOffset, sizeof(T));
		Out.push_back({P[0], P[1], T[0], T[1]});
	}
	return Out;
}

// Six vertices, two triangles, spanning clip space -1..1 with texture coordinates 0..1.
inline void ExpectFullTargetRectangle(const FRHITraceEntry& SetStreamSource, uint32 Stride, uint32 UVOffset)
{
	const std::vector<FRectangleVertex> Vertices = StreamedVertices(SetStreamSource, Stride, UVOffset);
	ASSERT_EQ(Vertices.size(), 6u);
	auto Extent = [&](float FRectangleVertex::*Member)
	{
		const auto [Lo, Hi] = std::minmax_element(Vertices.begin(), Vertices.end(), [&](const FRectangleVertex& A, const FRectangleVertex& B) { return A.*Member < B.*Member; });
		return std::pair<float, float>((*Lo).*Member, (*Hi).*Member);
	};
	EXPECT_EQ(Extent(&FRectangleVertex::X), std::make_pair(-1.0f, 1.0f));
	EXPECT_EQ(Extent(&FRectangleVertex::Y), std::make_pair(-1.0f, 1.0f));
	EXPECT_EQ(Extent(&FRectangleVertex::U), std::make_pair(0.0f, 1.0f));
	EXPECT_EQ(Extent(&FRectangleVertex::V), std::make_pair(0.0f, 1.0f));
}

// Opaque replace, no culling, depth always passing and never written, one target of the given format.
inline void ExpectOpaqueSingleTargetPipeline(const FGraphicsPipelineStateInitializer& State, EPixelFormat Format)
{
	EXPECT_EQ(State.PrimitiveType, PT_TriangleList);
	ASSERT_TRUE(State.BlendState && State.RasterizerState && State.DepthStencilState);
	EXPECT_TRUE(State.BlendState->Initializer == FBlendStateInitializerRHI{}) << "not opaque blending on every target";
	EXPECT_TRUE((State.RasterizerState->Initializer == FRasterizerStateInitializerRHI{FM_Solid, CM_None, true}));
	EXPECT_TRUE((State.DepthStencilState->Initializer == FDepthStencilStateInitializerRHI{false, CF_Always, false}));
	EXPECT_EQ(State.RenderTargetsEnabled, 1u);
	EXPECT_EQ(State.RenderTargetFormats[0], Format);
}
}
