#include "HAL/UnrealMemory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <new>
#include <unordered_map>

// Blocks come from the standard allocator that operator new uses in the rest of the process, so a
// block may be freed by either: module code (whose operator new comes here) and engine or library
// code hand each other strings and objects freely.
namespace
{
constexpr SIZE_T DefaultAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

// Nothing can be done without memory: say how much was asked for and stop at once, without running
// exit-time destructors under threads that may still be using what they destroy.
[[noreturn]] void OutOfMemory(SIZE_T Size, uint32 Alignment)
{
	std::fprintf(stderr, "Ran out of memory allocating %zu bytes with alignment %u\n", Size, Alignment);
	std::fflush(stderr);
	std::_Exit(1);
}

// Blocks of a stricter alignment than the default, which go back to operator delete with it. Free
// looks here only while such a block exists. Never destroyed: exit-time destructors free blocks too.
struct FOverAlignedBlocks
{
	std::mutex Mutex;
	std::unordered_map<void*, std::align_val_t> Alignments;
	std::atomic<SIZE_T> Count{0};
};

FOverAlignedBlocks& OverAlignedBlocks()
{
	static FOverAlignedBlocks* Blocks = new FOverAlignedBlocks;
	return *Blocks;
}
}

void* FMemory::Malloc(SIZE_T Count, uint32 Alignment)
{
	const SIZE_T Size = Count ? Count : 1;
	if (Alignment <= DefaultAlignment)
	{
		void* Result = ::operator new(Size, std::nothrow);
		if (!Result)
		{
			OutOfMemory(Size, Alignment);
		}
		return Result;
	}
	void* Result = ::operator new(Size, std::align_val_t(Alignment), std::nothrow);
	if (!Result)
	{
		OutOfMemory(Size, Alignment);
	}
	FOverAlignedBlocks& Blocks = OverAlignedBlocks();
	std::lock_guard Lock(Blocks.Mutex);
	Blocks.Alignments.emplace(Result, std::align_val_t(Alignment));
	++Blocks.Count;
	return Result;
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
	void* Result = Malloc(Count, Alignment);
	// The standard allocator here is the C heap underneath, which knows each block's usable size.
	const SIZE_T OldSize = malloc_usable_size(Original);
	Memcpy(Result, Original, OldSize < Count ? OldSize : Count);
	Free(Original);
	return Result;
}

void FMemory::Free(void* Original)
{
	if (!Original)
	{
		return;
	}
	FOverAlignedBlocks& Blocks = OverAlignedBlocks();
	if (Blocks.Count.load() > 0)
	{
		std::unique_lock Lock(Blocks.Mutex);
		const auto Found = Blocks.Alignments.find(Original);
		if (Found != Blocks.Alignments.end())
		{
			const std::align_val_t Alignment = Found->second;
			Blocks.Alignments.erase(Found);
			--Blocks.Count;
			Lock.unlock();
			::operator delete(Original, Alignment);
			return;
		}
	}
	::operator delete(Original);
}
