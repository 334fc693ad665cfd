#include "HAL/UnrealMemory.h"

#include <cstdio>
#include <cstdlib>
#include <malloc.h>

// Blocks come from the C heap, so memory from FMemory and from the standard allocator can be freed
// by either: module code (whose operator new goes to FMemory) and engine code share objects freely.
namespace
{
constexpr SIZE_T MinAlignment = 16;

// Nothing can be done without memory: say how much was asked for and stop at once, without running
// exit-time destructors under threads that may still be using what they destroy.
[[noreturn]] void OutOfMemory(SIZE_T Size, uint32 Alignment)
{
	std::fprintf(stderr, "Ran out of memory allocating %zu bytes with alignment %u\n", Size, Alignment);
	std::fflush(stderr);
	std::_Exit(1);
}

void* AllocateBlock(SIZE_T Count, uint32 Alignment)
{
	const SIZE_T Size = Count ? Count : 1;
	if (Alignment > MinAlignment && Size > SIZE_MAX - Alignment)
	{
		OutOfMemory(Size, Alignment);
	}
	void* Result = Alignment <= MinAlignment ? std::malloc(Size) : std::aligned_alloc(Alignment, (Size + Alignment - 1) / Alignment * Alignment);
	if (!Result)
	{
		OutOfMemory(Size, Alignment);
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
			OutOfMemory(Count, Alignment);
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
