/*
 * Holds three angles and rotates vectors by building a rotation matrix on each call. The matrix
 * header is included at the end because it needs the rotator's fields.
 */
#pragma once

#include "Math/Vector.h"

namespace UE::Math
{
// Pitch about Y, yaw about Z, roll about X, in degrees.
template <typename T>
struct TRotator
{
	T Pitch = 0, Yaw = 0, Roll = 0;

	constexpr TRotator() = default;
	constexpr TRotator(T InPitch, T InYaw, T InRoll) : Pitch(InPitch), Yaw(InYaw), Roll(InRoll) {}
	// Leaves the angles at their zero defaults.
	explicit constexpr TRotator(EForceInit) {}
	// Compares raw angles, so yaw 0 and yaw 360 differ.
	constexpr bool operator==(const TRotator& R) const { return Pitch == R.Pitch && Yaw == R.Yaw && Roll == R.Roll; }

	TVector<T> RotateVector(const TVector<T>& V) const;
	TVector<T> UnrotateVector(const TVector<T>& V) const;
	static const TRotator ZeroRotator;
};

template <typename T>
inline constexpr TRotator<T> TRotator<T>::ZeroRotator(0, 0, 0);
}

using FRotator = UE::Math::TRotator<double>;
using FRotator3d = UE::Math::TRotator<double>;
using FRotator3f = UE::Math::TRotator<float>;

#include "Math/RotationMatrix.h"

template <typename T>
UE::Math::TVector<T> UE::Math::TRotator<T>::RotateVector(const TVector<T>& V) const
{
	// Yaw 90 turns (1, 0, 0) into (0, 1, 0), up to rounding.
	return TRotationMatrix<T>(*this).TransformVector(V);
}

template <typename T>
UE::Math::TVector<T> UE::Math::TRotator<T>::UnrotateVector(const TVector<T>& V) const
{
	// The transpose is the inverse here, so this undoes RotateVector.
	return TRotationMatrix<T>(*this).GetTransposed().TransformVector(V);
}
