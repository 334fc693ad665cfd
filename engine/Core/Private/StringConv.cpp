/*
 * Converts between UTF-16 and UTF-8 and formats printf-style text into a std::string. Both
 * converters go through a 32-bit code point, one per loop step.
 */
#include "Containers/StringConv.h"
#include "Misc/StringFormat.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace UE::Core
{
std::string ToUtf8(std::u16string_view Text)
{
	std::string Out;
	Out.reserve(Text.size());
	for (size_t i = 0; i < Text.size(); ++i)
	{
		uint32 C = Text[i];
		if (C >= 0xD800 && C <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF)
		{
			// Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
			// increment of i consumes the second unit, so the loop doesn't see it again.
			C = 0x10000 + ((C - 0xD800) << 10) + (Text[++i] - 0xDC00);
		}
		if (C < 0x80)
		{
			Out += char(C);
		}
		else if (C < 0x800)
		{
			Out += char(0xC0 | (C >> 6));
			Out += char(0x80 | (C & 0x3F));
		}
		else if (C < 0x10000)
		{
			// Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
			Out += char(0xE0 | (C >> 12));
			Out += char(0x80 | ((C >> 6) & 0x3F));
			Out += char(0x80 | (C & 0x3F));
		}
		else
		{
			Out += char(0xF0 | (C >> 18));
			Out += char(0x80 | ((C >> 12) & 0x3F));
			Out += char(0x80 | ((C >> 6) & 0x3F));
			Out += char(0x80 | (C & 0x3F));
		}
	}
	return Out;
}

std::u16string FromUtf8(std::string_view Text)
{
	std::u16string Out;
	Out.reserve(Text.size());
	for (size_t i = 0; i < Text.size();)
	{
		const uint8 B = uint8(Text[i]);
		uint32 C = 0xFFFD;
		size_t Extra = B < 0x80 ? 0 : B < 0xE0 ? 1 : B < 0xF0 ? 2 : 3;
		// A sequence cut off by the end of the text leaves C at the replacement character, and the
		// advance below then ends the loop.
		if (i + Extra < Text.size())
		{
			// The shift keeps the lead byte's payload bits: mask 0x1F for one extra byte, 0x0F for
			// two, 0x07 for three.
			C = Extra == 0 ? B : (B & (0x3F >> Extra));
			for (size_t k = 1; k <= Extra; ++k)
			{
				C = (C << 6) | (uint8(Text[i + k]) & 0x3F);
			}
		}
		i += Extra + 1;
		if (C >= 0x10000)
		{
			C -= 0x10000;
			Out += char16_t(0xD800 + (C >> 10));
			Out += char16_t(0xDC00 + (C & 0x3FF));
		}
		else
		{
			Out += char16_t(C);
		}
	}
	return Out;
}

namespace Private
{
std::string FormatUtf8(const char* Format, ...)
{
	va_list Args;
	va_start(Args, Format);
	va_list Copy;
	// The measuring pass consumes its argument list, so it runs on a copy and Args stays fresh for
	// the writing pass. A negative (failed) or zero length gives an empty string.
	va_copy(Copy, Args);
	const int Needed = std::vsnprintf(nullptr, 0, Format, Copy);
	va_end(Copy);
	std::string Out;
	if (Needed > 0)
	{
		std::vector<char> Buffer(size_t(Needed) + 1);
		std::vsnprintf(Buffer.data(), Buffer.size(), Format, Args);
		Out.assign(Buffer.data(), size_t(Needed));
	}
	va_end(Args);
	return Out;
}
}
}
