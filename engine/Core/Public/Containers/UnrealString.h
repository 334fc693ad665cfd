/*
 * Wraps std::u16string in the FString interface. Text enters as UTF-16 or is decoded from UTF-8,
 * and leaves as UTF-8 for streams and formatting. Lengths and indices count UTF-16 units, so a
 * character outside the basic plane counts as two. Comparison, equality and hashing all work on
 * the exact units.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/StringConv.h"
#include "Containers/StringView.h"
#include "Misc/StringFormat.h"

#include <functional>
#include <ostream>
#include <string>

// TCHAR text with value semantics, as the engine's FString.
class CORE_API FString
{
public:
	FString() = default;
	// Not explicit, so TEXT literals convert to FString by themselves; null becomes the empty
	// string. The char constructor is explicit because it has to decode UTF-8.
	FString(const TCHAR* Text) : Data(Text ? Text : u"") {}
	FString(int32 Len, const TCHAR* Text) : Data(Text, size_t(Len)) {}
	explicit FString(const char* Text) : Data(UE::Core::FromUtf8(Text ? Text : "")) {}
	explicit FString(std::u16string Text) : Data(std::move(Text)) {}
	explicit FString(FStringView View) : Data(View.ToStdView()) {}

	// Gives null-terminated text that stays valid only until the string is changed or destroyed.
	const TCHAR* operator*() const { return Data.c_str(); }
	int32 Len() const { return int32(Data.size()); }
	bool IsEmpty() const { return Data.empty(); }
	void Empty() { Data.clear(); }
	const std::u16string& ToStdString() const { return Data; }
	std::string ToUtf8() const { return UE::Core::ToUtf8(Data); }
	TCHAR& operator[](int32 Index) { return Data[size_t(Index)]; }
	TCHAR operator[](int32 Index) const { return Data[size_t(Index)]; }

	FString& operator+=(const FString& Other) { Data += Other.Data; return *this; }
	FString& operator+=(const TCHAR* Other) { Data += Other; return *this; }
	FString& operator+=(TCHAR Char) { Data += Char; return *this; }
	FString& AppendChar(TCHAR Char) { Data += Char; return *this; }
	// A is taken by value, so in a chain such as X + Y + Z the temporary's buffer can be reused.
	friend FString operator+(FString A, const FString& B) { return A += B; }
	friend FString operator+(FString A, const TCHAR* B) { return A += B; }
	friend FString operator+(const TCHAR* A, const FString& B) { return FString(A) += B; }
	FString operator/(const FString& Other) const;

	bool operator==(const FString& Other) const { return Data == Other.Data; }
	bool operator==(const TCHAR* Other) const { return Data == Other; }
	bool operator<(const FString& Other) const { return Data < Other.Data; }
	bool Equals(const FString& Other, bool bIgnoreCase = false) const;

	// An empty prefix matches any string, as do an empty suffix and an empty part below.
	bool StartsWith(const FString& Prefix) const { return Data.starts_with(Prefix.Data); }
	bool EndsWith(const FString& Suffix) const { return Data.ends_with(Suffix.Data); }
	bool Contains(const FString& Part) const { return Data.find(Part.Data) != std::u16string::npos; }
	// A negative Count gives an empty string, and one beyond the end gives the whole string.
	FString Left(int32 Count) const { return FString(Data.substr(0, size_t(Count < 0 ? 0 : Count))); }
	FString Mid(int32 Start, int32 Count = 0x7fffffff) const;
	// Drops the first Count units. Mid clamps the start, so chopping more than the length gives an
	// empty string.
	FString RightChop(int32 Count) const { return Mid(Count); }
	FString ToLower() const;

	template <typename... ArgTypes>
	static FString Printf(const TCHAR* Format, const ArgTypes&... Args)
	{
		// Formatting happens in UTF-8, and the result is decoded back to UTF-16.
		return FString(UE::Core::FromUtf8(UE::Core::FormatText(Format, Args...)));
	}

	// Decimal digits in groups of three separated by commas: 1234567 gives "1,234,567".
	static FString FormatAsNumber(int32 InNumber)
	{
		// Widened before negating, because -2147483648 has no positive counterpart in 32 bits.
		const std::string Digits = std::to_string(InNumber < 0 ? -int64(InNumber) : int64(InNumber));
		std::string Out = InNumber < 0 ? "-" : "";
		for (size_t i = 0; i < Digits.size(); ++i)
		{
			// A comma goes in where the digits left are a multiple of three: with 7 digits, at i =
			// 1 (6 left) and i = 4 (3 left).
			if (i > 0 && (Digits.size() - i) % 3 == 0)
			{
				Out += ',';
			}
			Out += Digits[i];
		}
		return FString(UE::Core::FromUtf8(Out));
	}

	friend std::ostream& operator<<(std::ostream& Out, const FString& S) { return Out << S.ToUtf8(); }

private:
	std::u16string Data;
};

// Engine code passes FString to "%s" as *Str; passing the string itself works too.
inline UE::Core::Private::FFormatText FormatArg(const FString& Text)
{
	return {Text.ToUtf8()};
}

// Must agree with operator==: equal strings hash alike, and strings differing in case count as
// different keys. The cast keeps the low 32 bits.
inline uint32 GetTypeHash(const FString& S)
{
	return uint32(std::hash<std::u16string>()(S.ToStdString()));
}

template <>
struct std::hash<FString>
{
	size_t operator()(const FString& S) const { return std::hash<std::u16string>()(S.ToStdString()); }
};
