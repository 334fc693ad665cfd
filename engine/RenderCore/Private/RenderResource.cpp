/*
 * Manages when render resources create and release their RHI objects. InitResource does the work
 * at once if the RHI is up, and otherwise queues the resource for InitPreRHIResources.
 * bInitialized records the request, while bRHIInitialized records that the RHI objects exist.
 */
#include "RenderResource.h"
#include "RenderingThread.h"

#include <mutex>
#include <vector>

namespace
{
std::mutex GPendingMutex;

// Resources initialised before the RHI was up; their RHI objects are made when it comes up.
std::vector<FRenderResource*>& PendingResources()
{
	// A function-local static is ready even when a global constructor in another file initialises
	// a resource first.
	static std::vector<FRenderResource*> Pending;
	return Pending;
}
}

FRenderResource::~FRenderResource()
{
	std::lock_guard Lock(GPendingMutex);
	std::erase(PendingResources(), this);
}

void FRenderResource::InitResource()
{
	if (bInitialized)
	{
		return;
	}
	bInitialized = true;
	if (GIsRHIInitialized)
	{
		InitDynamicRHI();
		InitRHI();
		bRHIInitialized = true;
	}
	else
	{
		std::lock_guard Lock(GPendingMutex);
		PendingResources().push_back(this);
	}
}

void FRenderResource::ReleaseResource()
{
	if (!bInitialized)
	{
		return;
	}
	if (bRHIInitialized)
	{
		ReleaseRHI();
		ReleaseDynamicRHI();
		bRHIInitialized = false;
	}
	{
		std::lock_guard Lock(GPendingMutex);
		std::erase(PendingResources(), this);
	}
	bInitialized = false;
}

void FRenderResource::InitPreRHIResources()
{
	check(GIsRHIInitialized);
	std::vector<FRenderResource*> Pending;
	{
		std::lock_guard Lock(GPendingMutex);
		// The list is taken out under the lock and processed without it, so InitRHI may release or
		// destroy other resources without deadlocking.
		Pending.swap(PendingResources());
	}
	for (FRenderResource* Resource : Pending)
	{
		Resource->InitDynamicRHI();
		Resource->InitRHI();
		Resource->bRHIInitialized = true;
	}
}

void BeginInitResource(FRenderResource* Resource)
{
	// Only the pointer is captured, so the resource must live until the command has run.
	ENQUEUE_RENDER_COMMAND(InitCommand)([Resource](FRHICommandListImmediate&) { Resource->InitResource(); });
}

void BeginReleaseResource(FRenderResource* Resource)
{
	ENQUEUE_RENDER_COMMAND(ReleaseCommand)([Resource](FRHICommandListImmediate&) { Resource->ReleaseResource(); });
}
