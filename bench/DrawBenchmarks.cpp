// Full-target draws on the device, each against a pass-through draw of the same size in the same run.
#include "VelmoraTestModule.h"

#include "CommonRenderResources.h"
#include "Cube2EquiExecutor.h"
#include "CubeMapOutputDeclaration.h"
#include "DomeShaderDeclaration.h"
#include "MirrorDomeShaderDeclaration.h"
#include "Engine/TextureRenderTarget2D.h"
#include "EngineStartup.h"
#include "GlobalShader.h"
#include "Modules/ModuleManager.h"
#include "PipelineStateCache.h"
#include "RendererInterface.h"
#include "RHIStaticStates.h"
#include "ScreenRendering.h"
#include "ShaderCore.h"
#include "ShaderParameterUtils.h"
#include "TextureResource.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
class FPassThroughPS : public FGlobalShader
{
	DECLARE_GLOBAL_SHADER(FPassThroughPS);

public:
	FPassThroughPS() = default;
	explicit FPassThroughPS(const ShaderMetaType::CompiledShaderInitializerType& Initializer) : FGlobalShader(Initializer)
	{
		SourceTexture.Bind(Initializer.ParameterMap, TEXT("SourceTexture"));
		SourceSampler.Bind(Initializer.ParameterMap, TEXT("SourceSampler"));
	}

	LAYOUT_FIELD(FShaderResourceParameter, SourceTexture);
	LAYOUT_FIELD(FShaderResourceParameter, SourceSampler);
};
IMPLEMENT_SHADER_TYPE(, FPassThroughPS, TEXT("/Bench/Private/PassThrough.usf"), TEXT("PassThroughPS"), SF_Pixel)

constexpr int32 OutputWidth = 4096;
constexpr int32 OutputHeight = 2048;
constexpr int32 FaceSize = 1024;

struct FBenchScene
{
	std::vector<std::unique_ptr<UTextureRenderTarget2D>> FaceTargets;
	TArray<TRefCountPtr<FRHITexture>> Faces;
	std::unique_ptr<UTextureRenderTarget2D> Output;
	FTextureRHIRef PassThroughSource;
};

FBenchScene& Scene()
{
	static FBenchScene Instance;
	return Instance;
}

FRHICommandListImmediate& CmdList()
{
	return FRHICommandListExecutor::GetImmediateCommandList();
}

std::unique_ptr<UTextureRenderTarget2D> MakeTarget(int32 Width, int32 Height)
{
	auto Target = std::make_unique<UTextureRenderTarget2D>();
	Target->InitCustomFormat(uint32(Width), uint32(Height), PF_B8G8R8A8, true);
	return Target;
}

void SetUpScene()
{
	FBenchScene& S = Scene();
	std::vector<uint8> Pixels(size_t(FaceSize) * FaceSize * 4);
	for (int32 Face = 0; Face < 6; ++Face)
	{
		for (size_t i = 0; i < Pixels.size(); ++i)
		{
			Pixels[i] = uint8((i * 7 + Face * 40) & 0xFF);
		}
		S.FaceTargets.push_back(MakeTarget(FaceSize, FaceSize));
		FRHITexture* Texture = S.FaceTargets.back()->GetRenderTargetResource()->GetRenderTargetTexture();
		RHIUpdateTexture2D(Texture, 0, FUpdateTextureRegion2D(0, 0, 0, 0, FaceSize, FaceSize), FaceSize * 4, Pixels.data());
		S.Faces.Add(Texture);
	}
	S.Output = MakeTarget(OutputWidth, OutputHeight);
	S.PassThroughSource = RHICreateTexture(FRHITextureCreateDesc::Create2D(TEXT("PassThroughSource"), OutputWidth, OutputHeight, PF_B8G8R8A8).SetFlags(TexCreate_ShaderResource));
}

void DrawPassThrough()
{
	FRHITexture* Target = Scene().Output->GetRenderTargetResource()->GetRenderTargetTexture();
	FRHICommandListImmediate& RHICmdList = CmdList();
	RHICmdList.BeginRenderPass(FRHIRenderPassInfo(Target, ERenderTargetActions::DontLoad_Store), TEXT("PassThrough"));
	FGlobalShaderMap* Map = GetGlobalShaderMap(GMaxRHIFeatureLevel);
	TShaderMapRef<FScreenVS> VertexShader(Map);
	TShaderMapRef<FPassThroughPS> PixelShader(Map);
	FGraphicsPipelineStateInitializer PSO;
	RHICmdList.ApplyCachedRenderTargets(PSO);
	PSO.BlendState = TStaticBlendState<>::GetRHI();
	PSO.RasterizerState = TStaticRasterizerState<>::GetRHI();
	PSO.DepthStencilState = TStaticDepthStencilState<false, CF_Always>::GetRHI();
	PSO.BoundShaderState.VertexDeclarationRHI = GFilterVertexDeclaration.VertexDeclarationRHI;
	PSO.BoundShaderState.VertexShaderRHI = VertexShader.GetVertexShader();
	PSO.BoundShaderState.PixelShaderRHI = PixelShader.GetPixelShader();
	SetGraphicsPipelineState(RHICmdList, PSO, 0);
	SetTextureParameter(RHICmdList, RHICmdList.GetBoundPixelShader(), PixelShader->SourceTexture, PixelShader->SourceSampler,
		TStaticSamplerState<SF_Bilinear>::GetRHI(), Scene().PassThroughSource);
	FModuleManager::GetModuleChecked<IRendererModule>(FName(TEXT("Renderer")))
		.DrawRectangle(RHICmdList, 0, 0, float(OutputWidth), float(OutputHeight), 0, 0, 1, 1, FIntPoint(OutputWidth, OutputHeight), FIntPoint(1, 1), VertexShader);
	RHICmdList.EndRenderPass();
}

// Each iteration records one draw and waits for the device to finish it.
template <typename DrawFunction>
void RunDraws(benchmark::State& State, DrawFunction Draw)
{
	Draw();
	CmdList().ImmediateFlush(EImmediateFlushType::FlushRHIThread);
	for (auto _ : State)
	{
		Draw();
		CmdList().ImmediateFlush(EImmediateFlushType::FlushRHIThread);
	}
	State.counters["MPixels/s"] = benchmark::Counter(double(OutputWidth) * OutputHeight * double(State.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_PassThrough(benchmark::State& State)
{
	RunDraws(State, DrawPassThrough);
}

void BM_Cube2Equi(benchmark::State& State)
{
	FCube2EquiExecutor Executor;
	Executor.SetTextures(Scene().Output.get(), Scene().Faces);
	RunDraws(State, [&] { Executor.ExecuteShaderRHI(CmdList(), false); });
}

TArray<UTextureRenderTarget2D*> FaceTargets()
{
	TArray<UTextureRenderTarget2D*> Targets;
	for (const std::unique_ptr<UTextureRenderTarget2D>& Face : Scene().FaceTargets)
	{
		Targets.Add(Face.get());
	}
	return Targets;
}

void BM_CubeMap(benchmark::State& State)
{
	RunDraws(State, [] { CubeMapOutputShader::WriteCubeMap_RHI(CmdList(), FaceTargets(), Scene().Output.get(), false); });
}

void BM_DomeMaster(benchmark::State& State)
{
	RunDraws(State, [] { DomeOutputShader::WriteDomeMaster_RHI(CmdList(), FaceTargets(), Scene().Output.get(), 180, FRotator(90, 0, 0), false); });
}

void BM_MirrorDome(benchmark::State& State)
{
	RunDraws(State, []
	{
		MirrorDomeOutputShader::WriteMirrorDome_RHI(CmdList(), FaceTargets(), Scene().Output.get(), 0, FRotator(11, 0, 0), FVector(-2.25, 0, -0.45), FRotator(-90, 0, 0),
			float(OutputWidth) / float(OutputHeight), false);
	});
}

BENCHMARK(BM_PassThrough)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Cube2Equi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_CubeMap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_DomeMaster)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_MirrorDome)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// Collects real times so the ratios can be printed after the table.
class FRatioReporter : public benchmark::ConsoleReporter
{
public:
	void ReportRuns(const std::vector<Run>& Runs) override
	{
		for (const Run& R : Runs)
		{
			Times[R.benchmark_name()] = R.GetAdjustedRealTime();
		}
		ConsoleReporter::ReportRuns(Runs);
	}
	std::map<std::string, double> Times;
};
}

int main(int argc, char** argv)
{
	FEngineStartupOptions Options;
	Options.ShaderCacheDirectory = FString(VELMORA_SHADER_CACHE_DIR);
	FEngineStartup::Init(Options);
	AddShaderSourceDirectoryMapping(FString(TEXT("/Bench")), FString(VELMORA_BENCH_SHADERS_DIR));
	LoadVelmoraShadersModule();
	CmdList().GetTrace().SetEnabled(false);
	SetUpScene();

	benchmark::Initialize(&argc, argv);
	FRatioReporter Reporter;
	benchmark::RunSpecifiedBenchmarks(&Reporter);
	const auto Base = Reporter.Times.find("BM_PassThrough/min_time:1.000/real_time");
	if (Base != Reporter.Times.end())
	{
		for (const auto& [Name, Time] : Reporter.Times)
		{
			if (Name != Base->first)
			{
				std::printf("%s against pass-through (%dx%d): %.2f\n", Name.substr(0, Name.find('/')).c_str(), OutputWidth, OutputHeight, Time / Base->second);
			}
		}
	}
	FEngineStartup::Shutdown();
	return 0;
}
