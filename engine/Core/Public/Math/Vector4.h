/*
 * A four-component vector that can be built from three components or a TVector plus W.
 */
#pragma once

#include "Math/Vector.h"

namespace UE::Math
{
template <typename T>
struct TVector4
{
	T X = 0, Y = 0, Z = 0, W = 0;

	constexpr TVector4() = default;
	/* W is 1 when left out here, whereas the default constructor leaves it 0. */
	constexpr TVector4(T InX, T InY, T InZ, T InW = 1) : X(InX), Y(InY), Z(InZ), W(InW) {}
	constexpr TVector4(const TVector<T>& V, T InW = 1) : X(V.X), Y(V.Y), Z(V.Z), W(InW) {}
	template <typename Other>
	explicit constexpr TVector4(const TVector4<Other>& V) : X(T(V.X)), Y(T(V.Y)), Z(T(V.Z)), W(T(V.W)) {}

	/* Index 0 to 3 picks X, Y, Z or W by counting on from X, so the members must keep this order.
	   The range is not checked. */
	constexpr T& operator[](int32 Index) { return (&X)[Index]; }
	constexpr T operator[](int32 Index) const { return (&X)[Index]; }
	constexpr bool operator==(const TVector4& V) const { return X == V.X && Y == V.Y && Z == V.Z && W == V.W; }
};
}

using FVector4 = UE::Math::TVector4<double>;
using FVector4d = UE::Math::TVector4<double>;
using FVector4f = UE::Math::TVector4<float>;
