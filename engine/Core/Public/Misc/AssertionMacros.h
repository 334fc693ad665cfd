/*
 * Run-time checks that end the process when a condition is false. The macros capture the
 * expression's text, file and line at the place of use and pass them to AssertFailed, which does
 * not return, so the code after a check can rely on its condition.
 */
#pragma once

#include "CoreTypes.h"
#include "Misc/StringFormat.h"
#include <string>

struct CORE_API FDebug
{
	// Reports the failed expression (and message) on stderr and stops the process.
	[[noreturn]] static void AssertFailed(const char* Expr, const char* File, int32 Line, const std::string& Message = std::string());
};

// The do/while (0) wrapper makes the macro a single statement, so it can stand with its semicolon
// in an if/else without braces.
#define check(expr)                                                   \
	do                                                                \
	{                                                                 \
		if (!(expr)) [[unlikely]]                                     \
		{                                                             \
			FDebug::AssertFailed(#expr, __FILE__, __LINE__);          \
		}                                                             \
	} while (0)

// The message arguments are evaluated only on failure, so they must not carry side effects that
// the program needs.
#define checkf(expr, format, ...)                                                                          \
	do                                                                                                     \
	{                                                                                                      \
		if (!(expr)) [[unlikely]]                                                                          \
		{                                                                                                  \
			FDebug::AssertFailed(#expr, __FILE__, __LINE__, UE::Core::FormatText(format, ##__VA_ARGS__)); \
		}                                                                                                  \
	} while (0)

#define verify(expr) check(expr)
#define verifyf(expr, format, ...) checkf(expr, format, ##__VA_ARGS__)
// Does not return, so it can end a branch of a function that would otherwise need a return value.
#define checkNoEntry() FDebug::AssertFailed("Enclosing block should never be called", __FILE__, __LINE__)
// Expands to nothing: the expression is not evaluated, so nothing may depend on its side effects.
#define checkSlow(expr)
#define checkfSlow(expr, format, ...)
#define unimplemented() FDebug::AssertFailed("Unimplemented function called", __FILE__, __LINE__)
