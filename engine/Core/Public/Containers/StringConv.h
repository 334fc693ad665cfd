/*
 * Declares the UTF-8 and UTF-16 converters and wraps them in small classes that own the converted
 * text. The macros return a pointer into such a temporary, so it may be passed to a call but not
 * stored for a later statement.
 */
#pragma once

#include "CoreTypes.h"
#include <string>
#include <string_view>

namespace UE::Core
{
CORE_API std::string ToUtf8(std::u16string_view Text);
CORE_API std::u16string FromUtf8(std::string_view Text);
}

// Keeps the converted text alive for the full expression, as the engine's conversion macros do.
class FTCHARToUTF8
{
public:
	explicit FTCHARToUTF8(const TCHAR* Text) : Converted(Text ? UE::Core::ToUtf8(Text) : std::string()) {}
	const char* Get() const { return Converted.c_str(); }
	// Counts bytes, not characters: one euro sign has length 3.
	int32 Length() const { return (int32)Converted.size(); }

private:
	std::string Converted;
};

class FUTF8ToTCHAR
{
public:
	explicit FUTF8ToTCHAR(const char* Text) : Converted(Text ? UE::Core::FromUtf8(Text) : std::u16string()) {}
	const TCHAR* Get() const { return Converted.c_str(); }
	int32 Length() const { return (int32)Converted.size(); }

private:
	std::u16string Converted;
};

#define TCHAR_TO_UTF8(Text) (FTCHARToUTF8((const TCHAR*)(Text)).Get())
#define UTF8_TO_TCHAR(Text) (FUTF8ToTCHAR((const char*)(Text)).Get())
// The ANSI names also use UTF-8, so text beyond ASCII becomes several bytes per character.
#define TCHAR_TO_ANSI(Text) TCHAR_TO_UTF8(Text)
#define ANSI_TO_TCHAR(Text) UTF8_TO_TCHAR(Text)
