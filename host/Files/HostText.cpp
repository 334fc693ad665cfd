#include "HostCommand.h"

std::string QuoteUserText(const std::string& Text, size_t Limit)
{
	static const char Hex[] = "0123456789abcdef";
	std::string Out = "'";
	for (const char C : Text.substr(0, Limit))
	{
		const unsigned char Byte = static_cast<unsigned char>(C);
		Out += Byte >= 0x20 && Byte < 0x7f ? std::string(1, C) : std::string("\\x") + Hex[Byte >> 4] + Hex[Byte & 15];
	}
	Out += "'";
	return Text.size() > Limit ? Out + " (" + std::to_string(Text.size()) + " characters)" : Out;
}
