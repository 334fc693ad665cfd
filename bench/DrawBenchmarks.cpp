// Full-target draws on the device, and the receive and send of a video frame, each against a
// pass-through draw of the same size in the same run.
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
#include "ZYLMediaUtils.h"
#include "ZYLNDIReceiverShader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// The yardstick's pixel shader. DrawPassThrough pairs it with FScreenVS and hands it one texture
// and one sampler.
class FPassThroughPS : public FGlobalShader
{
	DECLARE_GLOBAL_SHADER(FPassThroughPS);

public:
	FPassThroughPS() = default;
	explicit FPassThroughPS(const ShaderMetaType::CompiledShaderInitializerType& Initializer) : FGlobalShader(Initializer)
	{
		// Parameters are found by name, so these strings have to match the names declared in
		// PassThrough.usf.
		SourceTexture.Bind(Initializer.ParameterMap, TEXT("SourceTexture"));
		SourceSampler.Bind(Initializer.ParameterMap, TEXT("SourceSampler"));
	}

	LAYOUT_FIELD(FShaderResourceParameter, SourceTexture);
	LAYOUT_FIELD(FShaderResourceParameter, SourceSampler);
};
// The /Bench prefix is a virtual directory that main maps to a real one; the shader's source
// cannot be found before that.
IMPLEMENT_SHADER_TYPE(, FPassThroughPS, TEXT("/Bench/Private/PassThrough.usf"), TEXT("PassThroughPS"), SF_Pixel)

constexpr int32 OutputWidth = 4096;
constexpr int32 OutputHeight = 2048;
constexpr int32 FaceSize = 1024;
// The cast comes first, so the product is computed in double: 4096 * 2048 = 8388608 pixels a draw.
constexpr double OutputPixels = double(OutputWidth) * OutputHeight;
// 6 * 1024 * 1024 = 6291456 pixels, the same count as the 3072x2048 target that the bloom is
// compared with.
constexpr double FacePixels = 6.0 * FaceSize * FaceSize;
constexpr int32 FrameWidth = 1920;
constexpr int32 FrameHeight = 1080;
constexpr double FramePixels = double(FrameWidth) * FrameHeight;

// Inputs and targets shared by the benchmarks. SetUpScene fills it once the engine runs, and main
// empties it before the engine shuts down, since the members hold device textures.
struct FBenchScene
{
	std::vector<std::unique_ptr<UTextureRenderTarget2D>> FaceTargets;
	// The textures of FaceTargets, in the same order, for the one draw that takes textures and not
	// render targets.
	TArray<TRefCountPtr<FRHITexture>> Faces;
	std::unique_ptr<UTextureRenderTarget2D> Output;
	FTextureRHIRef PassThroughSource;
	// As many pixels as the six faces, for the bloom's yardstick.
	std::unique_ptr<UTextureRenderTarget2D> FacesSizedOutput;
	FTextureRHIRef FacesSizedSource;
	// A 1080p video frame: received as bytes into FrameTarget, sent from the linear LinearFrame.
	std::unique_ptr<UTextureRenderTarget2D> FrameTarget;
	FTextureRHIRef FramePassThroughSource;
	// Both frames are tightly packed, so a row's stride is the vector's size divided by
	// FrameHeight.
	std::vector<uint8> UyvyFrame;
	std::vector<uint8> BgraFrame;
	std::unique_ptr<UTextureRenderTarget2D> LinearFrame;
	// Half as wide as the frame, 960 texels for 1920 pixels, while SentBgraFrame has one texel per
	// pixel.
	TRefCountPtr<FRHITexture> SentUyvyFrame;
	TRefCountPtr<FRHITexture> SentBgraFrame;
};

// The instance is a function-local static, destroyed only at process exit. That is after the
// engine's shutdown, so by then it must hold no textures.
FBenchScene& Scene()
{
	static FBenchScene Instance;
	return Instance;
}

FRHICommandListImmediate& CmdList()
{
	return FRHICommandListExecutor::GetImmediateCommandList();
}

// The last argument of InitCustomFormat forces linear gamma, so the target's format alone does not
// bring in an sRGB conversion.
std::unique_ptr<UTextureRenderTarget2D> MakeTarget(int32 Width, int32 Height, EPixelFormat Format = PF_B8G8R8A8)
{
	auto Target = std::make_unique<UTextureRenderTarget2D>();
	Target->InitCustomFormat(uint32(Width), uint32(Height), Format, true);
	return Target;
}

// Fills a frame with a repeatable pattern. As 13 is odd, any 256 bytes in a row within one
// 4096-byte block take all 256 values, and each further block is shifted by one: byte 1 is 13,
// byte 4097 is 14.
std::vector<uint8> MakeFrameBytes(size_t Size)
{
	std::vector<uint8> Bytes(Size);
	for (size_t i = 0; i < Size; ++i)
	{
		Bytes[i] = uint8((i * 13 + i / 4096) & 0xFF);
	}
	return Bytes;
}

void SetUpScene()
{
	FBenchScene& S = Scene();
	// Four bytes per pixel, 4 MiB in all. The buffer is refilled for each face, so a face's upload
	// has to come before the next fill.
	std::vector<uint8> Pixels(size_t(FaceSize) * FaceSize * 4);
	for (int32 Face = 0; Face < 6; ++Face)
	{
		for (size_t i = 0; i < Pixels.size(); ++i)
		{
			// The face's offset keeps the six images apart: face 0 starts 0, 7, 14 and face 5
			// starts 200, 207, 214.
			Pixels[i] = uint8((i * 7 + Face * 40) & 0xFF);
		}
		S.FaceTargets.push_back(MakeTarget(FaceSize, FaceSize));
		FRHITexture* Texture = S.FaceTargets.back()->GetRenderTargetResource()->GetRenderTargetTexture();
		// The source pitch is in bytes, 1024 * 4 = 4096, not in pixels.
		RHIUpdateTexture2D(Texture, 0, FUpdateTextureRegion2D(0, 0, 0, 0, FaceSize, FaceSize), FaceSize * 4, Pixels.data());
		S.Faces.Add(Texture);
	}
	S.Output = MakeTarget(OutputWidth, OutputHeight);
	S.PassThroughSource = RHICreateTexture(FRHITextureCreateDesc::Create2D(TEXT("PassThroughSource"), OutputWidth, OutputHeight, PF_B8G8R8A8).SetFlags(TexCreate_ShaderResource));
	// Three faces wide and two high, so that its pixel count equals that of the six faces.
	S.FacesSizedOutput = MakeTarget(3 * FaceSize, 2 * FaceSize);
	S.FacesSizedSource = RHICreateTexture(FRHITextureCreateDesc::Create2D(TEXT("FacesSizedSource"), 3 * FaceSize, 2 * FaceSize, PF_B8G8R8A8).SetFlags(TexCreate_ShaderResource));

	S.FrameTarget = MakeTarget(FrameWidth, FrameHeight);
	S.FramePassThroughSource = RHICreateTexture(FRHITextureCreateDesc::Create2D(TEXT("FramePassThroughSource"), FrameWidth, FrameHeight, PF_B8G8R8A8).SetFlags(TexCreate_ShaderResource));
	// A pixel pair takes four bytes, so a UYVY row is 960 * 4 = 3840 bytes, half of the 7680 that
	// a BGRA row takes.
	S.UyvyFrame = MakeFrameBytes(size_t(FrameWidth / 2) * 4 * FrameHeight);
	S.BgraFrame = MakeFrameBytes(size_t(FrameWidth) * 4 * FrameHeight);
	// A floating-point target, because the send benchmarks measure the conversion from linear
	// values to sRGB as well as the change of layout.
	S.LinearFrame = MakeTarget(FrameWidth, FrameHeight, PF_FloatRGBA);
	// A UYVY texel holds a pixel pair.
	S.SentUyvyFrame = RHICreateTexture(FRHITextureCreateDesc::Create2D(TEXT("SentUyvyFrame"), FrameWidth / 2, FrameHeight, PF_B8G8R8A8).SetFlags(TexCreate_ShaderResource));
	S.SentBgraFrame = RHICreateTexture(FRHITextureCreateDesc::Create2D(TEXT("SentBgraFrame"), FrameWidth, FrameHeight, PF_B8G8R8A8).SetFlags(TexCreate_ShaderResource));
}

// Draws Source over the whole of Output. It uses the immediate command list and opens its own
// render pass, so no pass may be open when it is called.
void DrawPassThrough(UTextureRenderTarget2D* Output, FRHITexture* Source)
{
	FRHITexture* Target = Output->GetRenderTargetResource()->GetRenderTargetTexture();
	const FIntPoint Size = Target->GetSizeXY();
	FRHICommandListImmediate& RHICmdList = CmdList();
	// The old contents need not be loaded, since the rectangle below covers the target completely.
	RHICmdList.BeginRenderPass(FRHIRenderPassInfo(Target, ERenderTargetActions::DontLoad_Store), TEXT("PassThrough"));
	FGlobalShaderMap* Map = GetGlobalShaderMap(GMaxRHIFeatureLevel);
	TShaderMapRef<FScreenVS> VertexShader(Map);
	TShaderMapRef<FPassThroughPS> PixelShader(Map);
	FGraphicsPipelineStateInitializer PSO;
	// Takes the target formats from the pass just begun, so it has to follow BeginRenderPass and
	// come before the pipeline state is set.
	RHICmdList.ApplyCachedRenderTargets(PSO);
	PSO.BlendState = TStaticBlendState<>::GetRHI();
	PSO.RasterizerState = TStaticRasterizerState<>::GetRHI();
	// Depth is neither written nor tested: the pass has no depth target.
	PSO.DepthStencilState = TStaticDepthStencilState<false, CF_Always>::GetRHI();
	PSO.BoundShaderState.VertexDeclarationRHI = GFilterVertexDeclaration.VertexDeclarationRHI;
	PSO.BoundShaderState.VertexShaderRHI = VertexShader.GetVertexShader();
	PSO.BoundShaderState.PixelShaderRHI = PixelShader.GetPixelShader();
	// This binds the pixel shader that GetBoundPixelShader returns on the next line, so the
	// texture can only be set afterwards.
	SetGraphicsPipelineState(RHICmdList, PSO, 0);
	SetTextureParameter(RHICmdList, RHICmdList.GetBoundPixelShader(), PixelShader->SourceTexture, PixelShader->SourceSampler,
		TStaticSamplerState<SF_Bilinear>::GetRHI(), Source);
	// The source rectangle is 1x1 in a texture declared as 1x1, so the coordinates run from 0 to 1
	// and the whole source is drawn whatever its real size.
	FModuleManager::GetModuleChecked<IRendererModule>(FName(TEXT("Renderer")))
		.DrawRectangle(RHICmdList, 0, 0, float(Size.X), float(Size.Y), 0, 0, 1, 1, Size, FIntPoint(1, 1), VertexShader);
	RHICmdList.EndRenderPass();
}

// Each iteration records one draw and waits for the device to finish it.
template <typename DrawFunction>
void RunDraws(benchmark::State& State, double PixelsPerDraw, DrawFunction Draw)
{
	// One draw outside the timed loop pays for first-use work, such as creating the pipeline state
	// or the receiver's upload texture.
	Draw();
	// Without this wait the first timed iteration would also be charged for the untimed draw.
	CmdList().ImmediateFlush(EImmediateFlushType::FlushRHIThread);
	for (auto _ : State)
	{
		Draw();
		CmdList().ImmediateFlush(EImmediateFlushType::FlushRHIThread);
	}
	// kIsRate divides the total by the elapsed time: 100 draws of 8388608 pixels in one second
	// give about 838.9.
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

// The executor and its textures are set up once, so the loop times only ExecuteShaderRHI and the
// wait.
void BM_Cube2Equi(benchmark::State& State)
{
	FCube2EquiExecutor Executor;
	Executor.SetTextures(Scene().Output.get(), Scene().Faces);
	RunDraws(State, OutputPixels, [&] { Executor.ExecuteShaderRHI(CmdList(), false); });
}

// Raw pointers to the scene's faces, in the scene's order; the scene keeps ownership. The draws
// that call this build the array anew each time, so its small cost is part of their timings.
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
		// The ratio passed near the end is the output's width over its height, 4096 / 2048 = 2.
		MirrorDomeOutputShader::WriteMirrorDome_RHI(CmdList(), FaceTargets(), Scene().Output.get(), 0, FRotator(11, 0, 0), FVector(-2.25, 0, -0.45), FRotator(-90, 0, 0),
			float(OutputWidth) / float(OutputHeight), false);
	});
}

// One whole bloom over six 1024 faces, written back into them.
void BM_Bloom(benchmark::State& State)
{
	FQuorvanePostProcess Bloom;
	// Rendering commands queued so far, including any from the constructor, finish before the
	// bloom is called directly.
	FlushRenderingCommands();
	FLinearColor Tints[6] = {FLinearColor::White, FLinearColor::White, FLinearColor::White, FLinearColor::White, FLinearColor::White, FLinearColor::White};
	float BlurSizes[6] = {4, 4, 4, 4, 4, 4};
	// The faces are both input and output, so an iteration starts from what the previous one left.
	// The pixel count, and with it the rate, stays the same.
	RunDraws(State, FacePixels, [&] { Bloom.ApplyBloom_RenderThread(CmdList(), FaceTargets(), 1.0f, 0.8f, 0.0f, 0.0f, Tints, BlurSizes); });
}

void BM_PassThroughFrame(benchmark::State& State)
{
	RunDraws(State, FramePixels, [] { DrawPassThrough(Scene().FrameTarget.get(), Scene().FramePassThroughSource); });
}

// Upload of the frame's bytes and their conversion into the target.
void ReceiveFrame(benchmark::State& State, EZYLOutputTextureFormat Format, const std::vector<uint8>& Bytes)
{
	// One receiver serves all draws of a run: the untimed draw creates its upload texture and the
	// timed ones reuse it.
	FZYLNDIReceiverShader Receiver;
	// 4147200 / 1080 = 3840 bytes for the UYVY frame and 8294400 / 1080 = 7680 for the BGRA one.
	const uint32 Stride = uint32(Bytes.size() / FrameHeight);
	RunDraws(State, FramePixels, [&]
	{
		// verify evaluates its expression even in builds where check is compiled out, so the draw
		// is made in every build.
		verify(Receiver.Apply_RenderThread(CmdList(), Scene().FrameTarget.get(), Stride, Bytes.data(), FIntPoint(FrameWidth, FrameHeight), Format));
	});
}

void BM_ReceiveUyvyFrame(benchmark::State& State)
{
	ReceiveFrame(State, ZPX_UYVY, Scene().UyvyFrame);
}

void BM_ReceiveBgraFrame(benchmark::State& State)
{
	ReceiveFrame(State, ZPX_BGRA, Scene().BgraFrame);
}

// Conversion of the linear frame and its copy into the sender's texture.
void SendFrame(benchmark::State& State, EZYLPixelLayoutFormat Layout, TRefCountPtr<FRHITexture>& Destination)
{
	RunDraws(State, FramePixels, [&]
	{
		// Destination must already have the width that Layout needs: half the frame's for
		// ZPL_UYVY, the full width for ZPL_BGRA.
		verify(FZYLMediaUtils::ConvertFormatAndLinearToSrgb_RenderThread(CmdList(), Scene().LinearFrame.get(), Destination, Layout, PF_B8G8R8A8));
	});
}

void BM_SendUyvyFrame(benchmark::State& State)
{
	SendFrame(State, ZPL_UYVY, Scene().SentUyvyFrame);
}

void BM_SendBgraFrame(benchmark::State& State)
{
	SendFrame(State, ZPL_BGRA, Scene().SentBgraFrame);
}

// Real time decides the number of iterations and the rate, because the calling thread's CPU time
// leaves out what it spends waiting for the device. All entries share one unit, so main can divide
// their times directly.
BENCHMARK(BM_PassThrough)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Cube2Equi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_CubeMap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_DomeMaster)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_MirrorDome)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PassThroughSixFacesOfPixels)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
// Registered after the four benchmarks that read the faces, because the bloom overwrites them and
// benchmarks run in registration order by default.
BENCHMARK(BM_Bloom)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PassThroughFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ReceiveUyvyFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ReceiveBgraFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SendUyvyFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SendBgraFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// Passes every report on to the reporter that --benchmark_format chose, and keeps each benchmark's
// median real time for the ratios: the "median" aggregate when there are repetitions (it is all
// that --benchmark_display_aggregates_only shows), else the median of the runs themselves.
class FRatioReporter : public benchmark::BenchmarkReporter
{
public:
	// Takes ownership of the reporter passed in.
	explicit FRatioReporter(benchmark::BenchmarkReporter* InDisplay) : Display(InDisplay) {}

	bool ReportContext(const Context& Context) override { return Display->ReportContext(Context); }
	void ReportRuns(const std::vector<Run>& Runs) override
	{
		for (const Run& R : Runs)
		{
			// A failed run has no usable time. If nothing else was recorded under the name, Median
			// returns zero and main prints no ratio.
			if (R.error_occurred)
			{
				continue;
			}
			// The function name alone is the key. The full run name also carries suffixes for the
			// minimum time and real time, and main's lookups by plain name would miss it.
			FTimes& Entry = Times[R.run_name.function_name];
			if (R.run_type == Run::RT_Iteration)
			{
				// The adjusted time is per iteration, so runs with different iteration counts can
				// be compared.
				Entry.Runs.push_back(R.GetAdjustedRealTime());
			}
			else if (R.aggregate_name == "median")
			{
				Entry.Median = R.GetAdjustedRealTime();
			}
		}
		Display->ReportRuns(Runs);
	}
	void Finalize() override { Display->Finalize(); }

	// Zero when the benchmark did not run.
	double Median(const std::string& Name) const
	{
		const auto Found = Times.find(Name);
		if (Found == Times.end())
		{
			return 0.0;
		}
		// Tests whether an aggregate was stored, not whether it is nonzero.
		if (Found->second.Median)
		{
			return *Found->second.Median;
		}
		// Sorting works on a copy, as this method is const and the recorded order stays as it was.
		std::vector<double> Runs = Found->second.Runs;
		if (Runs.empty())
		{
			return 0.0;
		}
		std::sort(Runs.begin(), Runs.end());
		const size_t Half = Runs.size() / 2;
		// An odd count has a middle element: 1, 2, 3 gives 2. An even count takes the mean of the
		// middle two: 1, 2, 3, 4 gives 2.5.
		return Runs.size() % 2 == 1 ? Runs[Half] : 0.5 * (Runs[Half - 1] + Runs[Half]);
	}

	// Ratios go after the table, or to stderr when stdout carries JSON or CSV.
	std::FILE* RatioStream() const { return dynamic_cast<benchmark::ConsoleReporter*>(Display.get()) ? stdout : stderr; }

private:
	struct FTimes
	{
		std::vector<double> Runs;
		std::optional<double> Median;
	};
	std::unique_ptr<benchmark::BenchmarkReporter> Display;
	std::map<std::string, FTimes> Times;
};
}

int main(int argc, char** argv)
{
	FEngineStartupOptions Options;
	Options.ShaderCacheDirectory = FString(VELMORA_SHADER_CACHE_DIR);
	FEngineStartup::Init(Options);
	// Has to come before the first use of FPassThroughPS, whose source path starts with /Bench.
	AddShaderSourceDirectoryMapping(FString(TEXT("/Bench")), FString(VELMORA_BENCH_SHADERS_DIR));
	LoadVelmoraShadersModule();
	CmdList().GetTrace().SetEnabled(false);
	// Creates textures, so the engine must be running; the benchmarks find their inputs only after
	// it.
	SetUpScene();

	// Reads the --benchmark flags and removes them from argv. The default reporter on the next
	// line depends on the format chosen here.
	benchmark::Initialize(&argc, argv);
	FRatioReporter Reporter(benchmark::CreateDefaultDisplayReporter());
	benchmark::RunSpecifiedBenchmarks(&Reporter);
	// Empties the buffered table first, so that ratios sent to stderr do not overtake it.
	std::fflush(stdout);
	std::FILE* Out = Reporter.RatioStream();
	auto PrintRatio = [&](const char* Name, const char* Base, const std::string& Against) {
		const double Time = Reporter.Median(Name);
		const double BaseTime = Reporter.Median(Base);
		// A ratio needs both times, so a filter that leaves out a benchmark or its yardstick drops
		// the line. With 6 ms against 2 ms it prints 3.00.
		if (Time > 0.0 && BaseTime > 0.0)
		{
			std::fprintf(Out, "%s against %s: %.2f\n", Name, Against.c_str(), Time / BaseTime);
		}
	};
	const std::string OutputPassThrough = "pass-through (" + std::to_string(OutputWidth) + "x" + std::to_string(OutputHeight) + ")";
	for (const char* Name : {"BM_Cube2Equi", "BM_CubeMap", "BM_DomeMaster", "BM_MirrorDome"})
	{
		PrintRatio(Name, "BM_PassThrough", OutputPassThrough);
	}
	PrintRatio("BM_Bloom", "BM_PassThroughSixFacesOfPixels",
		"pass-through of the same pixel count (" + std::to_string(3 * FaceSize) + "x" + std::to_string(2 * FaceSize) + ", six " + std::to_string(FaceSize) + " faces)");
	const std::string FramePassThrough = "pass-through (" + std::to_string(FrameWidth) + "x" + std::to_string(FrameHeight) + ")";
	for (const char* Name : {"BM_ReceiveUyvyFrame", "BM_ReceiveBgraFrame", "BM_SendUyvyFrame", "BM_SendBgraFrame"})
	{
		PrintRatio(Name, "BM_PassThroughFrame", FramePassThrough);
	}
	// The targets release their resources while the engine still runs.
	Scene() = FBenchScene();
	// Comes after the scene is emptied, so that no texture of the scene outlives the engine.
	FEngineStartup::Shutdown();
	return 0;
}
