/*
 * A three-component vector usable in constant expressions, with FVector in double precision and
 * FVector3f in single. Operators return new values and leave their operands alone.
 */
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
	/* Explicit, so a change of precision, such as double to float, has to be written out by the
	   caller. */
	template <typename Other>
	explicit constexpr TVector(const TVector<Other>& V) : X(T(V.X)), Y(T(V.Y)), Z(T(V.Z)) {}

	constexpr TVector operator+(const TVector& V) const { return {X + V.X, Y + V.Y, Z + V.Z}; }
	constexpr TVector operator-(const TVector& V) const { return {X - V.X, Y - V.Y, Z - V.Z}; }
	constexpr TVector operator-() const { return {-X, -Y, -Z}; }
	constexpr TVector operator*(T S) const { return {X * S, Y * S, Z * S}; }
	constexpr TVector operator/(T S) const { return {X / S, Y / S, Z / S}; }
	constexpr bool operator==(const TVector& V) const { return X == V.X && Y == V.Y && Z == V.Z; }
	/* Dot product. The operator binds more loosely than == and +, so write (A | B) == 0 with the
	   brackets. */
	constexpr T operator|(const TVector& V) const { return X * V.X + Y * V.Y + Z * V.Z; }
	/* Cross product: (1, 0, 0) ^ (0, 1, 0) gives (0, 0, 1). Swapping the operands flips the sign. */
	constexpr TVector operator^(const TVector& V) const { return {Y * V.Z - Z * V.Y, Z * V.X - X * V.Z, X * V.Y - Y * V.X}; }
	T Size() const { return std::sqrt(X * X + Y * Y + Z * Z); }
	/* (3, 0, 4) has length 5 and gives (0.6, 0, 0.8). A length at or below UE_SMALL_NUMBER gives
	   the zero vector instead of a division by almost nothing. */
	TVector GetSafeNormal() const
	{
		const T Len = Size();
		return Len > T(UE_SMALL_NUMBER) ? *this / Len : TVector();
	}

	/* Only declared here, because the class is incomplete until its closing brace; the constexpr
	   definitions follow it. */
	static const TVector ZeroVector;
	static const TVector ForwardVector;
	static const TVector RightVector;
	static const TVector UpVector;
};

template <typename T>
inline constexpr TVector<T> TVector<T>::ZeroVector(0, 0, 0);
template <typename T>
inline constexpr TVector<T> TVector<T>::ForwardVector(1, 0, 0);
template <typename T>
inline constexpr TVector<T> TVector<T>::RightVector(0, 1, 0);
template <typename T>
inline constexpr TVector<T> TVector<T>::UpVector(0, 0, 1);
}

using FVector = UE::Math::TVector<double>;
using FVector3d = UE::Math::TVector<double>;
using FVector3f = UE::Math::TVector<float>;
