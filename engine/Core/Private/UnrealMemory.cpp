#include "HAL/UnrealMemory.h"

#include <cstdlib>
#include <malloc.h>

// Blocks come from the C heap, so memory from FMemory and from the standard allocator can be freed
// by either: module code (whose operator new goes to FMemory) and engine code share objects freely.
namespace
{
constexpr SIZE_T MinAlignment = 16;

void* AllocateBlock(SIZE_T Count, uint32 Alignment)
{
	const SIZE_T Size = Count ? Count : 1;
	void* Result = Alignment <= MinAlignment ? std::malloc(Size) : std::aligned_alloc(Alignment, (Size + Alignment - 1) / Alignment * Alignment);
	if (!Result)
	{
		std::abort();
	}
	return Result;
}
}

void* FMemory::Malloc(SIZE_T Count, uint32 Alignment)
{
	return AllocateBlock(Count, Alignment);
}

void* FMemory::Realloc(void* Original, SIZE_T Count, uint32 Alignment)
{
	if (!Original)
	{
		return Malloc(Count, Alignment);
	}
	if (Count == 0)
	{
		Free(Original);
		return nullptr;
	}
	if (Alignment <= MinAlignment)
	{
		void* Result = std::realloc(Original, Count);
		if (!Result)
		{
			std::abort();
		}
		return Result;
	}
	void* Result = AllocateBlock(Count, Alignment);
	const SIZE_T OldSize = malloc_usable_size(Original);
	Memcpy(Result, Original, OldSize < Count ? OldSize : Count);
	Free(Original);
	return Result;
}

void FMemory::Free(void* Original)
{
	std::free(Original);
}
