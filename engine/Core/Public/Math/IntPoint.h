/*
 * Provides a two-component integer point and a rectangle made of two such points. Everything is
 * constexpr and works per component, with no overflow or ordering checks.
 */
#pragma once

#include "CoreTypes.h"

namespace UE::Math
{
template <typename T>
struct TIntPoint
{
	T X = 0, Y = 0;

	constexpr TIntPoint() = default;
	constexpr TIntPoint(T InX, T InY) : X(InX), Y(InY) {}
	/* Explicit, so a lone number doesn't silently turn into a point. */
	explicit constexpr TIntPoint(T V) : X(V), Y(V) {}

	constexpr bool operator==(const TIntPoint& P) const { return X == P.X && Y == P.Y; }
	/* Integer division drops the fraction toward zero: (5, -5) / 2 gives (2, -2). D must not be
	   zero. */
	constexpr TIntPoint operator/(T D) const { return {X / D, Y / D}; }
	constexpr TIntPoint operator*(T S) const { return {X * S, Y * S}; }
	constexpr TIntPoint operator+(const TIntPoint& P) const { return {X + P.X, Y + P.Y}; }
	constexpr TIntPoint operator-(const TIntPoint& P) const { return {X - P.X, Y - P.Y}; }
	static const TIntPoint ZeroValue;
};

template <typename T>
inline constexpr TIntPoint<T> TIntPoint<T>::ZeroValue(0, 0);
}

using FIntPoint = UE::Math::TIntPoint<int32>;
using FUintPoint = UE::Math::TIntPoint<uint32>;

/* Max lies just outside the rectangle: (2, 3, 10, 7) is 8 wide and 4 high. A Max below Min gives a
   negative size. */
struct FIntRect
{
	FIntPoint Min;
	FIntPoint Max;

	constexpr FIntRect() = default;
	constexpr FIntRect(FIntPoint InMin, FIntPoint InMax) : Min(InMin), Max(InMax) {}
	constexpr FIntRect(int32 X0, int32 Y0, int32 X1, int32 Y1) : Min(X0, Y0), Max(X1, Y1) {}
	constexpr int32 Width() const { return Max.X - Min.X; }
	constexpr int32 Height() const { return Max.Y - Min.Y; }
	constexpr FIntPoint Size() const { return {Width(), Height()}; }
	constexpr bool operator==(const FIntRect& R) const { return Min == R.Min && Max == R.Max; }
};
