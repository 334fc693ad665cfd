#include "HostCommand.h"

#include <algorithm>

namespace
{
const char GHexDigits[] = "0123456789abcdef";

// C as it stands, or as \xNN when it is a control byte (or, unless bKeepHighBytes, not ASCII).
std::string EscapeByte(char C, bool bKeepHighBytes)
{
	const unsigned char Byte = static_cast<unsigned char>(C);
	const bool bPlain = Byte >= 0x20 && Byte != 0x7f && (bKeepHighBytes || Byte < 0x7f);
	return bPlain ? std::string(1, C) : std::string("\\x") + GHexDigits[Byte >> 4] + GHexDigits[Byte & 15];
}

bool IsContinuationByte(char C)
{
	return (static_cast<unsigned char>(C) & 0xc0) == 0x80;
}

// The start and the end of a long word, each cut where a UTF-8 character begins.
std::string ShortenWord(const std::string& Word)
{
	constexpr size_t Longest = 64, Head = 24, Tail = 32;
	if (Word.size() <= Longest)
	{
		return Word;
	}
	size_t HeadEnd = Head;
	while (HeadEnd > 0 && IsContinuationByte(Word[HeadEnd]))
	{
		--HeadEnd;
	}
	size_t TailBegin = Word.size() - Tail;
	while (TailBegin < Word.size() && IsContinuationByte(Word[TailBegin]))
	{
		++TailBegin;
	}
	return Word.substr(0, HeadEnd) + "...(" + std::to_string(Word.size()) + " characters)..." + Word.substr(TailBegin);
}
}

std::string MakePrintableMessage(const std::string& Message)
{
	std::string Shortened;
	for (size_t At = 0; At < Message.size();)
	{
		const size_t Space = std::min(Message.find(' ', At), Message.size());
		Shortened += ShortenWord(Message.substr(At, Space - At));
		if (Space < Message.size())
		{
			Shortened += ' ';
		}
		At = Space + 1;
	}
	std::string Out;
	for (const char C : Shortened)
	{
		Out += EscapeByte(C, true);
	}
	return Out;
}

std::string QuoteUserText(const std::string& Text, size_t Limit)
{
	std::string Out = "'";
	for (const char C : Text.substr(0, Limit))
	{
		Out += EscapeByte(C, false);
	}
	Out += "'";
	return Text.size() > Limit ? Out + " (" + std::to_string(Text.size()) + " characters)" : Out;
}
