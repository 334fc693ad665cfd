/*
 * A two-component counterpart of the three-component vector, with component-wise arithmetic and
 * exact equality, in double precision as FVector2D and single as FVector2f.
 */
#pragma once

#include "Math/UnrealMathUtility.h"

namespace UE::Math
{
template <typename T>
struct TVector2
{
	T X = 0, Y = 0;

	constexpr TVector2() = default;
	constexpr TVector2(T InX, T InY) : X(InX), Y(InY) {}
	/* Explicit, because going from double to float can lose precision. */
	template <typename Other>
	explicit constexpr TVector2(const TVector2<Other>& V) : X(T(V.X)), Y(T(V.Y)) {}

	constexpr TVector2 operator+(const TVector2& V) const { return {X + V.X, Y + V.Y}; }
	constexpr TVector2 operator-(const TVector2& V) const { return {X - V.X, Y - V.Y}; }
	constexpr TVector2 operator*(T S) const { return {X * S, Y * S}; }
	constexpr bool operator==(const TVector2& V) const { return X == V.X && Y == V.Y; }
};
}

using FVector2D = UE::Math::TVector2<double>;
using FVector2f = UE::Math::TVector2<float>;
