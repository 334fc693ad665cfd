#pragma once

#include "RHIResources.h"

class FRHICommandListImmediate;

// One recorded command, kept readable so that tests and tools can see what a routine recorded.
enum class ERHITraceCommand : uint8
{
	Transition,
	BeginRenderPass,
	EndRenderPass,
	SetGraphicsPipelineState,
	SetShaderTexture,
	SetShaderSampler,
	SetShaderResourceViewParameter,
	SetShaderParameter,
	SetStreamSource,
	DrawPrimitive,
	CopyTexture,
	UpdateTexture,
	PushBreadcrumb,
	PopBreadcrumb,
	PushEvent,
	PopEvent,
	SetViewport,
	CreateShaderResourceView,
};

RHI_API const TCHAR* GetTraceCommandName(ERHITraceCommand Command);

struct FRHITraceEntry
{
	ERHITraceCommand Command;
	// Pass name, event text or breadcrumb.
	FString Name;
	// Identities only: the texture, buffer, view or pipeline state the command names.
	const void* Resource = nullptr;
	const void* Resource2 = nullptr;
	// The shader a parameter write goes to.
	const FRHIGraphicsShader* Shader = nullptr;
	uint32 BufferIndex = 0;
	uint32 Index = 0;
	uint32 Count = 0;
	ERHIAccess AccessBefore = ERHIAccess::Unknown;
	ERHIAccess AccessAfter = ERHIAccess::Unknown;
	ERenderTargetActions Action = ERenderTargetActions::DontLoad_DontStore;
	// Parameter bytes, or a stream's vertex data.
	TArray<uint8> Bytes;

	RHI_API FString ToString() const;
};

// On by default, so tests see what a routine recorded; a long-running program turns it off.
class RHI_API FRHICommandTrace
{
public:
	void Add(FRHITraceEntry&& Entry)
	{
		if (bEnabled)
		{
			Entries.Add(std::move(Entry));
		}
	}
	const TArray<FRHITraceEntry>& GetEntries() const { return Entries; }
	void Clear() { Entries.Empty(); }
	void SetEnabled(bool bInEnabled) { bEnabled = bInEnabled; }
	bool IsEnabled() const { return bEnabled; }
	FString ToString() const;

private:
	TArray<FRHITraceEntry> Entries;
	bool bEnabled = true;
};

class RHI_API FRHIBreadcrumbStack
{
public:
	void PushBreadcrumb(FRHICommandListImmediate& RHICmdList, const TCHAR* Name);
	void PopBreadcrumb(FRHICommandListImmediate& RHICmdList);
	int32 Num() const { return Names.Num(); }
	const FString& Top() const { return Names.Last(); }

private:
	TArray<FString> Names;
};

// The base of the command lists: recording state and the trace.
class RHI_API FRHICommandListBase
{
public:
	FRHICommandListBase() = default;
	FRHICommandListBase(const FRHICommandListBase&) = delete;
	FRHICommandListBase& operator=(const FRHICommandListBase&) = delete;

	bool IsInsideRenderPass() const { return bInsideRenderPass; }
	bool IsOutsideRenderPass() const { return !bInsideRenderPass; }
	bool IsInsideComputePass() const { return bInsideComputePass; }
	bool IsImmediate() const { return true; }

	FRHICommandTrace& GetTrace() { return Trace; }
	FRHIBreadcrumbStack& GetBreadcrumbStack() { return BreadcrumbStack; }

protected:
	FRHICommandTrace Trace;
	FRHIBreadcrumbStack BreadcrumbStack;
	bool bInsideRenderPass = false;
	bool bInsideComputePass = false;
};

class RHI_API FRHIComputeCommandList : public FRHICommandListBase
{
public:
	void Transition(const FRHITransitionInfo& Info);
	void Transition(const TArray<FRHITransitionInfo>& Infos);

	void PushEvent(const TCHAR* Name, FColor Color);
	void PopEvent();
};

class RHI_API FRHICommandList : public FRHIComputeCommandList
{
public:
	void BeginRenderPass(const FRHIRenderPassInfo& InInfo, const TCHAR* Name);
	void EndRenderPass();

	// Fills the render-target count, formats and sample count from the targets of the render pass
	// begun most recently; they stay cached after that pass ends.
	void ApplyCachedRenderTargets(FGraphicsPipelineStateInitializer& GraphicsPSOInit) const;

	void SetGraphicsPipelineState(FRHIGraphicsPipelineState* GraphicsState, const FBoundShaderStateInput& ShaderInput, uint32 StencilRef, bool bApplyAdditionalState);
	FRHIVertexShader* GetBoundVertexShader() const { return BoundVertexShader; }
	FRHIPixelShader* GetBoundPixelShader() const { return BoundPixelShader; }
	const FRHIGraphicsPipelineState* GetBoundGraphicsPipelineState() const { return BoundPipelineState; }

	void SetShaderTexture(FRHIGraphicsShader* Shader, uint32 TextureIndex, FRHITexture* Texture);
	void SetShaderSampler(FRHIGraphicsShader* Shader, uint32 SamplerIndex, FRHISamplerState* State);
	void SetShaderResourceViewParameter(FRHIGraphicsShader* Shader, uint32 SamplerIndex, FRHIShaderResourceView* SRV);
	void SetShaderParameter(FRHIGraphicsShader* Shader, uint32 BufferIndex, uint32 BaseIndex, uint32 NumBytes, const void* NewValue);

	void SetStreamSource(uint32 StreamIndex, FRHIBuffer* VertexBuffer, uint32 Offset);
	void SetViewport(float MinX, float MinY, float MinZ, float MaxX, float MaxY, float MaxZ);
	void DrawPrimitive(uint32 BaseVertexIndex, uint32 NumPrimitives, uint32 NumInstances);

	void CopyTexture(FRHITexture* SourceTextureRHI, FRHITexture* DestTextureRHI, const FRHICopyTextureInfo& CopyInfo);

protected:
	FRHIRenderPassInfo RenderPassInfo;
	// The target layout of the latest BeginRenderPass, kept after EndRenderPass. Formats, not
	// texture pointers: the textures may be gone by the time a pipeline state reads them.
	uint32 NumCachedRenderTargets = 0;
	EPixelFormat CachedRenderTargetFormats[MaxSimultaneousRenderTargets] = {};
	ETextureCreateFlags CachedRenderTargetFlags[MaxSimultaneousRenderTargets] = {};
	uint16 CachedNumSamples = 1;
	FRHIGraphicsPipelineState* BoundPipelineState = nullptr;
	FRHIVertexShader* BoundVertexShader = nullptr;
	FRHIPixelShader* BoundPixelShader = nullptr;
};

// The command list of the rendering thread; its commands execute on the GPU device in order.
class RHI_API FRHICommandListImmediate : public FRHICommandList
{
public:
	FShaderResourceViewRHIRef CreateShaderResourceView(FRHITexture* Texture, uint8 MipLevel);
	FShaderResourceViewRHIRef CreateShaderResourceView(FRHITexture* Texture, const FRHITextureSRVCreateInfo& CreateInfo);

	// Submits what was recorded; FlushRHIThread also waits for the GPU to finish it.
	void ImmediateFlush(EImmediateFlushType FlushType);
	void SubmitCommandsAndFlushGPU() { ImmediateFlush(EImmediateFlushType::FlushRHIThread); }

	void UpdateTexture2D(FRHITexture* Texture, uint32 MipIndex, const FUpdateTextureRegion2D& UpdateRegion, uint32 SourcePitch, const uint8* SourceData);

	// Read-back waits for everything recorded so far.
	void ReadSurfaceData(FRHITexture* Texture, FIntRect Rect, TArray<FColor>& OutData, FReadSurfaceDataFlags InFlags);
	void ReadSurfaceData(FRHITexture* Texture, FIntRect Rect, TArray<FLinearColor>& OutData, FReadSurfaceDataFlags InFlags);
	void ReadSurfaceFloatData(FRHITexture* Texture, FIntRect Rect, TArray<FLinearColor>& OutData, ECubeFace CubeFace = CubeFace_PosX, int32 ArrayIndex = 0, int32 MipIndex = 0);

	static FRHICommandListImmediate& Get();
};

class RHI_API FRHICommandListExecutor
{
public:
	static FRHICommandListImmediate& GetImmediateCommandList() { return FRHICommandListImmediate::Get(); }
};

extern RHI_API FRHICommandListExecutor GRHICommandList;

// Scoped markers. SCOPED_DRAW_EVENTF pushes the breadcrumb named after the event, then (when draw
// events are on) a draw event with the formatted text; both close at the end of the scope.
RHI_API bool GetEmitDrawEvents();
RHI_API void SetEmitDrawEvents(bool bEmitDrawEvents);

struct RHI_API FDrawEvent
{
	FRHIComputeCommandList* RHICmdList = nullptr;

	FDrawEvent() = default;
	FDrawEvent(const FDrawEvent&) = delete;
	~FDrawEvent() { Stop(); }

	template <typename... ArgTypes>
	void Start(FRHIComputeCommandList& InRHICmdList, FColor Color, const TCHAR* Format, ArgTypes... Args)
	{
		StartWithText(InRHICmdList, Color, FString::Printf(Format, Args...));
	}
	void StartWithText(FRHIComputeCommandList& InRHICmdList, FColor Color, const FString& Text);
	void Stop();
};

struct RHI_API FScopedBreadcrumb
{
	FRHICommandListImmediate& RHICmdList;
	FScopedBreadcrumb(FRHICommandListImmediate& InRHICmdList, const TCHAR* Name);
	~FScopedBreadcrumb();
};

#define RHI_JOIN_INNER(A, B) A##B
#define RHI_JOIN(A, B) RHI_JOIN_INNER(A, B)

#define RHI_BREADCRUMB_EVENT(RHICmdList, Name) FScopedBreadcrumb RHI_JOIN(Breadcrumb_, __LINE__)(RHICmdList, TEXT(Name))

#define SCOPED_DRAW_EVENTF(RHICmdList, Name, Format, ...)                                     \
	FScopedBreadcrumb RHI_JOIN(Breadcrumb_##Name, __LINE__)(RHICmdList, TEXT(#Name));        \
	FDrawEvent RHI_JOIN(Event_##Name, __LINE__);                                             \
	if (GetEmitDrawEvents())                                                                  \
	{                                                                                         \
		RHI_JOIN(Event_##Name, __LINE__).Start(RHICmdList, FColor(0, 0, 0, 0), Format, ##__VA_ARGS__); \
	}

#define SCOPED_DRAW_EVENT(RHICmdList, Name)                                                   \
	FScopedBreadcrumb RHI_JOIN(Breadcrumb_##Name, __LINE__)(RHICmdList, TEXT(#Name));        \
	FDrawEvent RHI_JOIN(Event_##Name, __LINE__);                                             \
	if (GetEmitDrawEvents())                                                                  \
	{                                                                                         \
		RHI_JOIN(Event_##Name, __LINE__).Start(RHICmdList, FColor(0, 0, 0, 0), TEXT(#Name)); \
	}
