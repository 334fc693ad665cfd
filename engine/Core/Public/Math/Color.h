#pragma once

#include "Math/UnrealMathUtility.h"

struct FColor;

struct FLinearColor
{
	float R = 0, G = 0, B = 0, A = 0;

	constexpr FLinearColor() = default;
	constexpr FLinearColor(float InR, float InG, float InB, float InA = 1.0f) : R(InR), G(InG), B(InB), A(InA) {}
	constexpr bool operator==(const FLinearColor& C) const { return R == C.R && G == C.G && B == C.B && A == C.A; }
	constexpr FLinearColor operator*(float S) const { return {R * S, G * S, B * S, A * S}; }

	static const FLinearColor White;
	static const FLinearColor Black;
	static const FLinearColor Transparent;
};

// Inline so that every library of the process sees them initialised, whatever their start-up order.
inline constexpr FLinearColor FLinearColor::White(1, 1, 1, 1);
inline constexpr FLinearColor FLinearColor::Black(0, 0, 0, 1);
inline constexpr FLinearColor FLinearColor::Transparent(0, 0, 0, 0);

// 8-bit colour in the engine's BGRA memory order.
struct FColor
{
	uint8 B = 0, G = 0, R = 0, A = 0;

	constexpr FColor() = default;
	constexpr FColor(uint8 InR, uint8 InG, uint8 InB, uint8 InA = 255) : B(InB), G(InG), R(InR), A(InA) {}
	constexpr bool operator==(const FColor& C) const { return R == C.R && G == C.G && B == C.B && A == C.A; }
};
