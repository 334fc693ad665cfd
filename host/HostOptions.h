#pragma once

// Command-line options of one command: "--name value" pairs and "--flag" switches, in any order.
// Getters take the option's name as written ("--size", "-o"); a value that does not parse fails
// with a message naming the option. Finish() rejects whatever the command did not ask for.
// Every number, alone or in a list, is a plain decimal: an optional sign, digits with an optional
// fraction and exponent ("90", "-0.5", "1e3"); no spaces, hexadecimal, "inf" or "nan".
// Every number has a range, both ends accepted; a value outside it fails naming the range.

#include "CoreMinimal.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Rotations turn at most this far either way about each axis.
inline constexpr double HostMaxRotationDegrees = 360.0;

class FHostArgs
{
public:
	FHostArgs(std::string InCommand, std::vector<std::string> InArgs);

	const std::string& Command() const { return CommandName; }

	// The value of a required option.
	std::string Require(const char* Name);
	std::optional<std::string> Get(const char* Name);
	// Paths are at most PATH_MAX - 1 bytes long, as the system takes them.
	std::filesystem::path RequirePath(const char* Name);
	// A switch without a value.
	bool Flag(const char* Name);
	// The first word that is neither an option nor an option's value, such as an input file;
	// ask for it after the options, since a switch gives back a word it had taken as its value.
	std::filesystem::path RequirePositional(const char* What);

	int32 GetInt(const char* Name, int32 Default, int32 Min, int32 Max);
	float GetFloat(const char* Name, float Default, float Min, float Max);
	// "WxH", each from 1 to Max.
	std::optional<FIntPoint> GetSize(const char* Name, int32 Max);
	// "X,Y,Z", each from Min to Max.
	FVector GetVector(const char* Name, const FVector& Default, double Min, double Max);
	// "Pitch,Yaw,Roll" in degrees, each within a turn either way.
	FRotator GetRotator(const char* Name, const FRotator& Default);

	// Fails on an option that no getter asked for, or on stray words.
	void Finish();

private:
	struct FOption
	{
		std::string Name;
		std::optional<std::string> Value;
		bool bInlineValue = false;
		bool bUsed = false;
	};
	FOption* FindOption(const char* Name);
	enum class ENumberKind
	{
		Whole,
		Float,
	};
	std::vector<double> GetNumbers(const char* Name, size_t Count, double Min, double Max);
	double GetRanged(const char* Name, double Default, double Min, double Max, ENumberKind Kind);

	std::string CommandName;
	std::vector<FOption> Options;
	std::vector<std::string> Stray;
	std::vector<std::string> Problems;
};
