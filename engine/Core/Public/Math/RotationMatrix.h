/*
 * Builds a rotation matrix from a rotator in degrees, taking one sine and cosine per angle. The
 * rows come out perpendicular and of unit length, so the transpose undoes the rotation.
 */
#pragma once

#include "Math/Matrix.h"

namespace UE::Math
{
template <typename T>
struct TRotator;

// Rows 0 to 2 are the rotator's X, Y and Z axes; no translation.
template <typename T>
struct TRotationMatrix : TMatrix<T>
{
	explicit TRotationMatrix(const TRotator<T>& Rot)
	{
		T SP, CP, SY, CY, SR, CR;
		FMath::SinCos(&SP, &CP, FMath::DegreesToRadians(Rot.Pitch));
		FMath::SinCos(&SY, &CY, FMath::DegreesToRadians(Rot.Yaw));
		FMath::SinCos(&SR, &CR, FMath::DegreesToRadians(Rot.Roll));
		// The base class depends on T, so M is found only through this.
		auto& M = this->M;

		// Yaw 90 with no pitch gives the X axis (0, 1, 0); with all angles zero the matrix is the
		// identity.
		M[0][0] = CP * CY;
		M[0][1] = CP * SY;
		M[0][2] = SP;
		M[0][3] = 0;

		M[1][0] = SR * SP * CY - CR * SY;
		M[1][1] = SR * SP * SY + CR * CY;
		M[1][2] = -SR * CP;
		M[1][3] = 0;

		M[2][0] = -(CR * SP * CY + SR * SY);
		M[2][1] = CY * SR - CR * SP * SY;
		M[2][2] = CR * CP;
		M[2][3] = 0;

		M[3][0] = 0;
		M[3][1] = 0;
		M[3][2] = 0;
		M[3][3] = 1;
	}

	static TMatrix<T> Make(const TRotator<T>& Rot) { return TRotationMatrix(Rot); }
};
}

using FRotationMatrix = UE::Math::TRotationMatrix<double>;
