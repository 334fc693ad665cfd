#pragma once

// Double-precision references of the media conversions, from the standards' definitions: the sRGB
// transfer functions (IEC 61966-2-1) and 8-bit studio-range Y'CbCr (ITU-R BT.601 and BT.709).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace MediaReference
{
struct RGB
{
	double r, g, b;
};

struct YUV8
{
	double y, u, v; // in 8-bit code values, not rounded
};

inline double Saturate(double V) { return std::clamp(V, 0.0, 1.0); }

inline double SrgbToLinear(double C) { return C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4); }
inline double LinearToSrgb(double C) { return C <= 0.0031308 ? C * 12.92 : 1.055 * std::pow(C, 1.0 / 2.4) - 0.055; }

struct LumaCoefficients
{
	double kr, kb;
};
inline constexpr LumaCoefficients Bt601{0.299, 0.114};
inline constexpr LumaCoefficients Bt709{0.2126, 0.0722};

// Studio range: Y' 16..235, Cb and Cr 16..240 around 128.
inline RGB StudioYuvToRgb(double Y8, double U8, double V8, LumaCoefficients K)
{
	const double Y = (Y8 - 16.0) / 219.0;
	const double Pb = (U8 - 128.0) / 224.0;
	const double Pr = (V8 - 128.0) / 224.0;
	const double R = Y + 2.0 * (1.0 - K.kr) * Pr;
	const double B = Y + 2.0 * (1.0 - K.kb) * Pb;
	const double G = (Y - K.kr * R - K.kb * B) / (1.0 - K.kr - K.kb);
	return {R, G, B};
}

inline YUV8 RgbToStudioYuv(const RGB& C, LumaCoefficients K)
{
	const double Y = K.kr * C.r + (1.0 - K.kr - K.kb) * C.g + K.kb * C.b;
	const double Pb = (C.b - Y) / (2.0 * (1.0 - K.kb));
	const double Pr = (C.r - Y) / (2.0 * (1.0 - K.kr));
	return {16.0 + 219.0 * Y, 128.0 + 224.0 * Pb, 128.0 + 224.0 * Pr};
}

// The received UYVY pixel x of a row: BT.601 studio range decoded, clamped, then sRGB to linear.
inline RGB ReceivedUyvyPixel(const uint8_t* Row, int X)
{
	const uint8_t* Pair = Row + (X / 2) * 4;
	const RGB C = StudioYuvToRgb(Pair[X % 2 == 0 ? 1 : 3], Pair[0], Pair[2], Bt601);
	return {SrgbToLinear(Saturate(C.r)), SrgbToLinear(Saturate(C.g)), SrgbToLinear(Saturate(C.b))};
}

// The sent UYVY texel of a pair of linear pixels: sRGB-encoded, BT.709 studio range, the pair's
// chroma averaged. Returns U, Y0, V, Y1 in code values.
inline std::vector<double> SentUyvyTexel(const RGB& Left, const RGB& Right)
{
	auto Encode = [](const RGB& C) { return RGB{LinearToSrgb(Saturate(C.r)), LinearToSrgb(Saturate(C.g)), LinearToSrgb(Saturate(C.b))}; };
	const YUV8 A = RgbToStudioYuv(Encode(Left), Bt709);
	const YUV8 B = RgbToStudioYuv(Encode(Right), Bt709);
	return {(A.u + B.u) / 2.0, A.y, (A.v + B.v) / 2.0, B.y};
}

// Deterministic bytes and values for test frames.
class Random
{
public:
	explicit Random(uint32_t Seed) : State(Seed) {}
	uint32_t Next()
	{
		State = State * 1664525u + 1013904223u;
		return State >> 8;
	}
	int Int(int Lo, int Hi) { return Lo + int(Next() % uint32_t(Hi - Lo + 1)); }
	double Real(double Lo, double Hi) { return Lo + (Hi - Lo) * double(Next() % 100000u) / 99999.0; }

private:
	uint32_t State;
};
}
