/*
 * Holds the FString operations that aren't inline: path joining, comparison, slicing and
 * lower-casing. Case folding touches only A to Z, so other letters compare by exact code unit.
 */
#include "Containers/UnrealString.h"

#include <algorithm>

FString FString::operator/(const FString& Other) const
{
	FString Result(*this);
	// An empty left side adds no slash, so joining onto it can't turn a relative path into an
	// absolute one.
	if (!Result.IsEmpty() && Result.Data.back() != u'/')
	{
		Result.Data += u'/';
	}
	Result.Data += Other.Data;
	return Result;
}

static TCHAR LowerChar(TCHAR C)
{
	return (C >= u'A' && C <= u'Z') ? TCHAR(C - u'A' + u'a') : C;
}

bool FString::Equals(const FString& Other, bool bIgnoreCase) const
{
	if (!bIgnoreCase)
	{
		return Data == Other.Data;
	}
	return std::equal(Data.begin(), Data.end(), Other.Data.begin(), Other.Data.end(),
		[](TCHAR A, TCHAR B) { return LowerChar(A) == LowerChar(B); });
}

FString FString::Mid(int32 Start, int32 Count) const
{
	const size_t From = size_t(std::clamp(Start, 0, Len()));
	// Clamping to what is left after From lets the huge default Count mean "to the end": Mid(3) of
	// "Hello" gives "lo".
	const size_t Length = size_t(std::clamp(Count, 0, Len() - int32(From)));
	return FString(Data.substr(From, Length));
}

FString FString::ToLower() const
{
	FString Result(*this);
	std::transform(Result.Data.begin(), Result.Data.end(), Result.Data.begin(), LowerChar);
	return Result;
}
