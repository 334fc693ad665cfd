#include "HostRadiance.h"

#include "HostCommand.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace
{
constexpr size_t RadianceLineLimit = 4096;
constexpr size_t RadianceHeaderLimit = 65536;
// Scanlines of this many pixels can be run-length coded per component; the length has 15 bits.
constexpr int32 RunLengthMinWidth = 8;
constexpr int32 RunLengthMaxWidth = 32767;

// Buffered bytes of a source, one at a time.
class FByteReader
{
public:
	explicit FByteReader(FHostByteSource& InSource) : Source(InSource), Buffer(65536) {}

	bool Next(uint8& Out)
	{
		if (At == End)
		{
			At = 0;
			End = Source.Read(Buffer.data(), Buffer.size());
			if (End == 0)
			{
				return false;
			}
		}
		Out = Buffer[At++];
		return true;
	}

private:
	FHostByteSource& Source;
	std::vector<uint8> Buffer;
	size_t At = 0;
	size_t End = 0;
};

class FRadianceReader final : public FHostImageReader
{
public:
	explicit FRadianceReader(FHostByteSource& Source) : Bytes(Source), Name(Source.GetName()) { ReadHeader(); }

	FHostPixels Decode() override
	{
		FHostPixels Image;
		Image.Width = Width;
		Image.Height = Height;
		Image.Kind = EHostPixels::LinearFloat;
		// Grown a row at a time: a header alone claims nothing of memory.
		Image.Floats.reserve(std::min<size_t>(size_t(Width) * size_t(Height), size_t(1) << 20) * 4);
		std::vector<uint8> Scanline(size_t(Width) * 4);
		for (int32 Y = 0; Y < Height; ++Y)
		{
			ReadScanline(Y, Scanline);
			const size_t RowStart = Image.Floats.size();
			Image.Floats.resize(RowStart + size_t(Width) * 4);
			float* Out = &Image.Floats[RowStart];
			for (int32 X = 0; X < Width; ++X, Out += 4)
			{
				const uint8* Rgbe = &Scanline[size_t(X) * 4];
				const float Scale = Rgbe[3] == 0 ? 0.0f : std::ldexp(1.0f, int(Rgbe[3]) - (128 + 8));
				Out[0] = Rgbe[0] * Scale;
				Out[1] = Rgbe[1] * Scale;
				Out[2] = Rgbe[2] * Scale;
				Out[3] = 1.0f;
			}
		}
		return Image;
	}

private:
	[[noreturn]] void Fail(const std::string& Reason) const { FailInput("cannot decode " + Name + " as HDR: " + Reason); }

	// A header line without its newline; false at the end of the file.
	bool ReadLine(std::string& Line)
	{
		Line.clear();
		uint8 Byte = 0;
		while (Bytes.Next(Byte))
		{
			if (Byte == '\n')
			{
				return true;
			}
			if (++HeaderBytes > RadianceHeaderLimit)
			{
				Fail("the header is longer than " + std::to_string(RadianceHeaderLimit) + " bytes");
			}
			if (Line.size() == RadianceLineLimit)
			{
				Fail("a header line is longer than " + std::to_string(RadianceLineLimit) + " bytes");
			}
			Line.push_back(char(Byte));
		}
		return false;
	}

	static bool ParseSide(const std::string& Text, int32& Out)
	{
		if (Text.empty() || Text.size() > 9 || Text[0] == '0' || !std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; }))
		{
			return false;
		}
		Out = std::stoi(Text);
		return true;
	}

	void ReadHeader()
	{
		uint8 Magic[2] = {0, 0};
		if (!Bytes.Next(Magic[0]) || !Bytes.Next(Magic[1]) || Magic[0] != '#' || Magic[1] != '?')
		{
			Fail("not a Radiance HDR file");
		}
		std::string Line;
		if (!ReadLine(Line))
		{
			Fail("the file ends in its header");
		}
		for (;;)
		{
			if (!ReadLine(Line))
			{
				Fail("the file ends in its header");
			}
			if (Line.empty())
			{
				break;
			}
			if (Line.rfind("FORMAT=", 0) == 0 && Line != "FORMAT=32-bit_rle_rgbe")
			{
				Fail(QuoteUserText(Line, 64) + " is not supported, only FORMAT=32-bit_rle_rgbe");
			}
		}
		if (!ReadLine(Line))
		{
			Fail("the file ends before its resolution line");
		}
		// "-Y H +X W": rows top to bottom, pixels left to right.
		const size_t Space = Line.find(' ', 3);
		if (Line.rfind("-Y ", 0) != 0 || Space == std::string::npos || Line.compare(Space, 4, " +X ") != 0 || !ParseSide(Line.substr(3, Space - 3), Height) ||
			!ParseSide(Line.substr(Space + 4), Width))
		{
			Fail("the resolution line " + QuoteUserText(Line, 64) + " is not -Y HEIGHT +X WIDTH");
		}
		if (Width > HostMaxImageSide || Height > HostMaxImageSide)
		{
			FailInput(Name + " is " + std::to_string(Width) + "x" + std::to_string(Height) + " pixels: larger than " + std::to_string(HostMaxImageSide) + " on a side");
		}
	}

	uint8 NextInRow(int32 Y)
	{
		uint8 Byte = 0;
		if (!Bytes.Next(Byte))
		{
			Fail("the file ends in row " + std::to_string(Y) + " of " + std::to_string(Height));
		}
		return Byte;
	}

	void ReadScanline(int32 Y, std::vector<uint8>& Scanline)
	{
		std::array<uint8, 4> First;
		for (uint8& Byte : First)
		{
			Byte = NextInRow(Y);
		}
		if (Width >= RunLengthMinWidth && Width <= RunLengthMaxWidth && First[0] == 2 && First[1] == 2 && (First[2] & 0x80) == 0)
		{
			if ((int32(First[2]) << 8 | First[3]) != Width)
			{
				Fail("row " + std::to_string(Y) + " says it is " + std::to_string(int32(First[2]) << 8 | First[3]) + " pixels wide, not " + std::to_string(Width));
			}
			ReadRunLengthScanline(Y, Scanline);
		}
		else
		{
			ReadFlatScanline(Y, First, Scanline);
		}
	}

	// Each component in turn: a count above 128 repeats the next byte count - 128 times, a
	// count from 1 to 128 copies that many bytes.
	void ReadRunLengthScanline(int32 Y, std::vector<uint8>& Scanline)
	{
		for (int32 Component = 0; Component < 4; ++Component)
		{
			for (int32 X = 0; X < Width;)
			{
				const uint8 Code = NextInRow(Y);
				const bool bRun = Code > 128;
				const int32 Count = bRun ? Code - 128 : Code;
				if (Count == 0 || Count > Width - X)
				{
					Fail("row " + std::to_string(Y) + " has a run of " + std::to_string(Count) + " at pixel " + std::to_string(X) + " of " + std::to_string(Width));
				}
				const uint8 Value = bRun ? NextInRow(Y) : 0;
				for (int32 i = 0; i < Count; ++i, ++X)
				{
					Scanline[size_t(X) * 4 + Component] = bRun ? Value : NextInRow(Y);
				}
			}
		}
	}

	// Four bytes a pixel; 1, 1, 1, N repeats the pixel before N times, N shifted left by
	// 8 bits for each repeat just before it.
	void ReadFlatScanline(int32 Y, const std::array<uint8, 4>& First, std::vector<uint8>& Scanline)
	{
		std::array<uint8, 4> Pixel = First;
		bool bPixelRead = true;
		uint32 Shift = 0;
		for (int32 X = 0; X < Width;)
		{
			if (!bPixelRead)
			{
				for (uint8& Byte : Pixel)
				{
					Byte = NextInRow(Y);
				}
			}
			bPixelRead = false;
			if (Pixel[0] == 1 && Pixel[1] == 1 && Pixel[2] == 1)
			{
				const uint64 Count = Pixel[3] == 0 ? 0 : Shift < 32 ? uint64(Pixel[3]) << Shift : ~uint64(0);
				if (X == 0 || Count > uint64(Width - X))
				{
					Fail("row " + std::to_string(Y) + " repeats a pixel " + (X == 0 ? "before its start" : "past its end"));
				}
				for (uint64 i = 0; i < Count; ++i, ++X)
				{
					std::copy_n(&Scanline[size_t(X - 1) * 4], 4, &Scanline[size_t(X) * 4]);
				}
				Shift = std::min<uint32>(Shift + 8, 32);
				continue;
			}
			std::copy(Pixel.begin(), Pixel.end(), &Scanline[size_t(X) * 4]);
			++X;
			Shift = 0;
		}
	}

	FByteReader Bytes;
	const std::string& Name;
	size_t HeaderBytes = 0;
};

uint32 FloatBits(float Value)
{
	uint32 Bits;
	std::memcpy(&Bits, &Value, sizeof(Bits));
	return Bits;
}

// round(C * 2^(8 - Exponent)) for C >= 0 given by its bits, at most 2^24.
uint32 RoundedMantissa(uint32 Bits, int Exponent)
{
	const int Biased = int(Bits >> 23);
	const uint32 Significand = Biased == 0 ? Bits & 0x7fffff : (Bits & 0x7fffff) | 0x800000;
	// C = Significand * 2^(max(Biased, 1) - 150), so the product is Significand >> Shift.
	const int Shift = 150 - 8 + Exponent - std::max(Biased, 1);
	if (Shift <= 0)
	{
		return Significand << -Shift;
	}
	return Shift > 25 ? 0 : (Significand + (1u << (Shift - 1))) >> Shift;
}

// Mantissas are read back as M * 2^(E - 136): with E from the largest component (its frexp
// exponent), M = round(C * 2^(8 - E)), halves up; when that reaches 256 the exponent goes up by
// one. Worked on the float's bits, so it is exact and needs no frexp, ldexp or round.
std::array<uint8, 4> ToRgbe(const float* Rgb)
{
	uint32 C[3];
	for (int i = 0; i < 3; ++i)
	{
		// Negative values and NaN as 0, infinity as the largest float.
		C[i] = Rgb[i] > 0.0f ? FloatBits(std::min(Rgb[i], FLT_MAX)) : 0;
	}
	// For non-negative floats the bits order as the values do.
	const uint32 Largest = std::max({C[0], C[1], C[2]});
	// frexp's exponent: the value is in [2^(E-1), 2^E).
	const int Biased = int(Largest >> 23);
	int Exponent = Biased > 0 ? Biased - 126 : int(std::bit_width(Largest)) - 149;
	if (Largest == 0 || Exponent + 128 < 1)
	{
		return {0, 0, 0, 0};
	}
	Exponent = std::min(Exponent, 127);
	for (;;)
	{
		std::array<uint8, 4> Rgbe{};
		bool bOverflow = false;
		for (int i = 0; i < 3; ++i)
		{
			const uint32 Mantissa = RoundedMantissa(C[i], Exponent);
			bOverflow |= Mantissa > 255;
			Rgbe[i] = uint8(std::min<uint32>(Mantissa, 255));
		}
		if (bOverflow && Exponent < 127)
		{
			++Exponent;
			continue;
		}
		Rgbe[3] = uint8(Exponent + 128);
		return Rgbe;
	}
}

// One component of a scanline, written at Out: runs of four or more as runs, the rest copied.
// Returns the end of what was written.
uint8* AppendRunLength(uint8* Out, const uint8* Values, size_t Count)
{
	// Whether a run of four or more starts at At.
	const auto RunStarts = [&](size_t At)
	{
		return At + 3 < Count && Values[At + 1] == Values[At] && Values[At + 2] == Values[At] && Values[At + 3] == Values[At];
	};
	for (size_t X = 0; X < Count;)
	{
		if (RunStarts(X))
		{
			size_t Run = 4;
			while (X + Run < Count && Run < 127 && Values[X + Run] == Values[X])
			{
				++Run;
			}
			*Out++ = uint8(128 + Run);
			*Out++ = Values[X];
			X += Run;
			continue;
		}
		const size_t Start = X;
		++X;
		while (X < Count && X - Start < 128 && !RunStarts(X))
		{
			++X;
		}
		*Out++ = uint8(X - Start);
		std::memcpy(Out, Values + Start, X - Start);
		Out += X - Start;
	}
	return Out;
}
}

std::unique_ptr<FHostImageReader> OpenRadiance(FHostByteSource& Source)
{
	return std::make_unique<FRadianceReader>(Source);
}

FHostPixels DecodeRadiance(FHostByteSource& Source)
{
	return FRadianceReader(Source).Decode();
}

namespace
{
// The most a row can take: a run of literals costs one byte in 128.
size_t RowBound(int32 Width)
{
	return 4 + 4 * (size_t(Width) + size_t(Width) / 128 + 1);
}

// Rows [Begin, End) as the file holds them, written at Out; returns the end of what was written.
uint8* EncodeRows(const FHostPixelView& Image, int32 Begin, int32 End, uint8* Out)
{
	const bool bRunLength = Image.Width >= RunLengthMinWidth && Image.Width <= RunLengthMaxWidth;
	const size_t Width = size_t(Image.Width);
	std::vector<uint8> Components(bRunLength ? 4 * Width : 0);
	for (int32 Y = Begin; Y < End; ++Y)
	{
		const float* Row = reinterpret_cast<const float*>(Image.Row(Y));
		for (size_t X = 0; X < Width; ++X)
		{
			const std::array<uint8, 4> Rgbe = ToRgbe(Row + X * 4);
			if (!bRunLength)
			{
				std::memcpy(Out, Rgbe.data(), 4);
				Out += 4;
				continue;
			}
			for (size_t i = 0; i < 4; ++i)
			{
				Components[i * Width + X] = Rgbe[i];
			}
		}
		if (bRunLength)
		{
			*Out++ = 2;
			*Out++ = 2;
			*Out++ = uint8(Width >> 8);
			*Out++ = uint8(Width & 0xff);
			for (size_t i = 0; i < 4; ++i)
			{
				Out = AppendRunLength(Out, Components.data() + i * Width, Width);
			}
		}
	}
	return Out;
}
}

std::vector<uint8> EncodeRadiance(const FHostPixelView& Image)
{
	if (Image.Kind != EHostPixels::LinearFloat || Image.RowPitch < size_t(Image.Width) * 16)
	{
		throw std::logic_error("EncodeRadiance takes LinearFloat pixels");
	}
	const std::string Header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(Image.Height) + " +X " + std::to_string(Image.Width) + "\n";
	// Bands of rows encoded at once, joined in order; a small image is one band, on this thread.
	const FHostRowBands Bands(Image.Width, Image.Height, size_t(1) << 16);
	// Each band into room for its worst case, left untouched until written, so that only what
	// is written is paged in.
	struct FBand
	{
		std::unique_ptr<uint8[]> Bytes;
		size_t Size = 0;
	};
	std::vector<FBand> Encoded(size_t(Bands.Count()));
	Bands.Run([&](int32 Band)
	{
		FBand& Out = Encoded[size_t(Band)];
		Out.Bytes.reset(new uint8[RowBound(Image.Width) * size_t(Bands.Start(Band + 1) - Bands.Start(Band))]);
		Out.Size = size_t(EncodeRows(Image, Bands.Start(Band), Bands.Start(Band + 1), Out.Bytes.get()) - Out.Bytes.get());
	});
	size_t Size = Header.size();
	for (const FBand& Band : Encoded)
	{
		Size += Band.Size;
	}
	std::vector<uint8> Out;
	Out.reserve(Size);
	Out.insert(Out.end(), Header.begin(), Header.end());
	for (const FBand& Band : Encoded)
	{
		Out.insert(Out.end(), Band.Bytes.get(), Band.Bytes.get() + Band.Size);
	}
	return Out;
}
