// A ring of host-visible memory for data that a submission reads once: uniforms, vertices and
// upload staging. Allocation moves the head; a completed submission moves the tail up to where
// the head stood when it was submitted.
#pragma once

#include "VulkanResources.h"

namespace VulkanBackend
{
struct FRing
{
	FBuffer Buffer;
	// Byte positions that only grow; a position's offset in the buffer is it modulo the buffer's
	// size, which is a power of two.
	uint64_t Head = 0;
	// The oldest byte that submitted work may still read.
	uint64_t Tail = 0;
	// Bumped by every new buffer, so that a submission's position from an older one is not applied.
	uint64_t Generation = 0;
};

struct FRingAllocation
{
	VkBuffer Buffer = VK_NULL_HANDLE;
	VkDeviceSize Offset = 0;
	void* Mapped = nullptr;
};

inline constexpr VkBufferUsageFlags RingUsage =
	VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;

// Size contiguous bytes at a multiple of Alignment (a power of two no larger than the buffer), or
// false when the bytes between tail and head leave no such run.
bool TryAllocateFromRing(FRing& Ring, VkDeviceSize Size, VkDeviceSize Alignment, FRingAllocation& Out);

// Replaces the buffer with an empty one of at least MinSize bytes (a power of two). The old buffer
// is destroyed once the work recorded so far has completed.
void ReplaceRingBuffer(FRing& Ring, VkDeviceSize MinSize);

// Frees everything before Position, a head of this generation's buffer.
void ReleaseRingUpTo(FRing& Ring, uint64_t Generation, uint64_t Position);

void DestroyRing(FRing& Ring);
} // namespace VulkanBackend
