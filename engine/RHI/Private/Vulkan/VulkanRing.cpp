#include "VulkanRing.h"

#include <bit>

namespace VulkanBackend
{
bool TryAllocateFromRing(FRing& Ring, VkDeviceSize Size, VkDeviceSize Alignment, FRingAllocation& Out)
{
	const uint64_t Capacity = Ring.Buffer.Size;
	if (Size == 0 || Size > Capacity || Alignment > Capacity)
	{
		return false;
	}
	if (Ring.Tail == Ring.Head)
	{
		// Empty: start over at the buffer's start, so that the whole buffer is free.
		Ring.Head = Ring.Tail = AlignUp(Ring.Head, Capacity);
	}
	uint64_t Start = AlignUp(Ring.Head, Alignment);
	if (Start % Capacity + Size > Capacity)
	{
		// No run of Size bytes before the buffer's end: skip to its start.
		Start = AlignUp(Start, Capacity);
	}
	if (Start + Size - Ring.Tail > Capacity)
	{
		return false;
	}
	Ring.Head = Start + Size;
	Out.Buffer = Ring.Buffer.Buffer;
	Out.Offset = Start % Capacity;
	Out.Mapped = static_cast<uint8_t*>(Ring.Buffer.Mapped) + Out.Offset;
	return true;
}

void ReplaceRingBuffer(FRing& Ring, VkDeviceSize MinSize)
{
	DestroyBuffer(Ring.Buffer);
	Ring.Buffer = CreateBuffer(std::bit_ceil(MinSize), RingUsage);
	Ring.Head = 0;
	Ring.Tail = 0;
	++Ring.Generation;
}

void ReleaseRingUpTo(FRing& Ring, uint64_t Generation, uint64_t Position)
{
	if (Generation == Ring.Generation && Position > Ring.Tail)
	{
		Ring.Tail = Position;
	}
}

void DestroyRing(FRing& Ring)
{
	DestroyBuffer(Ring.Buffer);
	Ring = FRing{};
}
} // namespace VulkanBackend
