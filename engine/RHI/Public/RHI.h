#pragma once

#include "RHICommandList.h"
#include "RHIResources.h"

extern RHI_API bool GIsRHIInitialized;
extern RHI_API ERHIFeatureLevel::Type GMaxRHIFeatureLevel;
extern RHI_API EShaderPlatform GMaxRHIShaderPlatform;
extern RHI_API EShaderPlatform GShaderPlatformForFeatureLevel[ERHIFeatureLevel::Num];

// Brings up the GPU device. Safe to call again.
RHI_API void RHIInit();
// Brings up the device ahead of RHIInit, e.g. on a worker thread while a program reads its
// inputs. Where that fails it prints nothing and changes nothing: RHIInit then reports the failure.
// Meanwhile it sets VK_DRIVER_FILES in the process's environment (and removes it after): other
// threads must not read or change the environment until it returns. Once per process.
RHI_API void RHITryInitEarly();
// Waits for the GPU and releases the device.
RHI_API void RHIExit();

RHI_API ERHIFeatureLevel::Type GetMaxSupportedFeatureLevel(EShaderPlatform Platform);
// The shader format name of a platform, as "SF_VULKAN_SM5".
RHI_API FName LegacyShaderPlatformToShaderFormat(EShaderPlatform Platform);
RHI_API const TCHAR* LexToString(EShaderPlatform Platform);

RHI_API FTextureRHIRef RHICreateTexture(const FRHITextureCreateDesc& CreateDesc);
RHI_API FShaderResourceViewRHIRef RHICreateShaderResourceView(FRHITexture* Texture, const FRHITextureSRVCreateInfo& CreateInfo);
RHI_API FVertexDeclarationRHIRef RHICreateVertexDeclaration(const FVertexDeclarationElementList& Elements);
RHI_API FSamplerStateRHIRef RHICreateSamplerState(const FSamplerStateInitializerRHI& Initializer);
RHI_API FRasterizerStateRHIRef RHICreateRasterizerState(const FRasterizerStateInitializerRHI& Initializer);
RHI_API FDepthStencilStateRHIRef RHICreateDepthStencilState(const FDepthStencilStateInitializerRHI& Initializer);
RHI_API FBlendStateRHIRef RHICreateBlendState(const FBlendStateInitializerRHI& Initializer);
RHI_API FBufferRHIRef RHICreateVertexBuffer(uint32 Size, EBufferUsageFlags Usage, FRHIResourceCreateInfo& CreateInfo);
RHI_API void* RHILockBuffer(FRHIBuffer* Buffer, uint32 Offset, uint32 Size, EResourceLockMode LockMode);
RHI_API void RHIUnlockBuffer(FRHIBuffer* Buffer);
RHI_API FVertexShaderRHIRef RHICreateVertexShader(TArray<uint32> Code, const FString& EntryPoint, const FRHIShaderBindingLayout& Layout, const FString& Name);
RHI_API FPixelShaderRHIRef RHICreatePixelShader(TArray<uint32> Code, const FString& EntryPoint, const FRHIShaderBindingLayout& Layout, const FString& Name);
// Rendering thread, outside render passes. Reading only: waits for the work recorded so far and
// returns the mip's texels as stored, DestStride bytes a row, valid until RHIUnlockTexture2D. One
// texture is locked at a time, and nothing else is read back meanwhile.
RHI_API void* RHILockTexture2D(FRHITexture* Texture, uint32 MipIndex, EResourceLockMode LockMode, uint32& DestStride, bool bLockWithinMiptail, bool bFlushRHIThread = true);
RHI_API void RHIUnlockTexture2D(FRHITexture* Texture, uint32 MipIndex, bool bLockWithinMiptail, bool bFlushRHIThread = true);
RHI_API void RHIUpdateTexture2D(FRHITexture* Texture, uint32 MipIndex, const FUpdateTextureRegion2D& UpdateRegion, uint32 SourcePitch, const uint8* SourceData);

// Counters for tests and tools: objects the backend created since start-up.
struct FRHIStats
{
	uint32 TexturesCreated = 0;
	uint32 ShaderResourceViewsCreated = 0;
	uint32 GraphicsPipelinesCreated = 0;
	uint32 ValidationErrors = 0;
	// The Vulkan validation layer is on (VELMORA_VULKAN_VALIDATION=1).
	bool bValidationEnabled = false;
	// Every Vulkan object the device made (buffers, memory, images, views, samplers, descriptor pools
	// and sets, command buffers, fences, pipelines and their parts), and the kinds a frame could
	// make among them.
	uint64 DeviceObjectsCreated = 0;
	uint64 BuffersCreated = 0;
	uint64 MemoryAllocations = 0;
	uint64 ImagesCreated = 0;
	uint64 ImageViewsCreated = 0;
	uint64 DescriptorSetsAllocated = 0;
	// Batches of recorded commands handed to the device.
	uint64 Submissions = 0;
};
RHI_API FRHIStats RHIGetStats();
