#pragma once

// The commands of `velmora`, and the shared pieces they are built from.
//
// Adding a command `velmora NAME ...`:
//   1. Write host/Commands/NameCommand.cpp with one function
//          int RunNameCommand(FHostArgs& Args);
//      It reads its options from Args (Args.RequirePath("--faces"), Args.GetInt("--angle", 180, 1, 360),
//      Args.Flag("--invert-alpha"), ...), calls Args.Finish() once every option has been read (that
//      rejects unknown or repeated options and stray words), adds its outputs to an FHostOutputFiles
//      (which locks and mends each folder, then checks each place) and refuses outputs that are
//      inputs (RefuseInput), and only then reads its input files, starts the engine (StartHostEngine
//      in HostEngine.h) and does its work.
//      Bad input is reported by throwing FHostError (FailUsage for a bad option, FailInput for a bad
//      file); main prints "velmora NAME: <message>" and exits with the error's code. Return 0 on success.
//      main stops the engine afterwards and turns Vulkan validation errors into a failure (a
//      successful run without the validation layer exits without that teardown).
//      Write outputs with SaveHostImage, SaveRenderTarget (straight from a render target's texels)
//      or FHostOutputFiles::Write, then Commit: a failed, signalled or killed run leaves no file,
//      partial or whole, and an earlier result in the same place stays.
//   2. Add one row to GHostCommands in host/HostCommandTable.cpp: name, option synopsis, one line of help,
//      and the function (declared there with the other commands).
//   host/CMakeLists.txt picks up every .cpp in host/ and host/Commands/.
//
// Shared helpers, each in its own header:
//   HostOptions.h  FHostArgs: "--name value" options and "--flag" switches, typed getters with clear errors.
//   HostImages.h   FHostImage (8-bit sRGB or linear float RGBA), LoadHostImage / SaveHostImage (PNG or
//                  Radiance HDR by extension), FCubeFaceFiles / LoadCubeFaces (the six faces of a folder,
//                  their sizes checked from the headers before any pixel is decoded).
//   Files/         what needs nothing of the engine: FHostInputFile and FHostOutputFiles (HostFiles.h),
//                  the PNG, Radiance HDR and raw-frame codecs; the fuzz target builds them alone.
//   HostEngine.h   StartHostEngine (engine, rendering thread, module), render targets from images
//                  (MakeFaceRenderTargets of an FCubeFaceFiles decodes while the driver loads, then
//                  starts the engine), RunOnRenderingThread, ReadRenderTarget, SaveRenderTarget.
//   HostScenes.h   the built-in procedural scenes, rendered per face on the CPU.
//
// Paths are data: they go to the file system calls as they are, never through a shell.

#include <stdexcept>
#include <string>

class FHostArgs;

// A failure the user can mend: the message names the option or the file.
class FHostError : public std::runtime_error
{
public:
	FHostError(int InExitCode, const std::string& Message) : std::runtime_error(Message), ExitCode(InExitCode) {}
	int ExitCode;
};

// Exit codes: 2 for a bad command line, 1 for bad or unreadable input and failed output.
inline constexpr int HostExitUsage = 2;
inline constexpr int HostExitInput = 1;

[[noreturn]] inline void FailUsage(const std::string& Message) { throw FHostError(HostExitUsage, Message); }
[[noreturn]] inline void FailInput(const std::string& Message) { throw FHostError(HostExitInput, Message); }

// Text from the command line or a file as a message shows it, in quotes: other bytes than
// printable ASCII as \xNN, and at most Limit characters of it, so that a huge value gives a short message.
std::string QuoteUserText(const std::string& Text, size_t Limit = 40);
// A message as the terminal gets it: control bytes as \xNN, so that a name cannot move the cursor
// or forge a line, and any run of over 64 characters without a space (a long path) cut to its
// start and end.
std::string MakePrintableMessage(const std::string& Message);

struct FHostCommand
{
	const char* Name;
	// Options after the name, for the usage text, e.g. "--faces DIR -o OUT.png [--size WxH]".
	const char* Synopsis;
	const char* Help;
	int (*Run)(FHostArgs& Args);
};

// Every command, in the order `velmora help` lists them; ends at the first row with a null Name.
extern const FHostCommand GHostCommands[];

const FHostCommand* FindHostCommand(const std::string& Name);
