// Shared by every file of the backend: the result check and small helpers.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace VulkanBackend
{
[[noreturn]] void FatalError(const char* Call, VkResult Result, const char* File, int Line);

// A failed call is a bug or an exhausted device: report the call and stop.
#define VK_CHECK(Call)                                                          \
	do                                                                          \
	{                                                                           \
		const VkResult VkCheckResult_ = (Call);                                 \
		if (VkCheckResult_ != VK_SUCCESS)                                       \
		{                                                                       \
			::VulkanBackend::FatalError(#Call, VkCheckResult_, __FILE__, __LINE__); \
		}                                                                       \
	} while (0)

// A broken assumption of the caller's: print and stop, like a failed call.
[[noreturn]] void Fatal(const char* Format, ...) __attribute__((format(printf, 1, 2)));

const char* ResultToString(VkResult Result);

inline uint64_t AlignUp(uint64_t Value, uint64_t Alignment)
{
	return (Value + Alignment - 1) / Alignment * Alignment;
}

// Order-dependent hash mixing for cache keys.
inline void HashCombine(uint64_t& Hash, uint64_t Value)
{
	Hash ^= Value + 0x9e3779b97f4a7c15ull + (Hash << 12) + (Hash >> 4);
}

inline uint64_t HashBytes(const void* Data, size_t Size)
{
	// FNV-1a: enough for SPIR-V identity; equality is checked on the full key anyway.
	uint64_t Hash = 0xcbf29ce484222325ull;
	const auto* Bytes = static_cast<const uint8_t*>(Data);
	for (size_t Index = 0; Index < Size; ++Index)
	{
		Hash = (Hash ^ Bytes[Index]) * 0x100000001b3ull;
	}
	return Hash;
}
} // namespace VulkanBackend
