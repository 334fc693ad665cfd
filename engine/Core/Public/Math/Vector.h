#pragma once

#include "Math/UnrealMathUtility.h"

namespace UE::Math
{
template <typename T>
struct TVector
{
	T X = 0, Y = 0, Z = 0;

	constexpr TVector() = default;
	constexpr TVector(T InX, T InY, T InZ) : X(InX), Y(InY), Z(InZ) {}
	explicit constexpr TVector(T V) : X(V), Y(V), Z(V) {}
	template <typename Other>
	explicit constexpr TVector(const TVector<Other>& V) : X(T(V.X)), Y(T(V.Y)), Z(T(V.Z)) {}

	constexpr TVector operator+(const TVector& V) const { return {X + V.X, Y + V.Y, Z + V.Z}; }
	constexpr TVector operator-(const TVector& V) const { return {X - V.X, Y - V.Y, Z - V.Z}; }
	constexpr TVector operator-() const { return {-X, -Y, -Z}; }
	constexpr TVector operator*(T S) const { return {X * S, Y * S, Z * S}; }
	constexpr TVector operator/(T S) const { return {X / S, Y / S, Z / S}; }
	constexpr bool operator==(const TVector& V) const { return X == V.X && Y == V.Y && Z == V.Z; }
	constexpr T operator|(const TVector& V) const { return X * V.X + Y * V.Y + Z * V.Z; }
	constexpr TVector operator^(const TVector& V) const { return {Y * V.Z - Z * V.Y, Z * V.X - X * V.Z, X * V.Y - Y * V.X}; }
	T Size() const { return std::sqrt(X * X + Y * Y + Z * Z); }
	TVector GetSafeNormal() const
	{
		const T Len = Size();
		return Len > T(UE_SMALL_NUMBER) ? *this / Len : TVector();
	}

	static constexpr TVector ZeroVector() { return {0, 0, 0}; }
	static constexpr TVector ForwardVector() { return {1, 0, 0}; }
	static constexpr TVector RightVector() { return {0, 1, 0}; }
	static constexpr TVector UpVector() { return {0, 0, 1}; }
};
}

using FVector = UE::Math::TVector<double>;
using FVector3d = UE::Math::TVector<double>;
using FVector3f = UE::Math::TVector<float>;
