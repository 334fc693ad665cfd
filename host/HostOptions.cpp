/*
 * Sorts a command's words into options and stray words once, in the constructor, then lets the
 * command claim them by name. Each getter goes through FindOption, which marks the option as used,
 * and turns its text into a checked path, number, size or vector. Flag() may hand a word back to
 * the stray list, so positional words are taken after the switches. Finish() comes last and fails
 * on what is repeated, unclaimed or left over. The code after each FailUsage call relies on that
 * call not returning.
 */
#include "HostOptions.h"

#include "HostCommand.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace
{
// A dash followed by a digit or a point starts a value, so "-90,0,0" and "-.5" can follow an
// option as separate words. A lone "-" is an ordinary word too.
bool IsOptionName(const std::string& Word)
{
	return Word.size() > 1 && Word[0] == '-' && !(Word[1] >= '0' && Word[1] <= '9') && Word[1] != '.';
}

// The one grammar of numbers in every option: an optional sign, decimal digits with an optional
// fraction, an optional exponent. No spaces, no hexadecimal, no "inf" or "nan".
bool ParseNumber(const std::string& Text, double& Out)
{
	// The text is scanned by hand first because strtod alone would also take leading spaces,
	// hexadecimal, "inf" and "nan".
	size_t At = 0;
	const auto Skip = [&](auto Accept)
	{
		const size_t From = At;
		while (At < Text.size() && Accept(Text[At]))
		{
			++At;
		}
		return At - From;
	};
	const auto Digit = [](char C) { return C >= '0' && C <= '9'; };
	const auto SkipSign = [&]
	{
		if (At < Text.size() && (Text[At] == '+' || Text[At] == '-'))
		{
			++At;
		}
	};
	SkipSign();
	// Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
	// "-" fail.
	size_t MantissaDigits = Skip(Digit);
	if (At < Text.size() && Text[At] == '.')
	{
		++At;
		MantissaDigits += Skip(Digit);
	}
	if (MantissaDigits == 0)
	{
		return false;
	}
	if (At < Text.size() && (Text[At] == 'e' || Text[At] == 'E'))
	{
		++At;
		SkipSign();
		if (Skip(Digit) == 0)
		{
			return false;
		}
	}
	// Anything left after the number refuses the whole text, as in "12px".
	if (At != Text.size())
	{
		return false;
	}
	Out = std::strtod(Text.c_str(), nullptr);
	// "1e999" fits the grammar but overflows to infinity, so it is refused here.
	return std::isfinite(Out);
}

// A bound as the usage writes it: "2147483647", "0.01", never an exponent.
std::string FormatBound(double Value)
{
	if (Value == std::floor(Value) && std::abs(Value) < 1e15)
	{
		return std::to_string((long long)Value);
	}
	// Fractional bounds are floats: their shortest digits are the ones the code was written with.
	char Text[64];
	// A bound of 0.01f arrives as a double near 0.0099999998; narrowed back to float it prints as
	// "0.01". The buffer holds any finite float in fixed notation.
	const std::to_chars_result Result = std::to_chars(Text, Text + sizeof(Text), float(Value), std::chars_format::fixed);
	return std::string(Text, Result.ptr);
}

std::string FormatRange(double Min, double Max)
{
	return FormatBound(Min) + ".." + FormatBound(Max);
}

// Longer paths name nothing; refused here, they give a short message rather than a file-system
// error that would show them whole.
std::filesystem::path CheckPath(const std::string& What, const std::string& Path)
{
	// PATH_MAX counts the terminating null, so a path of exactly that many bytes is already too
	// long.
	if (Path.size() >= PATH_MAX)
	{
		FailUsage(What + ": " + QuoteUserText(Path) + " is longer than a path can be (" + std::to_string(PATH_MAX - 1) + " bytes)");
	}
	return std::filesystem::path(Path);
}

// Empty pieces are kept: "1,,2" gives three parts and an empty text gives one. A missing number
// therefore reaches ParseNumber as an empty string and fails there.
std::vector<std::string> Split(const std::string& Text, char Separator)
{
	std::vector<std::string> Parts;
	size_t Start = 0;
	for (;;)
	{
		const size_t At = Text.find(Separator, Start);
		Parts.push_back(Text.substr(Start, At == std::string::npos ? std::string::npos : At - Start));
		if (At == std::string::npos)
		{
			return Parts;
		}
		Start = At + 1;
	}
}
}

FHostArgs::FHostArgs(std::string InCommand, std::vector<std::string> InArgs) : CommandName(std::move(InCommand))
{
	for (size_t i = 0; i < InArgs.size(); ++i)
	{
		const std::string& Word = InArgs[i];
		if (!IsOptionName(Word))
		{
			Stray.push_back(Word);
			continue;
		}
		FOption Option;
		// Only names with two dashes split at "=", and at the first one: "--a=b=c" has the value
		// "b=c". A word such as "-o=x" stays whole as a name.
		const size_t Equals = Word.find('=');
		if (Word.rfind("--", 0) == 0 && Equals != std::string::npos)
		{
			Option.Name = Word.substr(0, Equals);
			Option.Value = Word.substr(Equals + 1);
			Option.bInlineValue = true;
		}
		else
		{
			Option.Name = Word;
			// The next word is the value unless it is another option; a switch leaves it unclaimed
			// and Flag() gives it back as stray.
			if (i + 1 < InArgs.size() && !IsOptionName(InArgs[i + 1]))
			{
				Option.Value = InArgs[++i];
			}
		}
		for (const FOption& Earlier : Options)
		{
			if (Earlier.Name == Option.Name)
			{
				// A repeat is only recorded, for Finish() to report. main builds this object
				// before its try block, so an exception thrown here would not be caught there.
				Problems.push_back("option " + QuoteUserText(Option.Name) + " is given more than once");
			}
		}
		Options.push_back(std::move(Option));
	}
}

// Looking an option up is what marks it as used, even when the caller then rejects its value. The
// pointer stays valid because Options does not grow after the constructor.
FHostArgs::FOption* FHostArgs::FindOption(const char* Name)
{
	for (FOption& Option : Options)
	{
		if (Option.Name == Name)
		{
			Option.bUsed = true;
			return &Option;
		}
	}
	return nullptr;
}

std::optional<std::string> FHostArgs::Get(const char* Name)
{
	FOption* Option = FindOption(Name);
	if (!Option)
	{
		return std::nullopt;
	}
	// Absent and empty differ: without the option the caller gets nullopt, but "--size" with
	// nothing after it, or "--size=", fails.
	if (!Option->Value || Option->Value->empty())
	{
		FailUsage(std::string("option ") + Name + " needs a value");
	}
	return Option->Value;
}

std::string FHostArgs::Require(const char* Name)
{
	std::optional<std::string> Value = Get(Name);
	if (!Value)
	{
		FailUsage(std::string("missing option ") + Name);
	}
	return *Value;
}

std::filesystem::path FHostArgs::RequirePath(const char* Name)
{
	return CheckPath(std::string("option ") + Name, Require(Name));
}

std::filesystem::path FHostArgs::RequirePositional(const char* What)
{
	if (Stray.empty())
	{
		FailUsage(std::string("missing ") + What);
	}
	// Copied before the erase, which would leave a reference to the front element pointing at
	// another word or at nothing.
	const std::string Word = Stray.front();
	Stray.erase(Stray.begin());
	return CheckPath(What, Word);
}

bool FHostArgs::Flag(const char* Name)
{
	FOption* Option = FindOption(Name);
	if (!Option)
	{
		return false;
	}
	if (Option->Value)
	{
		if (Option->bInlineValue)
		{
			FailUsage(std::string("option ") + Name + " takes no value");
		}
		// "--flag word": the word was never this switch's.
		Stray.push_back(*Option->Value);
		// Clearing the value keeps a second Flag() call for the same name from adding the word to
		// Stray again.
		Option->Value.reset();
	}
	return true;
}

// The default is returned as it is, without a range check, so callers must pass one they can
// accept.
double FHostArgs::GetRanged(const char* Name, double Default, double Min, double Max, ENumberKind Kind)
{
	const std::optional<std::string> Text = Get(Name);
	if (!Text)
	{
		return Default;
	}
	double Value = 0;
	// Whole is judged by value, not by spelling: "1e3" and "2.0" pass as 1000 and 2, "1.5" does
	// not.
	if (!ParseNumber(*Text, Value) || (Kind == ENumberKind::Whole && Value != std::floor(Value)))
	{
		FailUsage(std::string("option ") + Name + ": " + QuoteUserText(*Text) + " is not a " + (Kind == ENumberKind::Whole ? "whole number" : "number"));
	}
	// A float option is compared as the float it becomes, so that "0.1" meets a bound of 0.1f.
	const double Compared = Kind == ENumberKind::Float ? double(float(Value)) : Value;
	if (!(Compared >= Min && Compared <= Max))
	{
		FailUsage(std::string("option ") + Name + ": " + QuoteUserText(*Text) + " is outside " + FormatRange(Min, Max));
	}
	return Compared;
}

int32 FHostArgs::GetInt(const char* Name, int32 Default, int32 Min, int32 Max)
{
	// A double holds every int32 exactly, and the range check has already brought the value within
	// int32 bounds, so neither conversion loses anything.
	return int32(GetRanged(Name, Default, Min, Max, ENumberKind::Whole));
}

float FHostArgs::GetFloat(const char* Name, float Default, float Min, float Max)
{
	return float(GetRanged(Name, Default, Min, Max, ENumberKind::Float));
}

std::optional<FIntPoint> FHostArgs::GetSize(const char* Name, int32 Max)
{
	const std::optional<std::string> Text = Get(Name);
	if (!Text)
	{
		return std::nullopt;
	}
	const std::vector<std::string> Parts = Split(*Text, 'x');
	double W = 0, H = 0;
	// The count is tested first, so Parts[1] is read only when it exists. The separator is a
	// lower-case "x": "1920X1080" stays one part and fails.
	if (Parts.size() != 2 || !ParseNumber(Parts[0], W) || !ParseNumber(Parts[1], H) || W != std::floor(W) || H != std::floor(H))
	{
		FailUsage(std::string("option ") + Name + ": expected WIDTHxHEIGHT, got " + QuoteUserText(*Text));
	}
	if (W < 1 || H < 1 || W > Max || H > Max)
	{
		FailUsage(std::string("option ") + Name + ": " + QuoteUserText(*Text) + " is outside " + FormatRange(1, Max) + " on a side");
	}
	return FIntPoint(int32(W), int32(H));
}

// An empty result means the option was absent. With a Count above zero a given option yields
// exactly Count numbers or fails, so GetVector and GetRotator can test empty() to choose their
// default.
std::vector<double> FHostArgs::GetNumbers(const char* Name, size_t Count, double Min, double Max)
{
	const std::optional<std::string> Text = Get(Name);
	if (!Text)
	{
		return {};
	}
	const std::vector<std::string> Parts = Split(*Text, ',');
	std::vector<double> Numbers(Parts.size());
	bool bOk = Parts.size() == Count;
	for (size_t i = 0; bOk && i < Parts.size(); ++i)
	{
		bOk = ParseNumber(Parts[i], Numbers[i]);
	}
	if (!bOk)
	{
		FailUsage(std::string("option ") + Name + ": expected " + std::to_string(Count) + " numbers separated by commas, got " + QuoteUserText(*Text));
	}
	for (const double Number : Numbers)
	{
		if (!(Number >= Min && Number <= Max))
		{
			FailUsage(std::string("option ") + Name + ": " + QuoteUserText(*Text) + " has a number outside " + FormatRange(Min, Max));
		}
	}
	return Numbers;
}

FVector FHostArgs::GetVector(const char* Name, const FVector& Default, double Min, double Max)
{
	const std::vector<double> N = GetNumbers(Name, 3, Min, Max);
	return N.empty() ? Default : FVector(N[0], N[1], N[2]);
}

FRotator FHostArgs::GetRotator(const char* Name, const FRotator& Default)
{
	const std::vector<double> N = GetNumbers(Name, 3, -HostMaxRotationDegrees, HostMaxRotationDegrees);
	return N.empty() ? Default : FRotator(N[0], N[1], N[2]);
}

// Call this after every getter, since an option counts as known only once it has been looked up.
void FHostArgs::Finish()
{
	// Repeats come first: FindOption stops at the first match, so the second copy is never marked
	// and would otherwise be reported as unknown.
	if (!Problems.empty())
	{
		FailUsage(Problems.front());
	}
	for (const FOption& Option : Options)
	{
		if (!Option.bUsed)
		{
			FailUsage("unknown option " + QuoteUserText(Option.Name));
		}
	}
	if (!Stray.empty())
	{
		FailUsage("unexpected argument " + QuoteUserText(Stray.front()));
	}
}
