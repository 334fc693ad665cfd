// Full-target draws on the device, each against a pass-through draw of the same size in the same run.
#include "VelmoraTestModule.h"

#include "CommonRenderResources.h"
#include "Cube2EquiExecutor.h"
#include "QuorvanePostProcess.h"
#include "CubeMapOutputDeclaration.h"
#include "DomeShaderDeclaration.h"
#include "MirrorDomeShaderDeclaration.h"
#include "Engine/TextureRenderTarget2D.h"
#include "EngineStartup.h"
#include "GlobalShader.h"
#include "Modules/ModuleManager.h"
#include "PipelineStateCache.h"
#include "RenderingThread.h"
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
constexpr double OutputPixels = double(OutputWidth) * OutputHeight;
constexpr double FacePixels = 6.0 * FaceSize * FaceSize;

struct FBenchScene
{
	std::vector<std::unique_ptr<UTextureRenderTarget2D>> FaceTargets;
	TArray<TRefCountPtr<FRHITexture>> Faces;
	std::unique_ptr<UTextureRenderTarget2D> Output;
	FTextureRHIRef PassThroughSource;
	// As many pixels as the six faces, for the bloom's yardstick.
	std::unique_ptr<UTextureRenderTarget2D> FacesSizedOutput;
	FTextureRHIRef FacesSizedSource;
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
	S.FacesSizedOutput = MakeTarget(3 * FaceSize, 2 * FaceSize);
	S.FacesSizedSource = RHICreateTexture(FRHITextureCreateDesc::Create2D(TEXT("FacesSizedSource"), 3 * FaceSize, 2 * FaceSize, PF_B8G8R8A8).SetFlags(TexCreate_ShaderResource));
}

void DrawPassThrough(UTextureRenderTarget2D* Output, FRHITexture* Source)
{
	FRHITexture* Target = Output->GetRenderTargetResource()->GetRenderTargetTexture();
	const FIntPoint Size = Target->GetSizeXY();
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
		TStaticSamplerState<SF_Bilinear>::GetRHI(), Source);
	FModuleManager::GetModuleChecked<IRendererModule>(FName(TEXT("Renderer")))
		.DrawRectangle(RHICmdList, 0, 0, float(Size.X), float(Size.Y), 0, 0, 1, 1, Size, FIntPoint(1, 1), VertexShader);
	RHICmdList.EndRenderPass();
}

// Each iteration records one draw and waits for the device to finish it.
template <typename DrawFunction>
void RunDraws(benchmark::State& State, double PixelsPerDraw, DrawFunction Draw)
{
	Draw();
	CmdList().ImmediateFlush(EImmediateFlushType::FlushRHIThread);
	for (auto _ : State)
	{
		Draw();
		CmdList().ImmediateFlush(EImmediateFlushType::FlushRHIThread);
	}
	State.counters["MPixels/s"] = benchmark::Counter(PixelsPerDraw * double(State.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_PassThrough(benchmark::State& State)
{
	RunDraws(State, OutputPixels, [] { DrawPassThrough(Scene().Output.get(), Scene().PassThroughSource); });
}

void BM_PassThroughSixFacesOfPixels(benchmark::State& State)
{
	RunDraws(State, FacePixels, [] { DrawPassThrough(Scene().FacesSizedOutput.get(), Scene().FacesSizedSource); });
}

void BM_Cube2Equi(benchmark::State& State)
{
	FCube2EquiExecutor Executor;
	Executor.SetTextures(Scene().Output.get(), Scene().Faces);
	RunDraws(State, OutputPixels, [&] { Executor.ExecuteShaderRHI(CmdList(), false); });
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
	RunDraws(State, OutputPixels, [] { CubeMapOutputShader::WriteCubeMap_RHI(CmdList(), FaceTargets(), Scene().Output.get(), false); });
}

void BM_DomeMaster(benchmark::State& State)
{
	RunDraws(State, OutputPixels, [] { DomeOutputShader::WriteDomeMaster_RHI(CmdList(), FaceTargets(), Scene().Output.get(), 180, FRotator(90, 0, 0), false); });
}

void BM_MirrorDome(benchmark::State& State)
{
	RunDraws(State, OutputPixels, []
	{
		MirrorDomeOutputShader::WriteMirrorDome_RHI(CmdList(), FaceTargets(), Scene().Output.get(), 0, FRotator(11, 0, 0), FVector(-2.25, 0, -0.45), FRotator(-90, 0, 0),
			float(OutputWidth) / float(OutputHeight), false);
	});
}

// One whole bloom over six 1024 faces, written back into them.
void BM_Bloom(benchmark::State& State)
{
	FQuorvanePostProcess Bloom;
	FlushRenderingCommands();
	FLinearColor Tints[6] = {FLinearColor::White, FLinearColor::White, FLinearColor::White, FLinearColor::White, FLinearColor::White, FLinearColor::White};
	float BlurSizes[6] = {4, 4, 4, 4, 4, 4};
	RunDraws(State, FacePixels, [&] { Bloom.ApplyBloom_RenderThread(CmdList(), FaceTargets(), 1.0f, 0.8f, 0.0f, 0.0f, Tints, BlurSizes); });
}

BENCHMARK(BM_PassThrough)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Cube2Equi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_CubeMap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_DomeMaster)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_MirrorDome)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PassThroughSixFacesOfPixels)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Bloom)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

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
	auto Time = [&](const char* Name) { const auto It = Reporter.Times.find(std::string(Name) + "/min_time:1.000/real_time"); return It == Reporter.Times.end() ? 0.0 : It->second; };
	if (const double Base = Time("BM_PassThrough"))
	{
		for (const char* Name : {"BM_Cube2Equi", "BM_CubeMap", "BM_DomeMaster", "BM_MirrorDome"})
		{
			if (Time(Name))
			{
				std::printf("%s against pass-through (%dx%d): %.2f\n", Name, OutputWidth, OutputHeight, Time(Name) / Base);
			}
		}
	}
	if (Time("BM_PassThroughSixFacesOfPixels") && Time("BM_Bloom"))
	{
		std::printf("BM_Bloom (six %d faces) against pass-through of the same pixel count (%dx%d): %.2f\n", FaceSize, 3 * FaceSize, 2 * FaceSize,
			Time("BM_Bloom") / Time("BM_PassThroughSixFacesOfPixels"));
	}
	// The targets release their resources while the engine still runs.
	Scene() = FBenchScene();
	FEngineStartup::Shutdown();
	return 0;
}
