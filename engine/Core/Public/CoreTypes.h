/*
 * Gives the fixed-width integer names, the UTF-16 character type and the platform macros that the
 * other headers build on.
 */
#pragma once

#include <cstddef>
#include <cstdint>

using int8 = std::int8_t;
using int16 = std::int16_t;
using int32 = std::int32_t;
using int64 = std::int64_t;
using uint8 = std::uint8_t;
using uint16 = std::uint16_t;
using uint32 = std::uint32_t;
using uint64 = std::uint64_t;
using SIZE_T = std::size_t;
using SSIZE_T = std::ptrdiff_t;
using UPTRINT = std::uintptr_t;
using PTRINT = std::intptr_t;

// The engine's character type on Linux is UTF-16.
using TCHAR = char16_t;
using ANSICHAR = char;
using UTF8CHAR = char8_t;
#define TEXT_PASTE(x) u##x
// The extra step expands a macro argument before u is pasted on; pasting directly would join u to
// the macro's name.
#define TEXT(x) TEXT_PASTE(x)

#define FORCEINLINE inline __attribute__((always_inline))
#define FORCENOINLINE __attribute__((noinline))
#define DLLEXPORT __attribute__((visibility("default")))
#define DLLIMPORT __attribute__((visibility("default")))
#define UE_NODISCARD [[nodiscard]]
#define PLATFORM_LINUX 1
#define PLATFORM_WINDOWS 0
#define UE_BUILD_SHIPPING 0

#ifndef CORE_API
// Defined only if the build hasn't already set it.
#define CORE_API DLLEXPORT
#endif

enum EForceInit { ForceInit, ForceInitToZero };
enum ENoInit { NoInit };

enum
{
	INDEX_NONE = -1
};
// Works only on real arrays; for a pointer it would divide the pointer's size instead.
#define UE_ARRAY_COUNT(Array) (sizeof(Array) / sizeof((Array)[0]))
