/*
 * Supports writer tests at both ends: it uploads reference images into render targets for a writer
 * to read, and it captures the shader parameters that a setter callback writes. Uploads and
 * parameter capture both go through the render-target texture of a target made by
 * MakeRenderTarget. The remaining helpers turn raw bytes, floats and engine strings into forms
 * that tests can compare or print.
 */
#pragma once

// Face render targets, a bound-shader harness and trace helpers shared by the writer tests.
#include "RenderTestEnvironment.h"

#include "CommonRenderResources.h"
#include "CubeMapOutputDeclaration.h"
#include "DomeShaderDeclaration.h"
#include "GlobalShader.h"
#include "MirrorDomeShaderDeclaration.h"
#include "PipelineStateCache.h"
#include "ProjectionReference.h"
#include "RHIStaticStates.h"
#include "ScreenRendering.h"

#include <cstring>
#include <functional>
#include <string>

namespace VelmoraTest
{
namespace Ref = VelmoraReference;

inline FRHITexture* RenderTargetTexture(UTextureRenderTarget2D* Target)
{
	return Target->GetRenderTargetResource()->GetRenderTargetTexture();
}

// Render targets owned by the test, plus the plain-pointer array the writers take.
struct FTargets
{
	// Sole owner of the targets, which makes the struct movable but not copyable. The pointers
	// from Array() dangle once this vector is destroyed, so keep the FTargets alive while a writer
	// uses them.
	std::vector<std::unique_ptr<UTextureRenderTarget2D>> Owned;
	TArray<UTextureRenderTarget2D*> Array() const
	{
		TArray<UTextureRenderTarget2D*> Result;
		for (const auto& Target : Owned)
		{
			Result.Add(Target.get());
		}
		return Result;
	}
};

// One RGBA32F render target per image, filled through its render-target texture.
inline FTargets MakeFaceTargets(const std::vector<Ref::Image>& Images, int32 Size)
{
	FTargets Faces;
	for (const Ref::Image& Image : Images)
	{
		auto Target = MakeRenderTarget(Size, Size);
		// The source pitch is 16 bytes per texel, four 32-bit floats, so a Size of 4 gives 64-byte
		// rows. Each image must hold at least Size * Size tightly packed texels, because nothing
		// here checks its length.
		RHIUpdateTexture2D(RenderTargetTexture(Target.get()), 0, FUpdateTextureRegion2D(0, 0, 0, 0, uint32(Size), uint32(Size)), uint32(Size) * 16,
			reinterpret_cast<const uint8*>(Image.data()));
		Faces.Owned.push_back(std::move(Target));
	}
	return Faces;
}

inline FTargets MakeSceneFaceTargets(const Ref::CubeFaces& Cube)
{
	return MakeFaceTargets(std::vector<Ref::Image>(Cube.faces.begin(), Cube.faces.end()), Cube.size);
}

inline std::vector<float> AsFloats(const TArray<uint8>& Bytes)
{
	// Integer division drops an incomplete trailing float: 18 bytes yield 4 values.
	std::vector<float> Values(size_t(Bytes.Num()) / sizeof(float));
	std::memcpy(Values.data(), Bytes.GetData(), Values.size() * sizeof(float));
	return Values;
}

inline uint32 FloatBits(float Value)
{
	uint32 Bits;
	std::memcpy(&Bits, &Value, sizeof(Bits));
	return Bits;
}

inline std::string Narrow(const FString& Text)
{
	std::string Result;
	for (const TCHAR* C = *Text; *C; ++C)
	{
		// The cast keeps one char per TCHAR, so only ASCII text survives intact.
		Result += char(*C);
	}
	return Result;
}

// The SetShaderParameter entries that Set records on ShaderType's pixel shader, bound by a
// pipeline state inside an open pass, as a writer binds it.
template <typename ShaderType>
TArray<FRHITraceEntry> RecordParameterWrites(const std::function<void(FRHICommandListImmediate&, const TShaderMapRef<ShaderType>&)>& Set)
{
	FRHICommandListImmediate& RHICmdList = FRHICommandListExecutor::GetImmediateCommandList();
	auto Target = MakeRenderTarget(4, 4);
	FRHITexture* Texture = RenderTargetTexture(Target.get());
	RHICmdList.Transition(FRHITransitionInfo(Texture, ERHIAccess::Unknown, ERHIAccess::WritableMask));
	RHICmdList.BeginRenderPass(FRHIRenderPassInfo(Texture, ERenderTargetActions::Clear_Store), TEXT("SetterTest"));

	FGlobalShaderMap* ShaderMap = GetGlobalShaderMap(GShaderPlatformForFeatureLevel[GMaxRHIFeatureLevel]);
	TShaderMapRef<FScreenVS> VertexShader(ShaderMap);
	TShaderMapRef<ShaderType> PixelShader(ShaderMap);
	FGraphicsPipelineStateInitializer Init;
	// Copies the open pass's target formats into Init, so it has to follow BeginRenderPass.
	RHICmdList.ApplyCachedRenderTargets(Init);
	Init.BlendState = TStaticBlendState<>::GetRHI();
	Init.RasterizerState = TStaticRasterizerState<>::GetRHI();
	Init.DepthStencilState = TStaticDepthStencilState<false, CF_Always>::GetRHI();
	Init.BoundShaderState.VertexDeclarationRHI = GFilterVertexDeclaration.VertexDeclarationRHI;
	Init.BoundShaderState.VertexShaderRHI = VertexShader.GetVertexShader();
	Init.BoundShaderState.PixelShaderRHI = PixelShader.GetPixelShader();
	Init.PrimitiveType = PT_TriangleList;
	SetGraphicsPipelineState(RHICmdList, Init, 0);

	// Drops the entries recorded by the pass and pipeline setup, leaving only what Set records.
	RHICmdList.GetTrace().Clear();
	Set(RHICmdList, PixelShader);
	TArray<FRHITraceEntry> Writes;
	for (const FRHITraceEntry& Entry : RHICmdList.GetTrace().GetEntries())
	{
		// EXPECT does not stop the loop, so an unexpected entry fails the test yet is still
		// returned.
		EXPECT_EQ(Entry.Command, ERHITraceCommand::SetShaderParameter) << Narrow(Entry.ToString());
		EXPECT_EQ(Entry.Shader, PixelShader.GetPixelShader()) << "written to another shader than the bound pixel shader";
		Writes.Add(Entry);
	}
	// Ends the pass only after the entries are copied, which keeps its own commands out of Writes.
	RHICmdList.EndRenderPass();
	return Writes;
}
}
