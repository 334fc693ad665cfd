/*
 * Stateless scalar maths helpers, grouped as static members so that callers need no object. The
 * templates work on whatever type they are instantiated with, while the plain overloads fix float
 * or double and forward to the standard library.
 */
#pragma once

#include "CoreTypes.h"
#include <algorithm>
#include <cmath>

#define UE_PI (3.1415926535897932)
#define UE_DOUBLE_PI (3.141592653589793238462643383279502884197169399)
#define UE_SMALL_NUMBER (1.e-8f)
#define UE_KINDA_SMALL_NUMBER (1.e-4f)

struct FMath
{
	template <typename T>
	static constexpr T Max(T A, T B) { return A >= B ? A : B; }
	template <typename T>
	static constexpr T Min(T A, T B) { return A <= B ? A : B; }
	/* Lo is tested first, so it wins when Lo lies above Hi and X is below Lo. A NaN fails both
	   comparisons and comes out as Hi. */
	template <typename T>
	static constexpr T Clamp(T X, T Lo, T Hi) { return X < Lo ? Lo : X < Hi ? X : Hi; }
	template <typename T>
	static constexpr T Abs(T A) { return A < T(0) ? -A : A; }
	template <typename T>
	static constexpr T Square(T A) { return A * A; }
	/* For positive integers: 10 by 4 gives (10 + 3) / 4 = 3, and 8 by 4 gives 11 / 4 = 2. The sum
	   must fit in T, and Divisor must not be zero. */
	template <typename T>
	static constexpr T DivideAndRoundUp(T Dividend, T Divisor) { return (Dividend + Divisor - 1) / Divisor; }
	template <typename T>
	static T DegreesToRadians(T Deg) { return Deg * T(UE_DOUBLE_PI / 180.0); }
	template <typename T>
	static T RadiansToDegrees(T Rad) { return Rad * T(180.0 / UE_DOUBLE_PI); }
	template <typename T>
	static void SinCos(T* ScalarSin, T* ScalarCos, T Value)
	{
		*ScalarSin = std::sin(Value);
		*ScalarCos = std::cos(Value);
	}
	/* The tolerance is absolute and inclusive, so pass a larger one for values of large magnitude. */
	template <typename T>
	static bool IsNearlyEqual(T A, T B, T Tolerance = T(UE_SMALL_NUMBER)) { return Abs(A - B) <= Tolerance; }
	template <typename T>
	static bool IsNearlyZero(T A, T Tolerance = T(UE_SMALL_NUMBER)) { return Abs(A) <= Tolerance; }
	static float Sqrt(float V) { return std::sqrt(V); }
	static double Sqrt(double V) { return std::sqrt(V); }
	static float Exp(float V) { return std::exp(V); }
	static double Exp(double V) { return std::exp(V); }
	static bool IsNaN(float V) { return std::isnan(V); }
	static bool IsNaN(double V) { return std::isnan(V); }
	static int32 FloorToInt(float V) { return int32(std::floor(V)); }
	static int32 CeilToInt(float V) { return int32(std::ceil(V)); }
	/* Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2. */
	static int32 RoundToInt(float V) { return int32(std::floor(V + 0.5f)); }
	/* Value - 1 flips the lowest set bit and those below it: 8 & 7 is 0, but 6 & 5 is 4. Zero
	   passes too. */
	template <typename T>
	static bool IsPowerOfTwo(T Value) { return (Value & (Value - 1)) == T(0); }
};
