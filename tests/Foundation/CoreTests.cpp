/*
 * Pins down how the engine's core types behave at their edges: arrays, raw memory, checks, shared
 * pointers, paths, text, names and rotations. The tests make their own data and don't build on one
 * another. A death test runs its failing statement in a child process and matches that child's
 * error output against a regular expression, so the test process itself goes on. Rotations are
 * worked out by two routes, a matrix and RotateVector, and both are held to one table of expected
 * axes.
 */
#include "CoreMinimal.h"
#include "Misc/Paths.h"

#include <gtest/gtest.h>

namespace
{
TEST(ArrayDeathTest, IndexOutOfBoundsStopsWithTheEngineMessage)
{
	TArray<int32> Values{1, 2, 3};
	// Index 3 is one past the last element; -1 must be reported as a signed number, not as a huge
	// unsigned one.
	EXPECT_DEATH((void)Values[3], "Array index out of bounds: 3 from an array of size 3");
	EXPECT_DEATH((void)Values[-1], "Array index out of bounds: -1 from an array of size 3");
}

TEST(ArrayTest, KeepsElementsThroughGrowthAndRemoval)
{
	TArray<FString> Names;
	for (int32 i = 0; i < 100; ++i)
	{
		Names.Add(FString::Printf(TEXT("Name%d"), i));
	}
	// Takes out Name10 to Name14, so 95 of the 100 names stay and Name15 moves down to index 10.
	Names.RemoveAt(10, 5);
	ASSERT_EQ(Names.Num(), 95);
	EXPECT_EQ(Names[10], FString(TEXT("Name15")));
	EXPECT_EQ(Names.Last(), FString(TEXT("Name99")));

	TArray<bool> Flags;
	Flags.Init(false, 6);
	Flags[3] = true;
	EXPECT_EQ(Flags.Find(true), 3);
}

TEST(MemoryTest, BlocksOfEveryAlignmentKeepTheirBytesThroughReallocation)
{
	for (const uint32 Alignment : {0u, 16u, 64u, 4096u})
	{
		// Alignment 0 asks for the default, which is expected to be at least 16 bytes.
		const UPTRINT Expected = Alignment ? Alignment : 16;
		uint8* Block = static_cast<uint8*>(FMemory::Malloc(100, Alignment));
		ASSERT_NE(Block, nullptr);
		EXPECT_EQ(reinterpret_cast<UPTRINT>(Block) % Expected, 0u) << Alignment;
		for (int32 i = 0; i < 100; ++i)
		{
			Block[i] = uint8(i);
		}
		// Growing from 100 to 5000 bytes may move the block, so the alignment is checked again.
		// Only the first 100 bytes have known contents afterwards.
		Block = static_cast<uint8*>(FMemory::Realloc(Block, 5000, Alignment));
		EXPECT_EQ(reinterpret_cast<UPTRINT>(Block) % Expected, 0u) << Alignment;
		for (int32 i = 0; i < 100; ++i)
		{
			ASSERT_EQ(Block[i], uint8(i)) << "alignment " << Alignment << ", byte " << i;
		}
		FMemory::Free(Block);
	}
	// Size zero gives null, so a caller can't read a null from Realloc as a failed allocation
	// without looking at the size.
	EXPECT_EQ(FMemory::Realloc(FMemory::Malloc(8), 0), nullptr);
}

TEST(MemoryTest, BlocksPassBetweenFMemoryAndOperatorNew)
{
	// Module code frees with FMemory what engine code made with operator new, and the other way round.
	FMemory::Free(::operator new(24));
	::operator delete(FMemory::Malloc(24));
	// The over-aligned block is still live while an ordinary one is freed. Free is told no
	// alignment, so it has to cope with both kinds from the pointer alone.
	void* OverAligned = FMemory::Malloc(24, 64);
	FMemory::Free(::operator new(24));
	FMemory::Free(OverAligned);
}

TEST(ChecksDeathTest, CheckAndCheckfNameTheExpressionAndMessage)
{
	// The expected text is a regular expression, so the plus sign of the checked expression is
	// escaped.
	EXPECT_DEATH(check(1 + 1 == 3), "Assertion failed: 1 \\+ 1 == 3");
	EXPECT_DEATH(checkf(false, TEXT("Failed to find shader type %s in Platform %s"), TEXT("FMyPS"), *FString(TEXT("SF_VULKAN_SM5"))),
		"Failed to find shader type FMyPS in Platform SF_VULKAN_SM5");
	EXPECT_DEATH(verify(false), "Assertion failed: false");
}

TEST(SharedPointerDeathTest, DereferencingAnEmptyPointerFailsIsValid)
{
	TSharedPtr<FString> Empty;
	EXPECT_DEATH((void)Empty->Len(), "IsValid\\(\\)");
}

TEST(PathsTest, CombinePutsOneSeparatorBetweenParts)
{
	// The cases put the separator in neither part, at the end of the first, or at the start of the
	// second, and each gives exactly one. An empty first part adds none, or the relative path
	// would turn into an absolute one.
	struct FCase
	{
		const TCHAR* A;
		const TCHAR* B;
		const TCHAR* Expected;
	};
	const FCase Cases[] = {
		{TEXT("/a/Plugin"), TEXT("Shaders"), TEXT("/a/Plugin/Shaders")},
		{TEXT("/a/Plugin/"), TEXT("Shaders"), TEXT("/a/Plugin/Shaders")},
		{TEXT("/a/Plugin"), TEXT("/Shaders"), TEXT("/a/Plugin/Shaders")},
		{TEXT(""), TEXT("Shaders"), TEXT("Shaders")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FPaths::Combine(Case.A, Case.B), FString(Case.Expected)) << FString(Case.A) << " + " << FString(Case.B);
	}
}

TEST(StringTest, PrintfTakesTCHARTextForPercentS)
{
	EXPECT_EQ(FString::Printf(TEXT("%s, Output Resolution: %dx%d"), TEXT("CubeMapDraw"), 2048, 1024), FString(TEXT("CubeMapDraw, Output Resolution: 2048x1024")));
	// An FString object and a narrow literal both go to %s here, and the accented letters must
	// come through unchanged.
	EXPECT_EQ(FString::Printf(TEXT("%s|%s"), FString(TEXT("\u00e9t\u00e9")), "x"), FString(TEXT("\u00e9t\u00e9|x")));
}

TEST(NameTest, NamesCompareWithoutCase)
{
	EXPECT_EQ(FName(TEXT("Renderer")), FName(TEXT("renderer")));
	// A name that is only the beginning of another is a different name.
	EXPECT_FALSE(FName(TEXT("Renderer")) == FName(TEXT("Render")));
	EXPECT_EQ(FName(TEXT("VelmoraShaders")).ToString(), FString(TEXT("VelmoraShaders")));
	EXPECT_TRUE(FName().IsNone());
}

// Rotation matrix rows are the rotated X, Y and Z axes.
struct FRotationCase
{
	const char* Name;
	// Takes pitch, yaw and roll in that order, in degrees: FRotator(0, 90, 0) is a yaw.
	FRotator Rotator;
	double Rows[3][3];
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FRotationCase& Case, std::ostream* Out)
{
	*Out << Case.Name;
}

class RotationMatrixTest : public testing::TestWithParam<FRotationCase>
{
};

TEST_P(RotationMatrixTest, RowsAreTheRotatedAxes)
{
	const FRotationCase& Case = GetParam();
	// The matrix is computed in double and narrowed to float. The sine and cosine of 90 degrees
	// needn't come out as exact ones and zeros, hence the tolerance below.
	const FMatrix44f M(FMatrix(FRotationMatrix(Case.Rotator)));
	const FVector Axes[3] = {Case.Rotator.RotateVector({1, 0, 0}), Case.Rotator.RotateVector({0, 1, 0}), Case.Rotator.RotateVector({0, 0, 1})};
	for (int32 r = 0; r < 3; ++r)
	{
		for (int32 c = 0; c < 3; ++c)
		{
			EXPECT_NEAR(M.M[r][c], Case.Rows[r][c], 1e-7) << Case.Name << " [" << r << "][" << c << "]";
		}
		// The fourth column and row take no part in the rotation, so they are compared exactly.
		EXPECT_EQ(M.M[r][3], 0.0f);
		EXPECT_NEAR(float(Axes[r].X), Case.Rows[r][0], 1e-7) << Case.Name << " axis " << r;
		EXPECT_NEAR(float(Axes[r].Y), Case.Rows[r][1], 1e-7) << Case.Name << " axis " << r;
		EXPECT_NEAR(float(Axes[r].Z), Case.Rows[r][2], 1e-7) << Case.Name << " axis " << r;
	}
	EXPECT_EQ(M.M[3][0], 0.0f);
	EXPECT_EQ(M.M[3][1], 0.0f);
	EXPECT_EQ(M.M[3][2], 0.0f);
	EXPECT_EQ(M.M[3][3], 1.0f);
}

// Each row of a case is where one axis ends up. For Yaw90, X goes to (0, 1, 0) and Y to (-1, 0,
// 0); for Pitch90, X goes up to (0, 0, 1) and Z to (-1, 0, 0). The function at the end makes the
// case name the last part of the test name.
INSTANTIATE_TEST_SUITE_P(Rotators, RotationMatrixTest,
	testing::Values(
		FRotationCase{"Zero", FRotator(0, 0, 0), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
		FRotationCase{"Yaw90", FRotator(0, 90, 0), {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}},
		FRotationCase{"Pitch90", FRotator(90, 0, 0), {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
		FRotationCase{"Roll90", FRotator(0, 0, 90), {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}}),
	[](const testing::TestParamInfo<FRotationCase>& Info) { return std::string(Info.param.Name); });

TEST(RotationMatrixTest, ZeroRotatorHasNegativeZerosWhereTheFormulaNegates)
{
	// Negative zero equals zero in a comparison, so the table above can't tell them apart; signbit
	// can.
	const FMatrix M = FRotationMatrix(FRotator(0, 0, 0));
	EXPECT_TRUE(std::signbit(M.M[1][2]));
	EXPECT_TRUE(std::signbit(M.M[2][0]));
	EXPECT_FALSE(std::signbit(M.M[0][1]));
}

TEST(RotationMatrixTest, CombinedRotationAppliesRollThenPitchThenYaw)
{
	// Yaw 90 after pitch 90: forward goes up; right goes from +Y to -X.
	const FRotator R(90, 90, 0);
	// The order shows in forward: pitch first lifts it to +Z, where yaw leaves it. Yaw first would
	// turn it to +Y, where pitch leaves it, and Z would be 0 instead of 1.
	const FVector Forward = R.RotateVector({1, 0, 0});
	const FVector Right = R.RotateVector({0, 1, 0});
	EXPECT_NEAR(Forward.Z, 1.0, 1e-12);
	EXPECT_NEAR(Right.X, -1.0, 1e-12);
	// The bar operator is the dot product; zero means the two axes are still at right angles.
	EXPECT_NEAR((Forward | Right), 0.0, 1e-12);
}
}
