#pragma once

// printf-style formatting of TCHAR format strings, where "%s" takes TCHAR text as in the engine.

#include "Containers/StringConv.h"
#include <string>
#include <type_traits>

namespace UE::Core::Private
{
CORE_API std::string FormatUtf8(const char* Format, ...) __attribute__((format(printf, 1, 2)));

// Text arguments become UTF-8 for the narrow formatter; everything else passes through.
struct FFormatText
{
	std::string Utf8;
};

inline FFormatText FormatArg(const TCHAR* Text) { return {Text ? ToUtf8(Text) : std::string("(null)")}; }
inline FFormatText FormatArg(TCHAR* Text) { return FormatArg(static_cast<const TCHAR*>(Text)); }
inline FFormatText FormatArg(const char* Text) { return {Text ? std::string(Text) : std::string("(null)")}; }
template <typename T>
	requires(std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T>)
T FormatArg(T Value)
{
	return Value;
}

template <typename T>
decltype(auto) Unwrap(const T& Value)
{
	if constexpr (std::is_same_v<T, FFormatText>)
	{
		return Value.Utf8.c_str();
	}
	else
	{
		return Value;
	}
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename... ArgTypes>
std::string FormatTextArgs(const std::string& Format, const ArgTypes&... Args)
{
	if constexpr (sizeof...(Args) == 0)
	{
		return FormatUtf8("%s", Format.c_str());
	}
	else
	{
		return FormatUtf8(Format.c_str(), Unwrap(Args)...);
	}
}
#pragma GCC diagnostic pop
}

namespace UE::Core
{
// Arguments are converted through FormatArg, found by argument-dependent lookup for string types.
template <typename... ArgTypes>
std::string FormatText(const TCHAR* Format, const ArgTypes&... Args)
{
	using Private::FormatArg;
	return Private::FormatTextArgs(ToUtf8(Format), FormatArg(Args)...);
}
}
