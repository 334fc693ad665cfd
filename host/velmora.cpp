// velmora: loads the VelmoraShaders module as the engine does and drives it from the command line.
#include "HostCommand.h"
#include "HostEngine.h"
#include "HostOptions.h"
#include "HostSignals.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
void PrintUsage(std::FILE* Out)
{
	std::fprintf(Out, "usage: velmora COMMAND [OPTIONS]\n\n");
	for (const FHostCommand* Command = GHostCommands; Command->Name; ++Command)
	{
		std::fprintf(Out, "  velmora %s %s\n      %s\n", Command->Name, Command->Synopsis, Command->Help);
	}
	std::fprintf(Out, "\nFaces are right, left, up, down, front and back (.png or .hdr) in DIR.\n");
}

// What was printed must have reached standard output (not a full disk, not a closed file):
// otherwise the run fails.
int FinishStandardOutput(const std::string& Name, int Result)
{
	// ferror can report an earlier failed write while this flush succeeds. Clearing errno first
	// keeps an unrelated old error text out of the message.
	errno = 0;
	if (std::fflush(stdout) != 0 || std::ferror(stdout))
	{
		std::fprintf(stderr, "velmora %s: cannot write to standard output%s%s\n", Name.c_str(), errno ? ": " : "", errno ? std::strerror(errno) : "");
		// A run that had already failed keeps its own exit code; only a success is turned into a
		// failure.
		return Result == 0 ? HostExitInput : Result;
	}
	return Result;
}
}

int main(int argc, char** argv)
{
	InstallHostSignalHandlers();
	if (argc < 2)
	{
		PrintUsage(stderr);
		return HostExitUsage;
	}
	const std::string Name = argv[1];
	if (Name == "help" || Name == "--help" || Name == "-h")
	{
		// Requested help goes to standard output and is checked like any command's output, whereas
		// usage printed for a mistake goes to standard error.
		PrintUsage(stdout);
		return FinishStandardOutput(Name, 0);
	}
	const FHostCommand* Command = FindHostCommand(Name);
	if (!Command)
	{
		std::fprintf(stderr, "velmora: unknown command %s\n\n", QuoteUserText(Name).c_str());
		PrintUsage(stderr);
		return HostExitUsage;
	}

	// Skips the program name and the command. argc is at least 2 here, so with no further words
	// the range is simply empty.
	FHostArgs Args(Name, std::vector<std::string>(argv + 2, argv + argc));
	int Result = 0;
	try
	{
		Result = Command->Run(Args);
	}
	catch (const FHostError& Error)
	{
		std::fprintf(stderr, "velmora %s: %s\n", Name.c_str(), MakePrintableMessage(Error.what()).c_str());
		if (Error.ExitCode == HostExitUsage)
		{
			std::fprintf(stderr, "usage: velmora %s %s\n", Command->Name, Command->Synopsis);
		}
		Result = Error.ExitCode;
	}
	catch (const std::filesystem::filesystem_error& Error)
	{
		// filesystem_error is also a std::exception, so its handler must stand before the general
		// one for the path to be named.
		const std::string Message = "cannot use " + Error.path1().string() + ": " + Error.code().message();
		std::fprintf(stderr, "velmora %s: %s\n", Name.c_str(), MakePrintableMessage(Message).c_str());
		Result = HostExitInput;
	}
	catch (const std::exception& Error)
	{
		std::fprintf(stderr, "velmora %s: %s\n", Name.c_str(), MakePrintableMessage(Error.what()).c_str());
		Result = HostExitInput;
	}

	// Before the quick exit, which would otherwise report success for output that never arrived.
	Result = FinishStandardOutput(Name, Result);
	if (Result == 0)
	{
		ExitSkippingHostEngineTeardown();
	}
	// A failed run stops the engine here, and validation errors are reported on top of its own
	// message without replacing its exit code.
	const uint32 ValidationErrors = StopHostEngine();
	if (ValidationErrors > 0)
	{
		std::fprintf(stderr, "velmora %s: the Vulkan validation layer reported %u errors\n", Name.c_str(), ValidationErrors);
		if (Result == 0)
		{
			Result = HostExitInput;
		}
	}
	return Result;
}
