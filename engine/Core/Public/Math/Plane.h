#pragma once

#include "Math/Vector.h"

namespace UE::Math
{
// A plane X*x + Y*y + Z*z = W; as a matrix row, four plain values.
template <typename T>
struct TPlane : TVector<T>
{
	T W = 0;

	constexpr TPlane() = default;
	constexpr TPlane(T InX, T InY, T InZ, T InW) : TVector<T>(InX, InY, InZ), W(InW) {}
};
}

using FPlane = UE::Math::TPlane<double>;
using FPlane4d = UE::Math::TPlane<double>;
using FPlane4f = UE::Math::TPlane<float>;
