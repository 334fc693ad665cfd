/*
 * Declares the allocation functions that containers use, with thin inline wrappers over the C
 * memory routines.
 */
#pragma once

#include "CoreTypes.h"
#include <cstring>

struct CORE_API FMemory
{
	static constexpr uint32 DEFAULT_ALIGNMENT = 0;

	// Alignment 0 means the allocator's default of 16 bytes.
	static void* Malloc(SIZE_T Count, uint32 Alignment = DEFAULT_ALIGNMENT);
	// Null acts as Malloc, and a zero Count frees the block and returns null. Otherwise the
	// contents move to a new block aligned as asked here, so pass a special alignment again.
	static void* Realloc(void* Original, SIZE_T Count, uint32 Alignment = DEFAULT_ALIGNMENT);
	static void Free(void* Original);

	// The ranges must not overlap; use Memmove when they may.
	static FORCEINLINE void* Memcpy(void* Dest, const void* Src, SIZE_T Count) { return std::memcpy(Dest, Src, Count); }
	static FORCEINLINE void* Memmove(void* Dest, const void* Src, SIZE_T Count) { return std::memmove(Dest, Src, Count); }
	static FORCEINLINE void* Memset(void* Dest, uint8 Char, SIZE_T Count) { return std::memset(Dest, Char, Count); }
	static FORCEINLINE void* Memzero(void* Dest, SIZE_T Count) { return std::memset(Dest, 0, Count); }
	static FORCEINLINE int32 Memcmp(const void* A, const void* B, SIZE_T Count) { return std::memcmp(A, B, Count); }
};
