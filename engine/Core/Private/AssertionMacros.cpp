/*
 * Prints a failed assertion's expression, place and optional message to stderr, then aborts, so
 * the call never returns.
 */
#include "Misc/AssertionMacros.h"

#include <cstdio>
#include <cstdlib>

void FDebug::AssertFailed(const char* Expr, const char* File, int32 Line, const std::string& Message)
{
	std::fprintf(stderr, "Assertion failed: %s [File:%s] [Line: %d]\n", Expr, File, Line);
	if (!Message.empty())
	{
		std::fprintf(stderr, "%s\n", Message.c_str());
	}
	std::fflush(stderr);
	std::abort();
}
