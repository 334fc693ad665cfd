/*
 * Implements a 4x4 matrix with products, transposition and transforms of points and directions.
 * TransformVector and TransformPosition both go through TransformFVector4 and differ only in the W
 * they supply.
 */
#pragma once

#include "Math/Plane.h"
#include "Math/Vector4.h"

namespace UE::Math
{
// Row-vector convention: a point transforms as P * M, so rows 0 to 2 are the transformed axes.
template <typename T>
struct alignas(16) TMatrix
{
	// Indexed as row, then column; the translation sits in row 3.
	T M[4][4];

	// Starts as all zeros, not as the identity.
	constexpr TMatrix() : M{} {}
	constexpr TMatrix(const TPlane<T>& X, const TPlane<T>& Y, const TPlane<T>& Z, const TPlane<T>& W)
		: M{{X.X, X.Y, X.Z, X.W}, {Y.X, Y.Y, Y.Z, Y.W}, {Z.X, Z.Y, Z.Z, Z.W}, {W.X, W.Y, W.Z, W.W}}
	{
	}
	// Element by element, without transpose.
	template <typename Other>
	explicit constexpr TMatrix(const TMatrix<Other>& From) : M{}
	{
		for (int32 r = 0; r < 4; ++r)
		{
			for (int32 c = 0; c < 4; ++c)
			{
				M[r][c] = T(From.M[r][c]);
			}
		}
	}

	static const TMatrix Identity;

	constexpr TVector4<T> TransformFVector4(const TVector4<T>& P) const
	{
		TVector4<T> R;
		for (int32 c = 0; c < 4; ++c)
		{
			R[c] = P.X * M[0][c] + P.Y * M[1][c] + P.Z * M[2][c] + P.W * M[3][c];
		}
		return R;
	}
	// W = 0 cancels row 3, so directions are rotated and scaled but not translated.
	constexpr TVector<T> TransformVector(const TVector<T>& V) const
	{
		const TVector4<T> R = TransformFVector4(TVector4<T>(V, 0));
		return {R.X, R.Y, R.Z};
	}
	// W = 1 adds row 3 as the translation. The resulting W is dropped without a divide, so a
	// perspective matrix needs TransformFVector4.
	constexpr TVector<T> TransformPosition(const TVector<T>& V) const
	{
		const TVector4<T> R = TransformFVector4(TVector4<T>(V, 1));
		return {R.X, R.Y, R.Z};
	}
	// With row vectors, P * (A * B) equals (P * A) * B, so the left matrix applies first.
	constexpr TMatrix operator*(const TMatrix& Other) const
	{
		TMatrix R;
		for (int32 r = 0; r < 4; ++r)
		{
			for (int32 c = 0; c < 4; ++c)
			{
				R.M[r][c] = M[r][0] * Other.M[0][c] + M[r][1] * Other.M[1][c] + M[r][2] * Other.M[2][c] + M[r][3] * Other.M[3][c];
			}
		}
		return R;
	}
	// Equals the inverse only for a pure rotation, without scale or translation.
	constexpr TMatrix GetTransposed() const
	{
		TMatrix R;
		for (int32 r = 0; r < 4; ++r)
		{
			for (int32 c = 0; c < 4; ++c)
			{
				R.M[r][c] = M[c][r];
			}
		}
		return R;
	}
	// Returns row Axis as it stands, so its length includes any scale. Axis must be 0 to 3.
	constexpr TVector<T> GetScaledAxis(int32 Axis) const { return {M[Axis][0], M[Axis][1], M[Axis][2]}; }
};

template <typename T>
inline constexpr TMatrix<T> TMatrix<T>::Identity(TPlane<T>(1, 0, 0, 0), TPlane<T>(0, 1, 0, 0), TPlane<T>(0, 0, 1, 0), TPlane<T>(0, 0, 0, 1));
}

using FMatrix = UE::Math::TMatrix<double>;
using FMatrix44d = UE::Math::TMatrix<double>;
using FMatrix44f = UE::Math::TMatrix<float>;
