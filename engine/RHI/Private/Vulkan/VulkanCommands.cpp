/*
 * Records graphics work into Vulkan command buffers and hands it to the queue in batches. The
 * first command opens a batch through EnsureRecording; transient data goes to the ring, bindings
 * gather in slots that Draw turns into descriptors, and Submit closes the batch and queues it with
 * a fence. RetireSubmissions later finds the signalled fences, recycles command buffers, ring
 * space and descriptor pools, and destroys handles whose serial has completed. Transitions,
 * copies, clears and submits must lie outside BeginRendering and EndRendering, and the pipeline
 * and its bindings have to be set again after Submit.
 */
#include "VulkanCommands.h"

#include "VulkanDevice.h"
#include "VulkanFaultIn.h"
#include "VulkanFormats.h"
#include "VulkanInternal.h"
#include "VulkanRing.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace VulkanBackend
{
namespace
{
// ---- Deferred destruction -------------------------------------------------------------------
// Work is counted in submissions: serial N is the Nth command buffer, and a handle destroyed
// while N is being recorded is kept until N has completed.

struct FPendingDestroy
{
	VkObjectType Type;
	uint64_t Handle;
	// The last submission that may use the handle; it is destroyed once GCompletedSerial reaches
	// this number.
	uint64_t Serial;
};

// Guards the destroy list and the three counters below. They are read together to date a handle,
// so they must change under the same lock.
std::mutex GDestroyMutex;
std::vector<FPendingDestroy> GPendingDestroys;
uint64_t GRecordingSerial = 1;
// True from the moment EnsureRecording opens a batch until Submit queues it. It tells DeferDestroy
// whether the open serial can refer to the handle at all.
bool GRecordingHasWork = false;
uint64_t GCompletedSerial = 0;

// Both callers hold GDestroyMutex, which is not recursive, so nothing called from here may come
// back to DeferDestroy or ProcessDestroys.
void DestroyNow(VkObjectType Type, uint64_t Handle)
{
	VkDevice Device = GetDevice().Device;
	switch (Type)
	{
	case VK_OBJECT_TYPE_IMAGE:
		vkDestroyImage(Device, VkImage(Handle), nullptr);
		break;
	case VK_OBJECT_TYPE_IMAGE_VIEW:
		vkDestroyImageView(Device, VkImageView(Handle), nullptr);
		break;
	case VK_OBJECT_TYPE_BUFFER:
		vkDestroyBuffer(Device, VkBuffer(Handle), nullptr);
		break;
	case VK_OBJECT_TYPE_DEVICE_MEMORY:
		// Comes before the free, while the memory handle is still valid.
		EndFaultIn(VkDeviceMemory(Handle));
		vkFreeMemory(Device, VkDeviceMemory(Handle), nullptr);
		break;
	default:
		Fatal("VulkanBackend: cannot destroy an object of type %d", int(Type));
	}
}

// Destroys what the completed serial allows, in the order the handles were given.
void ProcessDestroys(bool bAll)
{
	std::lock_guard Lock(GDestroyMutex);
	// Entries to keep move to the front and the rest behind them, both in their old order. With
	// GCompletedSerial 4, serials 3, 5, 4 become 5 | 3, 4: the last two are destroyed and 5 stays.
	// The stable order lets a view given before its image also be destroyed before it.
	auto Keep = std::stable_partition(GPendingDestroys.begin(), GPendingDestroys.end(),
		[bAll](const FPendingDestroy& Pending) { return !bAll && Pending.Serial > GCompletedSerial; });
	for (auto It = Keep; It != GPendingDestroys.end(); ++It)
	{
		DestroyNow(It->Type, It->Handle);
	}
	GPendingDestroys.erase(Keep, GPendingDestroys.end());
}

// ---- Layout access --------------------------------------------------------------------------

struct FLayoutAccess
{
	VkPipelineStageFlags2 Stages;
	VkAccessFlags2 Access;
	// Whether work in this layout may write. TransitionImage uses it to decide if a barrier is
	// needed between two uses of the same layout, and if there are writes to make available.
	bool bWrites;
};

// Gives the stages and accesses that go with a layout. TransitionImage asks it for both the old
// and the new layout, so one entry serves as the source of one barrier and the destination of
// another.
FLayoutAccess GetLayoutAccess(VkImageLayout Layout)
{
	switch (Layout)
	{
	// There is no earlier work to wait for, and a transition from this layout lets the device
	// discard the contents.
	case VK_IMAGE_LAYOUT_UNDEFINED:
		return {VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE, false};
	case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
		return {VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
			VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, true};
	case VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL:
	case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL:
		return {VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT,
			VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, true};
	case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
	case VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL:
		return {VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT
				| VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT,
			VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, false};
	case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
		return {VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_READ_BIT, false};
	case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
		return {VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT, true};
	default: // GENERAL (storage) and anything rarer: order against everything.
		return {VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT, true};
	}
}

// ---- Context --------------------------------------------------------------------------------

constexpr VkDeviceSize InitialRingSize = 1 << 20;
// Larger transients get a buffer of their own, freed with their batch, rather than a ring kept for ever.
constexpr VkDeviceSize MaxRingAllocation = 64 << 20;
// Enough for any copy offset: texel sizes and the 4-byte rule.
constexpr VkDeviceSize UploadAlignment = 16;
constexpr VkDeviceSize VertexAlignment = 16;
constexpr VkDeviceSize DummyBufferSize = 64 << 10;
constexpr uint32_t SetsPerPool = 256;
// Batches the device may run behind the recording; beyond this, a new batch waits for the oldest,
// so that command buffers, fences and transients are reused rather than made anew.
constexpr size_t MaxSubmissionsInFlight = 3;

// One batch: a command buffer, the fence that signals its end, and what it holds until then. It
// moves from FreeSubmissions to Current, at Submit to InFlight, and after its fence has signalled
// back to FreeSubmissions.
struct FSubmission
{
	VkCommandBuffer CommandBuffer = VK_NULL_HANDLE;
	VkFence Fence = VK_NULL_HANDLE;
	// Stays at its old value while recording; Submit assigns the real number.
	uint64_t Serial = 0;
	// The ring's head when this was submitted: its transients end there.
	uint64_t RingGeneration = 0;
	uint64_t RingPosition = 0;
	// Pools of this submission's descriptor sets, reset and reused once it completes.
	std::vector<VkDescriptorPool> DescriptorPools;
};

// What a caller has bound to one binding number. Type decides which of Buffer and Image is
// meaningful; FlushDescriptors hands Vulkan a pointer to that one alone.
struct FBoundResource
{
	uint32_t Binding = 0;
	VkDescriptorType Type = VK_DESCRIPTOR_TYPE_MAX_ENUM;
	VkDescriptorBufferInfo Buffer = {};
	VkDescriptorImageInfo Image = {};
};
} // namespace

// The recording state behind the functions below. It has no lock of its own, so one thread at a
// time may record with it.
struct FCommandContext
{
	VkCommandPool Pool = VK_NULL_HANDLE;
	std::unique_ptr<FSubmission> Current; // null until something is recorded
	// In submission order, oldest at the front. Waiting and retiring start at the front, so
	// serials complete in increasing order.
	std::deque<std::unique_ptr<FSubmission>> InFlight;
	std::vector<std::unique_ptr<FSubmission>> FreeSubmissions;
	std::vector<VkDescriptorPool> FreeDescriptorPools;
	// Uniforms, vertices and upload staging of every batch.
	FRing Ring;
	// Reused by every read-back; grows to the largest one.
	FBuffer Readback;

	// Kept as a pointer, so the pipeline must outlive its use here: until another one is bound or
	// Submit resets this to null.
	const FPipeline* Pipeline = nullptr;
	std::array<std::vector<FBoundResource>, SetCount> Bound;
	// Sets whose bindings changed since the last flush. BindPipeline marks them all, because a new
	// pipeline may lay its sets out differently.
	std::array<bool, SetCount> bSetDirty = {};
	bool bInRendering = false;

	// What unbound bindings read: zeros.
	FImage DummySampled;
	FImage DummyStorage;
	FBuffer DummyBuffer;
	VkSampler DummySampler = VK_NULL_HANDLE;
	// The images need recorded commands to become zero, so their clear waits for the first batch
	// rather than happening in CreateContext.
	bool bDummiesCleared = false;
};

namespace
{
// Guards the GContext pointer, not the recording done through it.
std::mutex GContextMutex;
std::unique_ptr<FCommandContext> GContext;

// Allocates a command buffer from the context's pool and a fence. The fence is created
// unsignalled, as vkQueueSubmit2 requires, and RecycleSubmission restores that state for later
// rounds.
std::unique_ptr<FSubmission> MakeSubmission(const FCommandContext& Context)
{
	FDevice& D = GetDevice();
	auto Submission = std::make_unique<FSubmission>();
	VkCommandBufferAllocateInfo Allocate = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
	Allocate.commandPool = Context.Pool;
	Allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
	Allocate.commandBufferCount = 1;
	VK_CHECK(vkAllocateCommandBuffers(D.Device, &Allocate, &Submission->CommandBuffer));
	CountObjectCreated(VK_OBJECT_TYPE_COMMAND_BUFFER);
	VkFenceCreateInfo FenceInfo = {VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
	VK_CHECK(vkCreateFence(D.Device, &FenceInfo, nullptr, &Submission->Fence));
	CountObjectCreated(VK_OBJECT_TYPE_FENCE);
	return Submission;
}

std::unique_ptr<FCommandContext> CreateContext()
{
	FDevice& D = GetDevice();
	auto Context = std::make_unique<FCommandContext>();
	VkCommandPoolCreateInfo Info = {VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
	// Without this flag a command buffer could not be reset on its own, as RecycleSubmission does
	// while others from the same pool are still running.
	Info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
	Info.queueFamilyIndex = D.QueueFamily;
	VK_CHECK(vkCreateCommandPool(D.Device, &Info, nullptr, &Context->Pool));
	CountObjectCreated(VK_OBJECT_TYPE_COMMAND_POOL);

	FImageDesc Dummy;
	Dummy.Usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
	Context->DummySampled = CreateImage(Dummy);
	Dummy.Usage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
	Context->DummyStorage = CreateImage(Dummy);
	Context->DummyBuffer = CreateBuffer(DummyBufferSize, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
	// The buffer is host-visible, so it is zeroed right here, unlike the dummy images.
	std::memset(Context->DummyBuffer.Mapped, 0, DummyBufferSize);
	Context->DummySampler = GetSampler(FSamplerDesc{});
	// Every submission the context can have at once, made up front: how far the device runs
	// behind depends on timing, and a frame must not make one when it happens to run further.
	for (size_t i = 0; i < MaxSubmissionsInFlight + 1; ++i)
	{
		Context->FreeSubmissions.push_back(MakeSubmission(*Context));
	}
	return Context;
}

// Makes a finished batch reusable. Its fence must have signalled: resetting a command buffer or
// descriptor pool that the device still uses is invalid, and the ring space given back here can be
// overwritten by the next allocation.
void RecycleSubmission(FCommandContext& Context, std::unique_ptr<FSubmission> Submission)
{
	FDevice& D = GetDevice();
	VK_CHECK(vkResetFences(D.Device, 1, &Submission->Fence));
	VK_CHECK(vkResetCommandBuffer(Submission->CommandBuffer, 0));
	ReleaseRingUpTo(Context.Ring, Submission->RingGeneration, Submission->RingPosition);
	for (VkDescriptorPool Pool : Submission->DescriptorPools)
	{
		VK_CHECK(vkResetDescriptorPool(D.Device, Pool, 0));
		Context.FreeDescriptorPools.push_back(Pool);
	}
	// The pools now belong to the context's free list. Leaving them here too would give them two
	// owners and destroy them twice at shutdown.
	Submission->DescriptorPools.clear();
	Context.FreeSubmissions.push_back(std::move(Submission));
}

// Recycles the submissions that have completed, oldest first, then frees what they released.
void RetireSubmissions(FCommandContext& Context)
{
	FDevice& D = GetDevice();
	while (!Context.InFlight.empty())
	{
		const VkResult Status = vkGetFenceStatus(D.Device, Context.InFlight.front()->Fence);
		// The queue is in order of submission, so the loop stops at the first batch still running
		// and leaves younger ones for later.
		if (Status == VK_NOT_READY)
		{
			break;
		}
		if (Status != VK_SUCCESS)
		{
			FatalError("vkGetFenceStatus", Status, __FILE__, __LINE__);
		}
		std::unique_ptr<FSubmission> Done = std::move(Context.InFlight.front());
		Context.InFlight.pop_front();
		{
			// Held just for the counter: ProcessDestroys takes the same non-recursive mutex after
			// the loop.
			std::lock_guard Lock(GDestroyMutex);
			GCompletedSerial = std::max(GCompletedSerial, Done->Serial);
		}
		RecycleSubmission(Context, std::move(Done));
	}
	ProcessDestroys(false);
}

void ClearDummies(FCommandContext& Context);

// Returns the open command buffer, opening a batch first if there is none. Recording functions
// call it each time instead of keeping the handle, since Submit ends the batch and the next call
// may give another buffer.
VkCommandBuffer EnsureRecording(FCommandContext& Context)
{
	if (Context.Current)
	{
		return Context.Current->CommandBuffer;
	}
	FDevice& D = GetDevice();
	// CreateContext makes four submissions. With three in flight the fourth is still free and is
	// taken at once; with all four in flight the oldest is waited for, which leaves three running
	// behind the new recording.
	if (Context.FreeSubmissions.empty() && Context.InFlight.size() >= MaxSubmissionsInFlight)
	{
		VK_CHECK(vkWaitForFences(D.Device, 1, &Context.InFlight.front()->Fence, VK_TRUE, UINT64_MAX));
		RetireSubmissions(Context);
	}
	if (!Context.FreeSubmissions.empty())
	{
		Context.Current = std::move(Context.FreeSubmissions.back());
		Context.FreeSubmissions.pop_back();
	}
	else
	{
		Context.Current = MakeSubmission(Context);
	}
	{
		// From here on a destroyed handle is dated with the open serial, so this is set before any
		// command can refer to one.
		std::lock_guard Lock(GDestroyMutex);
		GRecordingHasWork = true;
	}
	VkCommandBufferBeginInfo Begin = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
	Begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
	VK_CHECK(vkBeginCommandBuffer(Context.Current->CommandBuffer, &Begin));
	if (!Context.bDummiesCleared)
	{
		Context.bDummiesCleared = true;
		// ClearDummies comes back into this function through the clears. Current is set and its
		// buffer begun by now, so those calls return at the first check.
		ClearDummies(Context);
	}
	return Context.Current->CommandBuffer;
}

void ClearDummies(FCommandContext& Context)
{
	const VkClearColorValue Zero = {};
	ClearColorImage(Context, Context.DummySampled, Zero);
	// The layouts set here must match the ones MakeDummy puts into its descriptors.
	TransitionImage(Context, Context.DummySampled, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
	ClearColorImage(Context, Context.DummyStorage, Zero);
	TransitionImage(Context, Context.DummyStorage, VK_IMAGE_LAYOUT_GENERAL);
}

// Stops with a message naming the operation. Callers use it for commands that Vulkan does not
// allow between vkCmdBeginRendering and vkCmdEndRendering, and for submitting an unfinished pass.
void CheckOutsideRendering(const FCommandContext& Context, const char* What)
{
	if (Context.bInRendering)
	{
		Fatal("VulkanBackend: %s inside rendering; end rendering first", What);
	}
}

// ---- Transient memory ----------------------------------------------------------------------

// Bytes that the batch being recorded reads, valid until it completes. When the ring is full,
// waits for submitted batches to complete, oldest first; when only this batch is left in it,
// moves to a bigger buffer, so that a steady stream of same-sized frames stops allocating.
FRingAllocation AllocateTransient(FCommandContext& Context, VkDeviceSize Size, VkDeviceSize Alignment)
{
	// Must come first: with a batch open, the DestroyBuffer below is dated with this batch.
	// Without one, the serial could already count as completed and the buffer would be destroyed
	// before its use.
	EnsureRecording(Context);
	if (Size > MaxRingAllocation)
	{
		FBuffer Own = CreateBuffer(Size, RingUsage);
		const FRingAllocation Allocation{Own.Buffer, 0, Own.Mapped};
		// Destroyed once this batch completes; the mapping stays until then.
		DestroyBuffer(Own);
		return Allocation;
	}
	FRingAllocation Allocation;
	if (TryAllocateFromRing(Context.Ring, Size, Alignment, Allocation))
	{
		return Allocation;
	}
	// Space may already be free in batches that have finished but were not yet noticed, so this is
	// tried before blocking on a fence.
	RetireSubmissions(Context);
	FDevice& D = GetDevice();
	while (!TryAllocateFromRing(Context.Ring, Size, Alignment, Allocation))
	{
		if (Context.InFlight.empty())
		{
			// Room for twice this much, so that the next batch fills it while this one runs.
			ReplaceRingBuffer(Context.Ring, std::max({InitialRingSize, 2 * Context.Ring.Buffer.Size, 2 * (Size + Alignment)}));
			// Tries again in the new buffer. For 3 MiB at alignment 16 with a 1 MiB ring, the
			// largest candidate is 2 * (3 MiB + 16), so the new ring has 6 MiB plus 32 bytes.
			continue;
		}
		VK_CHECK(vkWaitForFences(D.Device, 1, &Context.InFlight.front()->Fence, VK_TRUE, UINT64_MAX));
		RetireSubmissions(Context);
	}
	return Allocation;
}

// ---- Descriptors ----------------------------------------------------------------------------

FBoundResource& BindSlot(FCommandContext& Context, uint32_t Set, uint32_t Binding, VkDescriptorType Type)
{
	if (Set >= SetCount)
	{
		Fatal("VulkanBackend: descriptor set %u, only %u sets", Set, SetCount);
	}
	Context.bSetDirty[Set] = true;
	std::vector<FBoundResource>& Bound = Context.Bound[Set];
	auto Found = std::find_if(Bound.begin(), Bound.end(), [Binding](const FBoundResource& R) { return R.Binding == Binding; });
	FBoundResource& Slot = Found != Bound.end() ? *Found : Bound.emplace_back();
	// Clears the whole slot, so that nothing from an earlier binding of another type is left in
	// it. The returned reference holds until another binding is added to the same set.
	Slot = FBoundResource{};
	Slot.Binding = Binding;
	Slot.Type = Type;
	return Slot;
}

FBoundResource MakeDummy(const FCommandContext& Context, const FDescriptorBinding& Binding)
{
	FBoundResource Dummy;
	Dummy.Binding = Binding.Binding;
	Dummy.Type = Binding.Type;
	switch (Binding.Type)
	{
	case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
	case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
		Dummy.Buffer = {Context.DummyBuffer.Buffer, 0, DummyBufferSize};
		break;
	case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE:
		Dummy.Image = {VK_NULL_HANDLE, Context.DummySampled.View, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
		break;
	case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
		Dummy.Image = {VK_NULL_HANDLE, Context.DummyStorage.View, VK_IMAGE_LAYOUT_GENERAL};
		break;
	case VK_DESCRIPTOR_TYPE_SAMPLER:
		Dummy.Image = {Context.DummySampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
		break;
	default:
		Fatal("VulkanBackend: no dummy for descriptor type %d", int(Binding.Type));
	}
	return Dummy;
}

// Takes a pool that RecycleSubmission has reset, or creates one. The caller puts it into the
// current submission, which holds it until the batch completes.
VkDescriptorPool AcquireDescriptorPool(FCommandContext& Context)
{
	if (!Context.FreeDescriptorPools.empty())
	{
		VkDescriptorPool Pool = Context.FreeDescriptorPools.back();
		Context.FreeDescriptorPools.pop_back();
		return Pool;
	}
	const VkDescriptorPoolSize Sizes[] = {
		{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, SetsPerPool * 2},
		{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, SetsPerPool * 8},
		{VK_DESCRIPTOR_TYPE_SAMPLER, SetsPerPool * 8},
		{VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, SetsPerPool},
		{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, SetsPerPool},
	};
	VkDescriptorPoolCreateInfo Info = {VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
	Info.maxSets = SetsPerPool;
	Info.poolSizeCount = uint32_t(std::size(Sizes));
	Info.pPoolSizes = Sizes;
	VkDescriptorPool Pool;
	VK_CHECK(vkCreateDescriptorPool(GetDevice().Device, &Info, nullptr, &Pool));
	CountObjectCreated(VK_OBJECT_TYPE_DESCRIPTOR_POOL);
	return Pool;
}

// Allocates a set that lives as long as the current batch. A batch must be open, since the pools
// are taken from Context.Current. Sets are not freed singly; their pool is reset as a whole.
VkDescriptorSet AllocateTransientSet(FCommandContext& Context, VkDescriptorSetLayout Layout)
{
	std::vector<VkDescriptorPool>& Pools = Context.Current->DescriptorPools;
	for (int Attempt = 0; Attempt < 2; ++Attempt)
	{
		// The first try uses the newest pool. If that is full, the second adds another, and the
		// full one stays in the list because its sets are still in use by this batch.
		if (Pools.empty() || Attempt == 1)
		{
			Pools.push_back(AcquireDescriptorPool(Context));
		}
		VkDescriptorSetAllocateInfo Info = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
		Info.descriptorPool = Pools.back();
		Info.descriptorSetCount = 1;
		Info.pSetLayouts = &Layout;
		VkDescriptorSet Set;
		const VkResult Result = vkAllocateDescriptorSets(GetDevice().Device, &Info, &Set);
		if (Result == VK_SUCCESS)
		{
			CountObjectCreated(VK_OBJECT_TYPE_DESCRIPTOR_SET);
			return Set;
		}
		// Running out of pool space is expected and leads to the second attempt; other errors end
		// here.
		if (Result != VK_ERROR_OUT_OF_POOL_MEMORY && Result != VK_ERROR_FRAGMENTED_POOL)
		{
			FatalError("vkAllocateDescriptorSets", Result, __FILE__, __LINE__);
		}
	}
	Fatal("VulkanBackend: a fresh descriptor pool cannot hold one set");
}

// Writes the dirty sets that the bound pipeline declares, just before a draw. Each is written
// whole from the declared bindings: slots the pipeline does not declare are ignored, unset ones
// get dummies, and a type mismatch is fatal.
void FlushDescriptors(FCommandContext& Context, VkCommandBuffer Cmd)
{
	FDevice& D = GetDevice();
	const FPipeline& Pipeline = *Context.Pipeline;
	for (uint32_t Set = 0; Set < SetCount; ++Set)
	{
		const std::vector<FDescriptorBinding>& Declared = Pipeline.SetBindings[Set];
		if (!Context.bSetDirty[Set] || Declared.empty())
		{
			continue;
		}
		Context.bSetDirty[Set] = false;

		// Sized up front: the writes point into it.
		std::vector<FBoundResource> Resources;
		Resources.reserve(Declared.size());
		for (const FDescriptorBinding& Binding : Declared)
		{
			const std::vector<FBoundResource>& Bound = Context.Bound[Set];
			auto Found = std::find_if(Bound.begin(), Bound.end(),
				[&Binding](const FBoundResource& R) { return R.Binding == Binding.Binding; });
			if (Found == Bound.end())
			{
				Resources.push_back(MakeDummy(Context, Binding));
				continue;
			}
			if (Found->Type != Binding.Type)
			{
				Fatal("VulkanBackend: set %u binding %u declared as descriptor type %d but given type %d", Set,
					Binding.Binding, int(Binding.Type), int(Found->Type));
			}
			Resources.push_back(*Found);
		}

		std::vector<VkWriteDescriptorSet> Writes;
		for (const FBoundResource& Resource : Resources)
		{
			VkWriteDescriptorSet Write = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
			Write.dstBinding = Resource.Binding;
			Write.descriptorCount = 1;
			Write.descriptorType = Resource.Type;
			const bool bBuffer = Resource.Type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
				|| Resource.Type == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
			// Points into Resources, which therefore must not grow or go away before the writes
			// have been pushed or applied below.
			Write.pBufferInfo = bBuffer ? &Resource.Buffer : nullptr;
			Write.pImageInfo = bBuffer ? nullptr : &Resource.Image;
			Writes.push_back(Write);
		}

		// Push descriptors are recorded into the command buffer itself, so this set needs no pool
		// and dstSet stays unset.
		if (D.bPushDescriptors && Set == PushDescriptorSet)
		{
			D.CmdPushDescriptorSet(Cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, Pipeline.Layout, Set, uint32_t(Writes.size()),
				Writes.data());
		}
		else
		{
			// A fresh set for each change: earlier draws in this batch still refer to the old one,
			// which must not be updated under them.
			const VkDescriptorSet DescriptorSet = AllocateTransientSet(Context, Pipeline.SetLayouts[Set]);
			for (VkWriteDescriptorSet& Write : Writes)
			{
				Write.dstSet = DescriptorSet;
			}
			vkUpdateDescriptorSets(D.Device, uint32_t(Writes.size()), Writes.data(), 0, nullptr);
			vkCmdBindDescriptorSets(Cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, Pipeline.Layout, Set, 1, &DescriptorSet, 0, nullptr);
		}
	}
}

// ---- Transfers ------------------------------------------------------------------------------

struct FResolvedRegion
{
	VkOffset3D Offset;
	VkExtent3D Extent;
	VkImageSubresourceLayers Subresource;
};

// Turns a caller's region into Vulkan's offset, extent and subresource, checking the mip and
// layers against the image. Copies, uploads and read-backs go through it first.
FResolvedRegion ResolveRegion(const FImage& Image, const FImageRegion& Region)
{
	if (Region.Mip >= Image.MipLevels || Region.BaseLayer + Region.LayerCount > Image.ArrayLayers || Region.LayerCount == 0)
	{
		Fatal("VulkanBackend: region of mip %u layers %u+%u outside an image of %u mips %u layers", Region.Mip,
			Region.BaseLayer, Region.LayerCount, Image.MipLevels, Image.ArrayLayers);
	}
	const uint32_t MipWidth = GetMipWidth(Image, Region.Mip);
	const uint32_t MipHeight = GetMipHeight(Image, Region.Mip);
	FResolvedRegion Resolved;
	Resolved.Offset = {Region.X, Region.Y, 0};
	// A width or height of zero means the rest of the mip: with a mip 256 wide, X 64 and Width 0
	// give a width of 192.
	Resolved.Extent = {Region.Width ? Region.Width : MipWidth - uint32_t(Region.X),
		Region.Height ? Region.Height : MipHeight - uint32_t(Region.Y), 1};
	if (Region.X < 0 || Region.Y < 0 || Region.X + Resolved.Extent.width > MipWidth
		|| Region.Y + Resolved.Extent.height > MipHeight)
	{
		Fatal("VulkanBackend: region (%d, %d) %ux%u outside mip %u of %ux%u", Region.X, Region.Y, Resolved.Extent.width,
			Resolved.Extent.height, Region.Mip, MipWidth, MipHeight);
	}
	Resolved.Subresource = {Image.Aspect, Region.Mip, Region.BaseLayer, Region.LayerCount};
	return Resolved;
}

// Before a transfer writes Region: a pending clear is dropped when the region is all of the
// image, and recorded first when it is not.
void WriteOver(FCommandContext& Context, FImage& Image, const FResolvedRegion& Region)
{
	if (Region.Offset.x == 0 && Region.Offset.y == 0 && Region.Extent.width == Image.Width && Region.Extent.height == Image.Height)
	{
		Image.bClearPending = false;
	}
	ResolvePendingClear(Context, Image);
}

// Rows from one pitch to another. A large copy is split across threads: into fresh memory one
// thread copies a 128 MiB float image in about 15 ms, most of it waiting for the pages.
void CopyRows(uint8_t* Out, size_t OutPitch, const uint8_t* In, size_t InPitch, size_t RowBytes, size_t Rows)
{
	constexpr size_t BytesPerPart = size_t(8) << 20;
	// One part per full 8 MiB, between 1 and 8 and no more than the hardware threads. 20 MiB gives
	// 2 parts; 128 MiB gives 16, cut to 8. The inner max covers hardware_concurrency returning 0
	// when it is unknown.
	const size_t Parts = std::clamp<size_t>(RowBytes * Rows / BytesPerPart, 1, std::min<size_t>(8, std::max(1u, std::thread::hardware_concurrency())));
	const auto CopyPart = [=](size_t Part)
	{
		// Multiplying before dividing makes the parts meet exactly: 10 rows in 3 parts are rows
		// 0-2, 3-5 and 6-9, with no row lost or copied twice.
		const size_t End = Rows * (Part + 1) / Parts;
		for (size_t Row = Rows * Part / Parts; Row < End; ++Row)
		{
			std::memcpy(Out + Row * OutPitch, In + Row * InPitch, RowBytes);
		}
	};
	std::vector<std::thread> Others;
	Others.reserve(Parts - 1);
	size_t Part = 1;
	try
	{
		for (; Part < Parts; ++Part)
		{
			Others.emplace_back(CopyPart, Part);
		}
	}
	catch (const std::system_error&)
	{
		// No more threads: this one copies the parts left.
	}
	// Part was not advanced when a thread failed to start, so this resumes with exactly that part.
	// Part 0 is left to the calling thread in either case.
	for (; Part < Parts; ++Part)
	{
		CopyPart(Part);
	}
	CopyPart(0);
	// The threads read and write the caller's memory, so they must end before this returns.
	for (std::thread& Other : Others)
	{
		Other.join();
	}
}

// An image that no recorded command has used yet (still PREINITIALIZED) is written by the host
// where it lies: the submission of the work that uses it makes the writes visible. Not when part
// of it waits for its creation clear, which the device would record after these writes.
bool WriteInPlace(FImage& Image, const FResolvedRegion& Region, const void* Data, size_t RowPitch, size_t RowBytes)
{
	if (!Image.Mapped || Image.Layouts[0] != VK_IMAGE_LAYOUT_PREINITIALIZED)
	{
		return false;
	}
	const bool bWhole = Region.Offset.x == 0 && Region.Offset.y == 0 && Region.Extent.width == Image.Width && Region.Extent.height == Image.Height;
	if (Image.bClearPending && !bWhole)
	{
		return false;
	}
	// The write covers the full extent or there was no clear waiting, so the clear must not run
	// later over the new pixels. The layout is left as it is, which lets further uploads also
	// write in place until a command uses the image.
	Image.bClearPending = false;
	const size_t PixelBytes = RowBytes / Region.Extent.width;
	// Start of the region in the mapped image. At offset (4, 2), with a row pitch of 1024 and 4
	// bytes per pixel, that is 2 * 1024 + 4 * 4 = 2064 bytes in.
	uint8_t* Out = Image.Mapped + size_t(Region.Offset.y) * Image.RowPitch + size_t(Region.Offset.x) * PixelBytes;
	CopyRows(Out, Image.RowPitch, static_cast<const uint8_t*>(Data), RowPitch, RowBytes, Region.Extent.height);
	return true;
}

uint32_t CheckedBytesPerPixel(const FImage& Image)
{
	const uint32_t Bytes = GetBytesPerPixel(Image.Format);
	if (Bytes == 0)
	{
		Fatal("VulkanBackend: no texel size for format %d", int(Image.Format));
	}
	return Bytes;
}
} // namespace

// ---- Public ---------------------------------------------------------------------------------

FCommandContext& GetCommandContext()
{
	// Held across creation, so two first callers cannot both build a context. CreateContext must
	// therefore not call this function.
	std::lock_guard Lock(GContextMutex);
	if (!GContext)
	{
		GContext = CreateContext();
	}
	return *GContext;
}

VkCommandBuffer GetCommandBuffer(FCommandContext& Context)
{
	return EnsureRecording(Context);
}

// Moves a range of mips, with all array layers, to a layout and orders earlier work before later
// work. The old layout comes from Image.Layouts, which is updated as commands are recorded, so it
// is right as long as batches are submitted in recording order.
void TransitionImage(FCommandContext& Context, FImage& Image, VkImageLayout NewLayout, uint32_t BaseMip, uint32_t MipCount)
{
	CheckOutsideRendering(Context, "image transition");
	if (MipCount == VK_REMAINING_MIP_LEVELS)
	{
		MipCount = Image.MipLevels - BaseMip;
	}
	if (BaseMip + MipCount > Image.MipLevels)
	{
		Fatal("VulkanBackend: transition of mips %u+%u of an image with %u mips", BaseMip, MipCount, Image.MipLevels);
	}
	// Other layouts may read the image, so a waiting clear has to be recorded first. For these two
	// the caller must have dropped or recorded it already; ClearColorImage itself comes through
	// here with TRANSFER_DST.
	if (NewLayout != VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL && NewLayout != VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL)
	{
		ResolvePendingClear(Context, Image);
	}
	const FLayoutAccess Dst = GetLayoutAccess(NewLayout);
	// Collected so that one command carries up to 16 barriers; an image with 18 changed mips would
	// take two commands, of 16 and 2.
	VkImageMemoryBarrier2 Barriers[16];
	uint32_t BarrierCount = 0;
	auto FlushBarriers = [&]() {
		if (BarrierCount == 0)
		{
			return;
		}
		VkDependencyInfo Dependency = {VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
		Dependency.imageMemoryBarrierCount = BarrierCount;
		Dependency.pImageMemoryBarriers = Barriers;
		vkCmdPipelineBarrier2(EnsureRecording(Context), &Dependency);
		BarrierCount = 0;
	};
	for (uint32_t Mip = BaseMip; Mip < BaseMip + MipCount; ++Mip)
	{
		const VkImageLayout OldLayout = Image.Layouts[Mip];
		const FLayoutAccess Src = GetLayoutAccess(OldLayout);
		// Two reads in the same layout need no barrier. Two writes do: a second copy into an image
		// already in TRANSFER_DST still has to wait for the first.
		if (OldLayout == NewLayout && !Src.bWrites)
		{
			continue;
		}
		VkImageMemoryBarrier2& Barrier = Barriers[BarrierCount++];
		Barrier = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
		Barrier.srcStageMask = Src.Stages;
		Barrier.srcAccessMask = Src.bWrites ? Src.Access : VK_ACCESS_2_NONE; // reads need only the execution order
		Barrier.dstStageMask = Dst.Stages;
		Barrier.dstAccessMask = Dst.Access;
		Barrier.oldLayout = OldLayout;
		Barrier.newLayout = NewLayout;
		Barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
		Barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
		Barrier.image = Image.Image;
		Barrier.subresourceRange = {Image.Aspect, Mip, 1, 0, Image.ArrayLayers};
		Image.Layouts[Mip] = NewLayout;
		if (BarrierCount == std::size(Barriers))
		{
			FlushBarriers();
		}
	}
	FlushBarriers();
}

// Prepares the attachments and begins dynamic rendering over the whole first colour attachment.
// The clears and transitions are recorded before vkCmdBeginRendering, because they are not allowed
// after it.
void BeginRendering(FCommandContext& Context, std::span<const FColorAttachment> Colors, const FDepthAttachment* Depth)
{
	CheckOutsideRendering(Context, "BeginRendering");
	if (Colors.empty() || Colors.size() > MaxColorAttachments)
	{
		Fatal("VulkanBackend: rendering with %zu colour attachments, 1 to %u allowed", Colors.size(), MaxColorAttachments);
	}
	const VkCommandBuffer Cmd = EnsureRecording(Context);
	VkRenderingAttachmentInfo ColorInfos[MaxColorAttachments] = {};
	for (size_t Index = 0; Index < Colors.size(); ++Index)
	{
		const FColorAttachment& Color = Colors[Index];
		// Neither a clearing nor a don't-care load keeps what the image held.
		if (Color.LoadOp != VK_ATTACHMENT_LOAD_OP_LOAD)
		{
			Color.Image->bClearPending = false;
		}
		// Needed when the old contents are loaded, because the transition that follows does not
		// record a pending clear for this layout.
		ResolvePendingClear(Context, *Color.Image);
		TransitionImage(Context, *Color.Image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, Color.Mip, 1);
		VkRenderingAttachmentInfo& Info = ColorInfos[Index];
		Info = {VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
		Info.imageView = GetAttachmentView(*Color.Image, Color.Mip);
		Info.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
		Info.loadOp = Color.LoadOp;
		Info.storeOp = Color.StoreOp;
		Info.clearValue.color = Color.ClearColor;
	}
	VkRenderingAttachmentInfo DepthInfo = {VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
	if (Depth)
	{
		TransitionImage(Context, *Depth->Image, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL, 0, 1);
		DepthInfo.imageView = GetAttachmentView(*Depth->Image, 0);
		DepthInfo.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
		DepthInfo.loadOp = Depth->LoadOp;
		DepthInfo.storeOp = Depth->StoreOp;
		DepthInfo.clearValue.depthStencil = {Depth->ClearDepth, 0};
	}

	// The first colour attachment sets the size for the pass, taken from the mip being rendered:
	// mip 1 of a 512x256 image gives 256x128. The other attachments must be at least as large.
	const uint32_t Width = GetMipWidth(*Colors[0].Image, Colors[0].Mip);
	const uint32_t Height = GetMipHeight(*Colors[0].Image, Colors[0].Mip);
	VkRenderingInfo Info = {VK_STRUCTURE_TYPE_RENDERING_INFO};
	Info.renderArea = {{0, 0}, {Width, Height}};
	Info.layerCount = 1;
	Info.colorAttachmentCount = uint32_t(Colors.size());
	Info.pColorAttachments = ColorInfos;
	Info.pDepthAttachment = Depth ? &DepthInfo : nullptr;
	vkCmdBeginRendering(Cmd, &Info);
	Context.bInRendering = true;
	// Gives each pass a full-size viewport and scissor, so values from an earlier pass do not
	// carry over. Callers who want others set them after BeginRendering.
	SetViewport(Context, 0.0f, 0.0f, float(Width), float(Height));
	SetScissor(Context, 0, 0, Width, Height);
}

void EndRendering(FCommandContext& Context)
{
	if (!Context.bInRendering)
	{
		Fatal("VulkanBackend: EndRendering without BeginRendering");
	}
	vkCmdEndRendering(EnsureRecording(Context));
	Context.bInRendering = false;
}

void SetViewport(FCommandContext& Context, float X, float Y, float Width, float Height, float MinDepth, float MaxDepth)
{
	const VkViewport Viewport = {X, Y, Width, Height, MinDepth, MaxDepth};
	vkCmdSetViewport(EnsureRecording(Context), 0, 1, &Viewport);
}

void SetScissor(FCommandContext& Context, int32_t X, int32_t Y, uint32_t Width, uint32_t Height)
{
	const VkRect2D Scissor = {{X, Y}, {Width, Height}};
	vkCmdSetScissor(EnsureRecording(Context), 0, 1, &Scissor);
}

// Makes a pipeline current for the next draws. Switching to another one empties the slots, so
// resources have to be set after this call; binding the same one again keeps them.
void BindPipeline(FCommandContext& Context, const FPipeline& Pipeline)
{
	if (Context.Pipeline != &Pipeline)
	{
		for (std::vector<FBoundResource>& Bound : Context.Bound)
		{
			Bound.clear();
		}
	}
	Context.Pipeline = &Pipeline;
	Context.bSetDirty.fill(true);
	vkCmdBindPipeline(EnsureRecording(Context), VK_PIPELINE_BIND_POINT_GRAPHICS, Pipeline.Pipeline);
}

void BindVertexBuffer(FCommandContext& Context, uint32_t Binding, const FBuffer& Buffer, VkDeviceSize Offset)
{
	// Recorded directly rather than kept in a slot, so a change of pipeline does not clear it, but
	// it must be repeated in the next batch.
	vkCmdBindVertexBuffers(EnsureRecording(Context), Binding, 1, &Buffer.Buffer, &Offset);
}

// Copies the vertices into memory of this batch and binds them, so Data may be freed or changed
// once this returns.
void SetVertexData(FCommandContext& Context, uint32_t Binding, const void* Data, size_t Size)
{
	if (Size == 0)
	{
		Fatal("VulkanBackend: vertex data of 0 bytes");
	}
	const FRingAllocation Allocation = AllocateTransient(Context, Size, VertexAlignment);
	std::memcpy(Allocation.Mapped, Data, Size);
	vkCmdBindVertexBuffers(EnsureRecording(Context), Binding, 1, &Allocation.Buffer, &Allocation.Offset);
}

// Copies the data into transient memory and points a slot at it; the descriptor is written at the
// next Draw. Setting the same binding between draws takes new space, so earlier draws keep their
// values.
void SetUniformData(FCommandContext& Context, uint32_t Set, uint32_t Binding, const void* Data, size_t Size)
{
	const FDevice& D = GetDevice();
	if (Size == 0 || Size > D.Properties.limits.maxUniformBufferRange)
	{
		Fatal("VulkanBackend: uniform data of %zu bytes (limit %u)", Size, D.Properties.limits.maxUniformBufferRange);
	}
	// Vulkan requires uniform buffer offsets to be multiples of this device limit, and the slot
	// below uses the ring offset directly.
	const FRingAllocation Allocation = AllocateTransient(Context, Size, D.Properties.limits.minUniformBufferOffsetAlignment);
	std::memcpy(Allocation.Mapped, Data, Size);
	FBoundResource& Slot = BindSlot(Context, Set, Binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
	Slot.Buffer = {Allocation.Buffer, Allocation.Offset, Size};
}

void SetSampledImage(FCommandContext& Context, uint32_t Set, uint32_t Binding, VkImageView View, VkImageLayout Layout)
{
	BindSlot(Context, Set, Binding, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE).Image = {VK_NULL_HANDLE, View, Layout};
}

void SetSampler(FCommandContext& Context, uint32_t Set, uint32_t Binding, VkSampler Sampler)
{
	BindSlot(Context, Set, Binding, VK_DESCRIPTOR_TYPE_SAMPLER).Image = {Sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
}

void SetStorageImage(FCommandContext& Context, uint32_t Set, uint32_t Binding, VkImageView View)
{
	BindSlot(Context, Set, Binding, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE).Image = {VK_NULL_HANDLE, View, VK_IMAGE_LAYOUT_GENERAL};
}

void SetStorageBuffer(FCommandContext& Context, uint32_t Set, uint32_t Binding, const FBuffer& Buffer, VkDeviceSize Offset,
	VkDeviceSize Range)
{
	BindSlot(Context, Set, Binding, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER).Buffer = {Buffer.Buffer, Offset, Range};
}

// Brings the descriptors up to date and records the draw. Submit resets the pipeline, so the first
// draw of each batch needs BindPipeline again.
void Draw(FCommandContext& Context, uint32_t VertexCount, uint32_t InstanceCount, uint32_t FirstVertex, uint32_t FirstInstance)
{
	if (!Context.bInRendering || !Context.Pipeline)
	{
		Fatal("VulkanBackend: draw needs rendering begun and a pipeline bound");
	}
	const VkCommandBuffer Cmd = EnsureRecording(Context);
	FlushDescriptors(Context, Cmd);
	vkCmdDraw(Cmd, VertexCount, InstanceCount, FirstVertex, FirstInstance);
}

// Copies one region between images, or between different mips of one image. Layouts are tracked
// per mip, so a single mip cannot be source and destination at once.
void CopyImage(FCommandContext& Context, FImage& Src, FImage& Dst, const FImageRegion& SrcRegion, uint32_t DstMip,
	uint32_t DstLayer, int32_t DstX, int32_t DstY)
{
	CheckOutsideRendering(Context, "CopyImage");
	if (&Src == &Dst && SrcRegion.Mip == DstMip)
	{
		Fatal("VulkanBackend: copy within one mip of one image");
	}
	const FResolvedRegion From = ResolveRegion(Src, SrcRegion);
	FImageRegion DstRegion;
	DstRegion.Mip = DstMip;
	DstRegion.BaseLayer = DstLayer;
	DstRegion.LayerCount = SrcRegion.LayerCount;
	DstRegion.X = DstX;
	DstRegion.Y = DstY;
	// Takes the resolved size, not the requested one: a width of 0 in SrcRegion means the rest of
	// the source mip, which may differ from the rest of the destination.
	DstRegion.Width = From.Extent.width;
	DstRegion.Height = From.Extent.height;
	const FResolvedRegion To = ResolveRegion(Dst, DstRegion);
	// Must come before the transition to TRANSFER_DST, which does not record a pending clear; the
	// clear would otherwise run later and wipe the copied pixels.
	WriteOver(Context, Dst, To);

	TransitionImage(Context, Src, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, SrcRegion.Mip, 1);
	TransitionImage(Context, Dst, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, DstMip, 1);
	VkImageCopy2 Region = {VK_STRUCTURE_TYPE_IMAGE_COPY_2};
	Region.srcSubresource = From.Subresource;
	Region.srcOffset = From.Offset;
	Region.dstSubresource = To.Subresource;
	Region.dstOffset = To.Offset;
	Region.extent = From.Extent;
	VkCopyImageInfo2 Info = {VK_STRUCTURE_TYPE_COPY_IMAGE_INFO_2};
	Info.srcImage = Src.Image;
	Info.srcImageLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
	Info.dstImage = Dst.Image;
	Info.dstImageLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
	Info.regionCount = 1;
	Info.pRegions = &Region;
	vkCmdCopyImage2(EnsureRecording(Context), &Info);
}

// Writes host pixels into a region, directly if the image is still untouched and mapped, else
// through staging memory and a recorded copy. Data is read before this returns, so the caller may
// free it.
void UploadImage(FCommandContext& Context, FImage& Image, const FImageRegion& Region, const void* Data, size_t RowPitch)
{
	CheckOutsideRendering(Context, "UploadImage");
	const FResolvedRegion To = ResolveRegion(Image, Region);
	const size_t RowBytes = size_t(To.Extent.width) * CheckedBytesPerPixel(Image);
	if (RowPitch < RowBytes)
	{
		Fatal("VulkanBackend: upload row pitch %zu below the row size %zu", RowPitch, RowBytes);
	}
	const size_t Rows = size_t(To.Extent.height) * Region.LayerCount;
	if (WriteInPlace(Image, To, Data, RowPitch, RowBytes))
	{
		return;
	}
	const FRingAllocation Staging = AllocateTransient(Context, RowBytes * Rows, UploadAlignment);
	if (RowPitch == RowBytes)
	{
		std::memcpy(Staging.Mapped, Data, RowBytes * Rows);
	}
	else
	{
		// Drops the padding between rows, because the copy below leaves bufferRowLength at 0,
		// which Vulkan reads as tightly packed. With 400-byte rows at a pitch of 512, row 2 moves
		// from byte 1024 to byte 800.
		for (size_t Row = 0; Row < Rows; ++Row)
		{
			std::memcpy(static_cast<uint8_t*>(Staging.Mapped) + Row * RowBytes, static_cast<const uint8_t*>(Data) + Row * RowPitch,
				RowBytes);
		}
	}

	WriteOver(Context, Image, To);
	TransitionImage(Context, Image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, Region.Mip, 1);
	VkBufferImageCopy2 Copy = {VK_STRUCTURE_TYPE_BUFFER_IMAGE_COPY_2};
	Copy.bufferOffset = Staging.Offset;
	Copy.imageSubresource = To.Subresource;
	Copy.imageOffset = To.Offset;
	Copy.imageExtent = To.Extent;
	VkCopyBufferToImageInfo2 Info = {VK_STRUCTURE_TYPE_COPY_BUFFER_TO_IMAGE_INFO_2};
	Info.srcBuffer = Staging.Buffer;
	Info.dstImage = Image.Image;
	Info.dstImageLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
	Info.regionCount = 1;
	Info.pRegions = &Copy;
	vkCmdCopyBufferToImage2(EnsureRecording(Context), &Info);
}

// Copies a region to host memory and waits for it, which also submits what was recorded so far.
// The rows are tightly packed, layer after layer. The pointer holds until the next read-back,
// which overwrites or replaces the buffer.
const uint8_t* ReadbackImage(FCommandContext& Context, FImage& Image, const FImageRegion& Region)
{
	CheckOutsideRendering(Context, "ReadbackImage");
	if (Image.Samples != VK_SAMPLE_COUNT_1_BIT)
	{
		Fatal("VulkanBackend: read-back of a multisampled image; resolve it first");
	}
	const FResolvedRegion From = ResolveRegion(Image, Region);
	const size_t RowBytes = size_t(From.Extent.width) * CheckedBytesPerPixel(Image);
	const size_t Rows = size_t(From.Extent.height) * Region.LayerCount;
	if (Context.Readback.Size < RowBytes * Rows)
	{
		DestroyBuffer(Context.Readback);
		Context.Readback = CreateBuffer(RowBytes * Rows, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
	}
	const FBuffer& Staging = Context.Readback;

	TransitionImage(Context, Image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, Region.Mip, 1);
	const VkCommandBuffer Cmd = EnsureRecording(Context);
	VkBufferImageCopy2 Copy = {VK_STRUCTURE_TYPE_BUFFER_IMAGE_COPY_2};
	Copy.imageSubresource = From.Subresource;
	Copy.imageOffset = From.Offset;
	Copy.imageExtent = From.Extent;
	VkCopyImageToBufferInfo2 Info = {VK_STRUCTURE_TYPE_COPY_IMAGE_TO_BUFFER_INFO_2};
	Info.srcImage = Image.Image;
	Info.srcImageLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
	Info.dstBuffer = Staging.Buffer;
	Info.regionCount = 1;
	Info.pRegions = &Copy;
	vkCmdCopyImageToBuffer2(Cmd, &Info);

	// The fence alone does not make device writes visible to the host.
	VkBufferMemoryBarrier2 ToHost = {VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2};
	ToHost.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
	ToHost.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
	ToHost.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
	ToHost.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
	ToHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
	ToHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
	ToHost.buffer = Staging.Buffer;
	ToHost.size = VK_WHOLE_SIZE;
	VkDependencyInfo Dependency = {VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
	Dependency.bufferMemoryBarrierCount = 1;
	Dependency.pBufferMemoryBarriers = &ToHost;
	vkCmdPipelineBarrier2(Cmd, &Dependency);

	// Waits for the batches in flight, this one included, so the bytes are complete on return. The
	// pipeline and bindings are gone afterwards.
	Submit(Context, true);
	return static_cast<const uint8_t*>(Staging.Mapped);
}

// Same read-back, copied out to the caller's pitch. The result does not depend on the shared
// buffer, so it survives later read-backs. Bytes between the rows of Out are left untouched.
void ReadbackImage(FCommandContext& Context, FImage& Image, const FImageRegion& Region, void* Out, size_t RowPitch)
{
	const FResolvedRegion From = ResolveRegion(Image, Region);
	const size_t RowBytes = size_t(From.Extent.width) * CheckedBytesPerPixel(Image);
	if (RowPitch < RowBytes)
	{
		Fatal("VulkanBackend: read-back row pitch %zu below the row size %zu", RowPitch, RowBytes);
	}
	const uint8_t* Rows = ReadbackImage(Context, Image, Region);
	const size_t RowCount = size_t(From.Extent.height) * Region.LayerCount;
	if (RowPitch == RowBytes)
	{
		std::memcpy(Out, Rows, RowBytes * RowCount);
		return;
	}
	for (size_t Row = 0; Row < RowCount; ++Row)
	{
		std::memcpy(static_cast<uint8_t*>(Out) + Row * RowPitch, Rows + Row * RowBytes, RowBytes);
	}
}

// Lets the host read a mapped image without a copy, after submitting and waiting. Rows are
// Image.RowPitch apart, not packed. Later device work on the image can change what the pointer
// shows.
const uint8_t* ReadImageInPlace(FCommandContext& Context, FImage& Image)
{
	CheckOutsideRendering(Context, "ReadImageInPlace");
	if (!Image.Mapped)
	{
		Fatal("VulkanBackend: an image that the host cannot read in place");
	}
	// The host may read an image's pixels in GENERAL but not in an optimal layout. This also
	// records a pending clear, so the clear colour is visible to the reader.
	TransitionImage(Context, Image, VK_IMAGE_LAYOUT_GENERAL);
	// The fence alone does not make device writes visible to the host.
	VkMemoryBarrier2 ToHost = {VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
	ToHost.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
	ToHost.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
	ToHost.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
	ToHost.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
	VkDependencyInfo Dependency = {VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
	Dependency.memoryBarrierCount = 1;
	Dependency.pMemoryBarriers = &ToHost;
	vkCmdPipelineBarrier2(EnsureRecording(Context), &Dependency);
	Submit(Context, true);
	return Image.Mapped;
}

// Notes the clear without recording it. If the image is then fully overwritten, or rendered to
// without loading, the clear costs nothing; a use that needs the contents records it first.
void DeferClearColorImage(FCommandContext& Context, FImage& Image, const VkClearColorValue& Color)
{
	// One flag stands for the whole image, so an image with several mips or layers is cleared at
	// once: a write to one part could not cancel the clear for just that part.
	if (Image.MipLevels > 1 || Image.ArrayLayers > 1)
	{
		ClearColorImage(Context, Image, Color);
		return;
	}
	Image.bClearPending = true;
	Image.PendingClearColor = Color;
}

void ResolvePendingClear(FCommandContext& Context, FImage& Image)
{
	if (Image.bClearPending)
	{
		ClearColorImage(Context, Image, Image.PendingClearColor);
	}
}

void ClearColorImage(FCommandContext& Context, FImage& Image, const VkClearColorValue& Color)
{
	CheckOutsideRendering(Context, "ClearColorImage");
	// Reset before the transition, so that a waiting clear, which this one replaces, is not
	// recorded as well.
	Image.bClearPending = false;
	TransitionImage(Context, Image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
	const VkImageSubresourceRange Range = {Image.Aspect, 0, Image.MipLevels, 0, Image.ArrayLayers};
	vkCmdClearColorImage(EnsureRecording(Context), Image.Image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &Color, 1, &Range);
}

// Ends the open batch, queues it and retires what has finished. With nothing recorded it queues
// nothing, but bWait still waits for earlier batches.
void Submit(FCommandContext& Context, bool bWait)
{
	CheckOutsideRendering(Context, "Submit");
	FDevice& D = GetDevice();
	if (Context.Current)
	{
		FSubmission& Submission = *Context.Current;
		VK_CHECK(vkEndCommandBuffer(Submission.CommandBuffer));
		VkCommandBufferSubmitInfo CommandInfo = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
		CommandInfo.commandBuffer = Submission.CommandBuffer;
		VkSubmitInfo2 Info = {VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
		Info.commandBufferInfoCount = 1;
		Info.pCommandBufferInfos = &CommandInfo;
		VK_CHECK(vkQueueSubmit2(D.Queue, 1, &Info, Submission.Fence));
		{
			// The number is taken and the work flag cleared under one lock, so DeferDestroy on
			// another thread sees either the open batch or the queued one, never a mix.
			std::lock_guard Lock(GDestroyMutex);
			Submission.Serial = GRecordingSerial++;
			GRecordingHasWork = false;
		}
		// Taken after recording has ended, so the mark covers every transient of this batch;
		// RecycleSubmission gives the ring back up to here.
		Submission.RingGeneration = Context.Ring.Generation;
		Submission.RingPosition = Context.Ring.Head;
		Context.InFlight.push_back(std::move(Context.Current));
		// Descriptors and pipeline bindings do not outlive a command buffer.
		Context.Pipeline = nullptr;
		for (std::vector<FBoundResource>& Bound : Context.Bound)
		{
			Bound.clear();
		}
	}
	if (bWait && !Context.InFlight.empty())
	{
		std::vector<VkFence> Fences;
		for (const std::unique_ptr<FSubmission>& Submission : Context.InFlight)
		{
			Fences.push_back(Submission->Fence);
		}
		VK_CHECK(vkWaitForFences(D.Device, uint32_t(Fences.size()), Fences.data(), VK_TRUE, UINT64_MAX));
	}
	// Runs without bWait too, so ordinary submits keep returning ring space and destroying handles
	// whose work is done.
	RetireSubmissions(Context);
}

// Submits early when at most one batch is still running, so the device does not go idle while a
// long batch is recorded. Call it outside rendering, and bind the pipeline and resources again
// afterwards, since it may have submitted.
void SubmitIfDeviceRunsShort(FCommandContext& Context)
{
	if (!Context.Current)
	{
		return;
	}
	// Drops finished batches first; otherwise the count below would include work the device has
	// already done.
	RetireSubmissions(Context);
	if (Context.InFlight.size() <= 1)
	{
		Submit(Context, false);
	}
}

uint64_t GetSubmissionCount()
{
	std::lock_guard Lock(GDestroyMutex);
	// GRecordingSerial is the number of the next batch to be queued, so one less have been queued:
	// 0 at the start, and again after ShutdownCommands.
	return GRecordingSerial - 1;
}

size_t GetPendingDestroyCount()
{
	std::lock_guard Lock(GDestroyMutex);
	return GPendingDestroys.size();
}

void DeferDestroy(VkObjectType Type, uint64_t Handle)
{
	std::lock_guard Lock(GDestroyMutex);
	// Nothing recorded yet in the open batch: only submitted work can still use the handle.
	const uint64_t Serial = GRecordingHasWork ? GRecordingSerial : GRecordingSerial - 1;
	// With batch 5 open the serial is 5 and the handle waits. With nothing recorded it is 4, and
	// if batch 4 has completed the handle is destroyed at once.
	if (Serial <= GCompletedSerial)
	{
		DestroyNow(Type, Handle);
		return;
	}
	GPendingDestroys.push_back({Type, Handle, Serial});
}

// Tears the context down and destroys the handles still waiting. The caller must have made the
// device idle first, as nothing here waits for it.
void ShutdownCommands()
{
	FDevice& D = GetDevice();
	std::unique_ptr<FCommandContext> Context;
	{
		std::lock_guard Lock(GContextMutex);
		// Taken out of the global under the lock, so a later GetCommandContext builds a new
		// context.
		Context = std::move(GContext);
	}
	if (Context)
	{
		// The device is idle: every fence has signalled, and an unsubmitted batch is dropped.
		RetireSubmissions(*Context);
		if (Context->Current)
		{
			Context->FreeSubmissions.push_back(std::move(Context->Current));
		}
		for (std::unique_ptr<FSubmission>& Submission : Context->FreeSubmissions)
		{
			// Finds pools just for a batch that was never submitted; recycled ones have already
			// handed theirs to FreeDescriptorPools, which is emptied below.
			for (VkDescriptorPool Pool : Submission->DescriptorPools)
			{
				vkDestroyDescriptorPool(D.Device, Pool, nullptr);
			}
			vkDestroyFence(D.Device, Submission->Fence, nullptr);
		}
		DestroyRing(Context->Ring);
		DestroyBuffer(Context->Readback);
		for (VkDescriptorPool Pool : Context->FreeDescriptorPools)
		{
			vkDestroyDescriptorPool(D.Device, Pool, nullptr);
		}
		DestroyImage(Context->DummySampled);
		DestroyImage(Context->DummyStorage);
		DestroyBuffer(Context->DummyBuffer);
		// Also frees the command buffers allocated from the pool, which is why the loop above
		// destroys fences but no command buffers.
		vkDestroyCommandPool(D.Device, Context->Pool, nullptr);
	}
	// Comes after the context's own buffers and images, so that those queued for later destruction
	// go now as well, whatever their serial.
	ProcessDestroys(true);
	std::lock_guard Lock(GDestroyMutex);
	// The counters restart together. If the completed serial stayed at 40 while recording began
	// again at 1, DeferDestroy would take new work for finished and destroy handles still in use.
	GRecordingSerial = 1;
	GRecordingHasWork = false;
	GCompletedSerial = 0;
}
} // namespace VulkanBackend
