#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// Runs Body in a new process of this test binary that runs only the current test, so nothing that an
// earlier test of this process loaded or registered is there yet. The child prints Body's failures,
// and they fail the test here.
template <typename TBody>
void ExpectInFreshProcess(TBody&& Body)
{
	// The threadsafe style starts the test binary again for the child instead of forking this process.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
		{
			testing::TestPartResultArray Results;
			{
				testing::ScopedFakeTestPartResultReporter Reporter(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &Results);
				Body();
			}
			int Failures = 0;
			for (int i = 0; i < Results.size(); ++i)
			{
				const testing::TestPartResult& Result = Results.GetTestPartResult(i);
				if (Result.failed())
				{
					++Failures;
					std::fprintf(stderr, "%s:%d: %s\n", Result.file_name() ? Result.file_name() : "", Result.line_number(), Result.message());
				}
			}
			std::fflush(stderr);
			std::_Exit(Failures == 0 ? 0 : 1);
		},
		testing::ExitedWithCode(0), "");
}
