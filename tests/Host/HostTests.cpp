// The velmora program, run as a subprocess: bad input fails cleanly, the demo writes real images.
#include <gtest/gtest.h>

// libpng, not the host's PNG library, reads what the host writes and writes the test's own faces.
#include "HostCommand.h"
#include "HostPng.h"
#include "HostRadiance.h"
#include "HostSignals.h"

#include <png.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace
{
struct FRun
{
	int ExitCode = -1;
	std::string Out;
	std::string Err;
	// The run's largest resident size as last seen before it ended (see RunVelmora).
	long PeakKilobytes = 0;
};

std::string ReadFile(const fs::path& Path)
{
	std::ifstream File(Path, std::ios::binary);
	std::stringstream Text;
	Text << File.rdbuf();
	return Text.str();
}

// The peak resident size of a running process, or 0 once it has ended. Its rusage would not do:
// a spawned child's counts in the memory of the parent it was spawned from.
long ReadPeakKilobytes(pid_t Process)
{
	std::ifstream Status("/proc/" + std::to_string(Process) + "/status");
	for (std::string Line; std::getline(Status, Line);)
	{
		if (Line.rfind("VmHWM:", 0) == 0)
		{
			return std::atol(Line.c_str() + 6);
		}
	}
	return 0;
}

// What velmora needs to start its engine; without it, a run that gets as far as rendering fails.
const std::vector<std::string> NoVulkanDriver = {"VK_DRIVER_FILES=/nonexistent/velmora-no-driver.json", "VK_ICD_FILENAMES=/nonexistent/velmora-no-driver.json"};

// A velmora run started in the background, its output going to files named by Tag in WorkDirectory.
struct FStartedRun
{
	pid_t Pid = 0;
	std::string Command;
	fs::path OutFile;
	fs::path ErrFile;
	// Standard output went to a file of the caller's, which the run leaves alone.
	bool bOwnOutFile = true;
};

// Starts velmora with Args, no shell between, with Environment added to the test's own. Standard
// output goes to StandardOutput if given (and the run's Out stays empty).
FStartedRun StartVelmora(const std::vector<std::string>& Args, const fs::path& WorkDirectory, const std::vector<std::string>& Environment = {},
	const std::string& Tag = "velmora", const fs::path& StandardOutput = {})
{
	FStartedRun Started;
	Started.Command = Args.empty() ? "" : Args[0];
	Started.bOwnOutFile = StandardOutput.empty();
	Started.OutFile = Started.bOwnOutFile ? WorkDirectory / (Tag + ".stdout") : StandardOutput;
	Started.ErrFile = WorkDirectory / (Tag + ".stderr");
	posix_spawn_file_actions_t Actions;
	posix_spawn_file_actions_init(&Actions);
	posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, Started.OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, Started.ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

	std::vector<std::string> Words = {VELMORA_HOST_BINARY};
	Words.insert(Words.end(), Args.begin(), Args.end());
	std::vector<char*> Argv;
	for (std::string& Word : Words)
	{
		Argv.push_back(Word.data());
	}
	Argv.push_back(nullptr);
	std::vector<std::string> Variables = Environment;
	for (char** Variable = environ; *Variable; ++Variable)
	{
		Variables.push_back(*Variable);
	}
	std::vector<char*> Envp;
	for (std::string& Variable : Variables)
	{
		Envp.push_back(Variable.data());
	}
	Envp.push_back(nullptr);

	const int SpawnError = posix_spawn(&Started.Pid, VELMORA_HOST_BINARY, &Actions, nullptr, Argv.data(), Envp.data());
	posix_spawn_file_actions_destroy(&Actions);
	if (SpawnError != 0)
	{
		ADD_FAILURE() << "could not start " << VELMORA_HOST_BINARY << ": " << std::strerror(SpawnError);
		Started.Pid = 0;
	}
	return Started;
}

// Waits for a started run; one that takes longer than Limit is killed and fails the test. A run
// ended by a signal has the shell's status, 128 + the signal.
FRun WaitVelmora(const FStartedRun& Started, std::chrono::seconds Limit = std::chrono::seconds(600))
{
	FRun Run;
	if (Started.Pid == 0)
	{
		return Run;
	}
	int Status = 0;
	const auto Deadline = std::chrono::steady_clock::now() + Limit;
	// The high-water mark only grows, so what it was 2 ms before the end is near enough: memory
	// taken by a decode of hundreds of megabytes is held far longer than that.
	while (waitpid(Started.Pid, &Status, WNOHANG) == 0)
	{
		Run.PeakKilobytes = std::max(Run.PeakKilobytes, ReadPeakKilobytes(Started.Pid));
		if (std::chrono::steady_clock::now() > Deadline)
		{
			kill(Started.Pid, SIGKILL);
			waitpid(Started.Pid, &Status, 0);
			ADD_FAILURE() << "velmora " << Started.Command << " still ran after " << Limit.count() << " s and was killed";
			break;
		}
		usleep(2000);
	}
	Run.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
	if (Started.bOwnOutFile)
	{
		Run.Out = ReadFile(Started.OutFile);
		fs::remove(Started.OutFile);
	}
	Run.Err = ReadFile(Started.ErrFile);
	fs::remove(Started.ErrFile);
	return Run;
}

FRun RunVelmora(const std::vector<std::string>& Args, const fs::path& WorkDirectory, const std::vector<std::string>& Environment = {},
	std::chrono::seconds Limit = std::chrono::seconds(600), const fs::path& StandardOutput = {})
{
	return WaitVelmora(StartVelmora(Args, WorkDirectory, Environment, "velmora", StandardOutput), Limit);
}

// Waits until the run's stderr holds Text; false if it ends or 60 s pass first.
bool WaitForMessage(const FStartedRun& Started, const std::string& Text)
{
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (ReadFile(Started.ErrFile).find(Text) == std::string::npos)
	{
		siginfo_t Ended = {};
		if (std::chrono::steady_clock::now() > Deadline || waitid(P_PID, id_t(Started.Pid), &Ended, WEXITED | WNOHANG | WNOWAIT) != 0 || Ended.si_pid != 0)
		{
			return false;
		}
		usleep(2000);
	}
	return true;
}

struct FImage
{
	int Width = 0;
	int Height = 0;
	std::vector<unsigned char> Rgba;

	const unsigned char* At(int X, int Y) const { return &Rgba[(size_t(Y) * Width + X) * 4]; }
};

FImage LoadPng(const fs::path& Path)
{
	png_image Png{};
	Png.version = PNG_IMAGE_VERSION;
	FImage Image;
	if (!png_image_begin_read_from_file(&Png, Path.c_str()))
	{
		ADD_FAILURE() << Path << ": " << Png.message;
		return Image;
	}
	Png.format = PNG_FORMAT_RGBA;
	std::vector<unsigned char> Rgba(PNG_IMAGE_SIZE(Png));
	if (!png_image_finish_read(&Png, nullptr, Rgba.data(), 0, nullptr))
	{
		ADD_FAILURE() << Path << ": " << Png.message;
		return Image;
	}
	Image.Width = int(Png.width);
	Image.Height = int(Png.height);
	Image.Rgba = std::move(Rgba);
	return Image;
}

void WritePng(const fs::path& Path, int Width, int Height, const std::vector<unsigned char>& Rgba)
{
	png_image Png{};
	Png.version = PNG_IMAGE_VERSION;
	Png.width = png_uint_32(Width);
	Png.height = png_uint_32(Height);
	Png.format = PNG_FORMAT_RGBA;
	ASSERT_TRUE(png_image_write_to_file(&Png, Path.c_str(), 0, Rgba.data(), 0, nullptr)) << Path << ": " << Png.message;
}

// A PNG file of the signature and the given chunks, each with its length and checksum.
void WritePngChunks(const fs::path& Path, const std::vector<std::pair<std::string, std::string>>& Chunks)
{
	std::string Bytes = "\x89PNG\r\n\x1a\n";
	const auto BigEndian = [](uint32_t Value) { return std::string{char(Value >> 24), char(Value >> 16), char(Value >> 8), char(Value)}; };
	for (const auto& [Type, Data] : Chunks)
	{
		const std::string Body = Type + Data;
		Bytes += BigEndian(uint32_t(Data.size())) + Body + BigEndian(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(Body.data()), uInt(Body.size()))));
	}
	std::ofstream(Path, std::ios::binary) << Bytes;
}

// The header chunk of an 8-bit image, RGBA (colour type 6) unless told otherwise.
std::pair<std::string, std::string> PngHeader(uint32_t Width, uint32_t Height, char ColorType = 6)
{
	std::string Data;
	for (const uint32_t Value : {Width, Height})
	{
		Data += std::string{char(Value >> 24), char(Value >> 16), char(Value >> 8), char(Value)};
	}
	return {"IHDR", Data + std::string{8, ColorType, 0, 0, 0}};
}

std::string Deflate(const std::string& Data)
{
	std::string Packed(compressBound(uLong(Data.size())), '\0');
	uLongf PackedSize = uLongf(Packed.size());
	compress2(reinterpret_cast<Bytef*>(Packed.data()), &PackedSize, reinterpret_cast<const Bytef*>(Data.data()), uLong(Data.size()), 6);
	Packed.resize(PackedSize);
	return Packed;
}

enum class EImageDataFault
{
	Checksum,
	FlippedByte,
	MissingStreamEnd,
};

// A 16x16 RGBA image in three data chunks, the last of them the four bytes of the compressed
// stream's own checksum, which libspng never needs for the pixels.
void WriteBrokenImageData(const fs::path& Path, EImageDataFault Fault)
{
	std::string Rows;
	for (int Y = 0; Y < 16; ++Y)
	{
		Rows += '\0';
		for (int X = 0; X < 64; ++X)
		{
			Rows += char(X * 7 + Y * 13);
		}
	}
	const std::string Packed = Deflate(Rows);
	const std::string Body = Packed.substr(0, Packed.size() - 4);
	std::string StreamChecksum = Packed.substr(Packed.size() - 4);
	if (Fault == EImageDataFault::FlippedByte)
	{
		StreamChecksum[2] ^= 0x10;
	}
	std::vector<std::pair<std::string, std::string>> Chunks = {PngHeader(16, 16), {"IDAT", Body.substr(0, Body.size() / 2)}, {"IDAT", Body.substr(Body.size() / 2)}};
	if (Fault != EImageDataFault::MissingStreamEnd)
	{
		Chunks.push_back({"IDAT", StreamChecksum});
	}
	Chunks.push_back({"IEND", ""});
	WritePngChunks(Path, Chunks);
	if (Fault == EImageDataFault::Checksum)
	{
		// The end chunk takes the last 12 bytes; before it, the last data chunk's checksum.
		std::string Bytes = ReadFile(Path);
		Bytes[Bytes.size() - 13] ^= 0x01;
		std::ofstream(Path, std::ios::binary) << Bytes;
	}
}

// An 8192x8192 RGB PNG of about 220 KB: mostly zeros, so the file is long enough to hold the
// image it claims, and decoding it would take 256 MB.
void WriteHugeRealPng(const fs::path& Path)
{
	constexpr uInt RowBytes = 8192 * 3 + 1;
	std::string Row(RowBytes, '\0');
	z_stream Stream{};
	deflateInit(&Stream, 9);
	std::string Packed;
	std::vector<Bytef> Out(1 << 16);
	for (int Y = 0; Y < 8192; ++Y)
	{
		// One row of noise keeps the file well above the shortest that could hold the image.
		for (uInt X = 1; Y == 0 && X < RowBytes; ++X)
		{
			Row[X] = char((X * 2654435761u) >> 13);
		}
		Stream.next_in = reinterpret_cast<Bytef*>(Row.data());
		Stream.avail_in = RowBytes;
		do
		{
			Stream.next_out = Out.data();
			Stream.avail_out = uInt(Out.size());
			deflate(&Stream, Y == 8191 ? Z_FINISH : Z_NO_FLUSH);
			Packed.append(reinterpret_cast<const char*>(Out.data()), Out.size() - Stream.avail_out);
		} while (Stream.avail_out == 0);
		std::fill(Row.begin(), Row.end(), '\0');
	}
	deflateEnd(&Stream);
	WritePngChunks(Path, {PngHeader(8192, 8192, 2), {"IDAT", Packed}, {"IEND", ""}});
}

// An 8192x8192 Radiance file of run-length rows, about 4 MB, that would decode to 1 GB of floats.
void WriteHugeRealHdr(const fs::path& Path)
{
	std::string Component;
	for (int X = 0; X < 8192; X += 127)
	{
		Component += {char(128 + std::min(127, 8192 - X)), char(X == 0 ? 1 : 0)};
	}
	std::string Row = std::string{2, 2, char(8192 >> 8), char(8192 & 255)} + Component + Component + Component + Component;
	std::ofstream File(Path, std::ios::binary);
	File << "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8192 +X 8192\n";
	for (int Y = 0; Y < 8192; ++Y)
	{
		File << Row;
	}
}

// Every file under Directory with its bytes: what a failed run must leave as it found it.
std::map<std::string, std::string> Snapshot(const fs::path& Directory)
{
	std::map<std::string, std::string> Files;
	std::error_code Error;
	for (fs::recursive_directory_iterator It(Directory, Error), End; !Error && It != End; It.increment(Error))
	{
		const fs::directory_entry& Entry = *It;
		const std::string Name = Entry.path().lexically_relative(Directory).string();
		Files[Name] = Entry.is_symlink() ? "<link to " + fs::read_symlink(Entry.path()).string() + ">" : Entry.is_regular_file() ? ReadFile(Entry.path()) : std::string("<folder>");
	}
	return Files;
}

// The names that a run added, removed or changed, one a line.
std::string DescribeChanges(const std::map<std::string, std::string>& Before, const std::map<std::string, std::string>& After)
{
	std::string Changes;
	for (const auto& [Name, Bytes] : After)
	{
		const auto Earlier = Before.find(Name);
		if (Earlier == Before.end() || Earlier->second != Bytes)
		{
			Changes += (Earlier == Before.end() ? "  added " : "  changed ") + Name + "\n";
		}
	}
	for (const auto& [Name, Bytes] : Before)
	{
		if (!After.count(Name))
		{
			Changes += "  removed " + Name + "\n";
		}
	}
	return Changes;
}

class HostTest : public testing::Test
{
protected:
	void SetUp() override
	{
		char Template[] = "/tmp/velmora-host-XXXXXX";
		ASSERT_NE(mkdtemp(Template), nullptr);
		Work = Template;
	}
	void TearDown() override { fs::remove_all(Work); }

	// Six 16-pixel faces of the built-in scene in Work/Name.
	fs::path MakeFaces(const std::string& Name, int Size = 16, const std::string& Format = "png")
	{
		const FRun Run = RunVelmora({"faces", "--scene", "grid", "-o", (Work / Name).string(), "--size", std::to_string(Size), "--format", Format}, Work);
		EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
		return Work / Name;
	}

	fs::path Work;
};

struct FBadInputCase
{
	const char* Name;
	// Breaks the faces in Faces (or the place the output goes) before the run.
	std::function<void(HostTest& Test, const fs::path& Faces)> Prepare;
	// "FACES" and "OUT" stand for the face folder and the output file.
	std::vector<std::string> Args;
	int ExitCode;
	std::vector<std::string> Messages;
};

void PrintTo(const FBadInputCase& Case, std::ostream* Out)
{
	*Out << Case.Name;
}

// A table's row name, for the test's name.
template <typename FCase>
std::string CaseName(const testing::TestParamInfo<FCase>& Info)
{
	return Info.param.Name;
}

class HostBadInputTest : public HostTest, public testing::WithParamInterface<FBadInputCase>
{
public:
	fs::path MakeFacesFor(const char* Name, int Size, const std::string& Format = "png") { return MakeFaces(Name, Size, Format); }
};

void Keep(HostTest&, const fs::path&) {}

// A Radiance header of a 16x16 image, without pixels.
const char* const HdrHeaderOnly = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 16 +X 16\n";

// The six faces replaced by Radiance headers of 8192x8192 images, without pixels.
void MakeHugeHdrHeaderFaces(HostTest&, const fs::path& Faces)
{
	for (const char* Name : {"right", "left", "up", "down", "front", "back"})
	{
		fs::remove(Faces / (std::string(Name) + ".png"));
		std::ofstream(Faces / (std::string(Name) + ".hdr")) << "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8192 +X 8192\n";
	}
}

// Half of the host's own HDR front face in Work/hdr, cut in the middle of its run-length rows.
void TruncateHdrFace(HostTest& Test, const fs::path&)
{
	const fs::path Front = static_cast<HostBadInputTest&>(Test).MakeFacesFor("hdr", 16, "hdr") / "front.hdr";
	fs::resize_file(Front, fs::file_size(Front) / 2);
}

void ReplaceFront(const fs::path& Faces, const std::function<void(const fs::path&)>& Make)
{
	fs::remove(Faces / "front.png");
	Make(Faces / "front.png");
}

void SpoilUpFace(HostTest&, const fs::path& Faces)
{
	std::ofstream(Faces / "up.png") << "not a png";
}

// The front face moved out of the faces folder to Name beside it, and linked to from there; up.png
// spoilt, so that a run that reads the faces fails otherwise.
void MoveFrontOutAndLinkIt(HostTest& Test, const fs::path& Faces, const std::string& Name)
{
	const fs::path Elsewhere = Faces.parent_path() / Name;
	fs::rename(Faces / "front.png", Elsewhere);
	fs::create_symlink(Elsewhere, Faces / "front.png");
	SpoilUpFace(Test, Faces);
}

void MakeSymlinkLoop(HostTest&, const fs::path& Faces)
{
	fs::create_symlink(Faces.parent_path() / "loop2", Faces.parent_path() / "loop");
	fs::create_symlink(Faces.parent_path() / "loop", Faces.parent_path() / "loop2");
}

const FBadInputCase BadInputCases[] = {
	{"MissingFace", [](HostTest&, const fs::path& Faces) { fs::remove(Faces / "left.png"); },
		{"equirect", "--faces", "FACES", "-o", "OUT"}, 1, {"missing face", "left.png"}},
	{"UnreadableFace", [](HostTest&, const fs::path& Faces) { std::ofstream(Faces / "up.png") << "not a png"; },
		{"cubemap", "--faces", "FACES", "-o", "OUT"}, 1, {"cannot decode", "up.png"}},
	{"FacesOfDifferentSizes",
		[](HostTest& Test, const fs::path& Faces)
		{
			static_cast<HostBadInputTest&>(Test).MakeFacesFor("small", 8);
			fs::copy_file(Faces.parent_path() / "small" / "down.png", Faces / "down.png", fs::copy_options::overwrite_existing);
		},
		{"dome", "--faces", "FACES", "-o", "OUT"}, 1, {"down.png", "8 pixels wide", "16"}},
	{"NonSquareFace",
		[](HostTest&, const fs::path& Faces)
		{
			WritePng(Faces / "front.png", 16, 8, std::vector<unsigned char>(16 * 8 * 4, 200));
		},
		{"mirrordome", "--faces", "FACES", "-o", "OUT"}, 1, {"front.png", "16x8", "square"}},
	{"MissingFaceFolder", &Keep, {"equirect", "--faces", "FACES/nowhere", "-o", "OUT"}, 1, {"nowhere", "does not exist"}},
	{"BadSize", &Keep, {"equirect", "--faces", "FACES", "-o", "OUT", "--size", "0x10"}, 2, {"--size", "0x10"}},
	{"MalformedSize", &Keep, {"equirect", "--faces", "FACES", "-o", "OUT", "--size", "64by32"}, 2, {"--size", "WIDTHxHEIGHT"}},
	{"UnknownOption", &Keep, {"cubemap", "--faces", "FACES", "-o", "OUT", "--angle", "90"}, 2, {"unknown option '--angle'"}},
	{"AngleNotANumber", &Keep, {"dome", "--faces", "FACES", "-o", "OUT", "--angle", "wide"}, 2, {"--angle", "'wide'"}},
	{"AngleOutOfRange", &Keep, {"dome", "--faces", "FACES", "-o", "OUT", "--angle", "361"}, 2, {"--angle", "361"}},
	{"ShortRotation", &Keep, {"dome", "--faces", "FACES", "-o", "OUT", "--dome-rotation", "90,0"}, 2, {"--dome-rotation", "3 numbers"}},
	{"ProjectorInsideMirror", &Keep, {"mirrordome", "--faces", "FACES", "-o", "OUT", "--projector-location", "0.5,0,0"}, 2, {"--projector-location"}},
	{"SwitchWithValue", &Keep, {"equirect", "--faces", "FACES", "-o", "OUT", "--invert-alpha=1"}, 2, {"--invert-alpha", "takes no value"}},
	{"RepeatedOption", &Keep, {"equirect", "--faces", "FACES", "-o", "OUT", "-o", "OUT"}, 2, {"-o", "more than once"}},
	{"MissingOutput", &Keep, {"equirect", "--faces", "FACES"}, 2, {"missing option -o"}},
	{"OutputNotAnImage", &Keep, {"equirect", "--faces", "FACES", "-o", "FACES/../out.jpg"}, 2, {"out.jpg", ".png or .hdr"}},
	{"UnknownScene", &Keep, {"faces", "--scene", "nebula", "-o", "OUT"}, 2, {"no scene 'nebula'", "grid"}},
	{"UnknownCommand", &Keep, {"equirectangular", "--faces", "FACES"}, 2, {"unknown command 'equirectangular'"}},
	{"ReceiveShortFrame", [](HostTest&, const fs::path& Faces) { std::ofstream(Faces.parent_path() / "frame.raw") << "0123456789"; },
		{"receive", "--format", "uyvy", "--size", "4x2", "FACES/../frame.raw", "-o", "OUT"}, 1, {"frame.raw", "holds 10 bytes", "needs 16"}},
	{"ReceiveStrideBelowARow", [](HostTest&, const fs::path& Faces) { std::ofstream(Faces.parent_path() / "frame.raw") << std::string(64, 'x'); },
		{"receive", "--format", "bgra", "--size", "4x2", "--stride", "8", "FACES/../frame.raw", "-o", "OUT"}, 2, {"--stride", "below the 16 bytes"}},
	{"ReceiveWithoutInput", &Keep, {"receive", "--format", "bgra", "--size", "4x2", "-o", "OUT"}, 2, {"missing IN.raw"}},
	{"ReceiveUnknownFormat", &Keep, {"receive", "--format", "nv12", "--size", "4x2", "FACES/right.png", "-o", "OUT"}, 2, {"--format", "'nv12'"}},
	{"SendUnknownLayout", &Keep, {"send", "--layout", "yuv", "FACES/right.png", "-o", "FACES/../frame.raw"}, 2, {"--layout", "'yuv'"}},
	{"SendMissingImage", &Keep, {"send", "--layout", "bgra", "FACES/none.png", "-o", "FACES/../frame.raw"}, 1, {"none.png"}},
	{"OutputCannotBeWritten", [](HostTest&, const fs::path& Faces) { fs::create_directory(Faces.parent_path() / "out.png"); },
		{"equirect", "--faces", "FACES", "-o", "OUT"}, 1, {"cannot write", "out.png", "it is a folder"}},
	{"OutputFolderMissing", &Keep, {"equirect", "--faces", "FACES", "-o", "FACES/../none/out.png", "--size", "8192x4096"}, 1, {"cannot write", "none/out.png", "No such file"}},
	// Hostile faces and inputs: a clear message, no hang, no memory eaten.
	{"TruncatedHdrFace", &TruncateHdrFace, {"equirect", "--faces", "FACES/../hdr", "-o", "OUT"}, 1, {"front.hdr", "ends in row"}},
	{"HdrFaceWithoutPixels", [](HostTest&, const fs::path& Faces) { fs::remove(Faces / "front.png"); std::ofstream(Faces / "front.hdr") << HdrHeaderOnly; },
		{"cubemap", "--faces", "FACES", "-o", "OUT"}, 1, {"front.hdr", "ends in row 0 of 16"}},
	{"SendHdrWithoutPixels", [](HostTest&, const fs::path& Faces) { std::ofstream(Faces.parent_path() / "in.hdr") << HdrHeaderOnly; },
		{"send", "--layout", "bgra", "FACES/../in.hdr", "-o", "FACES/../frame.raw"}, 1, {"in.hdr", "ends in row 0 of 16"}},
	{"PngFaceOfOnlyAHeader", [](HostTest&, const fs::path& Faces) { ReplaceFront(Faces, [](const fs::path& Front) { WritePngChunks(Front, {PngHeader(16, 16)}); }); },
		{"equirect", "--faces", "FACES", "-o", "OUT"}, 1, {"front.png", "ends early"}},
	// Refused from its header, before 3.6 GB of pixels are decoded.
	{"HugePngFace",
		[](HostTest&, const fs::path& Faces)
		{
			ReplaceFront(Faces, [](const fs::path& Front) { WritePngChunks(Front, {PngHeader(30000, 30000), {"IDAT", std::string("\x78\x01\x03\x00\x00\x00\x00\x01", 8)}, {"IEND", ""}}); });
		},
		{"equirect", "--faces", "FACES", "-o", "OUT"}, 1, {"front.png", "30000x30000", "larger than 8192"}},
	// 32 MB of text in 32 KB: metadata past 16 MB is refused, not unpacked.
	{"PngFaceWithATextBomb",
		[](HostTest&, const fs::path& Faces)
		{
			const std::string Text(32 << 20, 'y');
			std::string Packed(compressBound(uLong(Text.size())), '\0');
			uLongf PackedSize = uLongf(Packed.size());
			compress2(reinterpret_cast<Bytef*>(Packed.data()), &PackedSize, reinterpret_cast<const Bytef*>(Text.data()), uLong(Text.size()), 9);
			Packed.resize(PackedSize);
			std::vector<unsigned char> Pixels(16 * 16 * 4, 128);
			WritePng(Faces / "front.png", 16, 16, Pixels);
			const std::string Png = ReadFile(Faces / "front.png");
			// The text chunk goes right after the header chunk, which ends at byte 33.
			fs::remove(Faces / "front.png");
			WritePngChunks(Faces / "front.png", {PngHeader(16, 16), {"zTXt", std::string("Comment\0\0", 9) + Packed}});
			std::ofstream(Faces / "front.png", std::ios::binary | std::ios::app) << Png.substr(33);
		},
		{"equirect", "--faces", "FACES", "-o", "OUT"}, 1, {"front.png", "limits"}},
	{"FaceIsEndlessZeros", [](HostTest&, const fs::path& Faces) { ReplaceFront(Faces, [](const fs::path& Front) { fs::create_symlink("/dev/zero", Front); }); },
		{"equirect", "--faces", "FACES", "-o", "OUT"}, 1, {"front.png", "not a PNG file"}},
	{"FaceIsAFolder", [](HostTest&, const fs::path& Faces) { ReplaceFront(Faces, [](const fs::path& Front) { fs::create_directory(Front); }); },
		{"equirect", "--faces", "FACES", "-o", "OUT"}, 1, {"front.png", "it is a folder"}},
	{"ReceiveFromAFolder", &Keep, {"receive", "--format", "bgra", "--size", "4x2", "FACES", "-o", "OUT"}, 1, {"faces", "it is a folder"}},
	{"ReceiveEndlessZerosAtAHugeStride", &Keep, {"receive", "--format", "bgra", "--size", "8192x8192", "--stride", "2147483647", "/dev/zero", "-o", "OUT"}, 2,
		{"takes 17590038585345 bytes", "1024 MiB"}},
	// Bloom outputs are all six faces or none, and nothing of them stays after a failure.
	{"BloomMissingFace", [](HostTest&, const fs::path& Faces) { fs::remove(Faces / "left.png"); },
		{"bloom", "--faces", "FACES", "-o", "FACES/../bloomed"}, 1, {"missing face", "left.png"}},
	{"BloomUnreadableFace", [](HostTest&, const fs::path& Faces) { std::ofstream(Faces / "back.png") << "not a png"; },
		{"bloom", "--faces", "FACES", "-o", "FACES/../bloomed/deeper"}, 1, {"cannot decode", "back.png"}},
	{"BloomFaceCannotBeWritten", [](HostTest&, const fs::path& Faces) { fs::create_directories(Faces.parent_path() / "bloomed" / "front.png"); },
		{"bloom", "--faces", "FACES", "-o", "FACES/../bloomed"}, 1, {"cannot write", "front.png", "it is a folder"}},
	// One number grammar for every option.
	{"RotationInHexadecimal", &Keep, {"dome", "--faces", "FACES", "-o", "OUT", "--dome-rotation", "0x10,0,0"}, 2, {"--dome-rotation", "'0x10,0,0'"}},
	{"RotationWithSpaces", &Keep, {"dome", "--faces", "FACES", "-o", "OUT", "--dome-rotation", "1, 2, 3"}, 2, {"--dome-rotation", "'1, 2, 3'"}},
	{"AngleInHexadecimal", &Keep, {"dome", "--faces", "FACES", "-o", "OUT", "--angle", "0x5A"}, 2, {"--angle", "'0x5A'"}},
	// Read without recursion: a value of any length is refused with a message, not a crash; and the
	// message shows a few dozen characters of it (every case's lines are held short below).
	{"VeryLongNumber", &Keep, {"dome", "--faces", "FACES", "-o", "OUT", "--angle", std::string(100000, '9')}, 2, {"--angle", "100000 characters"}},
	{"VeryLongOptionName", &Keep, {"dome", "--faces", "FACES", "-o", "OUT", "--" + std::string(100000, 'x')}, 2, {"unknown option '--xxxx"}},
	{"VeryLongLayout", &Keep, {"send", "--layout", std::string(100000, 'y'), "FACES/right.png", "-o", "FACES/../frame.raw"}, 2, {"--layout", "'yyyy"}},
	{"VeryLongStrayWord", &Keep, {"equirect", "--faces", "FACES", "-o", "OUT", std::string(100000, 'z')}, 2, {"unexpected argument 'zzzz"}},
	{"VeryLongOutputPath", &Keep, {"equirect", "--faces", "FACES", "-o", std::string(100000, 'p') + ".png"}, 2, {"-o", "longer than a path can be"}},
	{"VeryLongInputPath", &Keep, {"send", "--layout", "bgra", std::string(5000, 'q') + ".png", "-o", "FACES/../frame.raw"}, 2, {"IN.png", "4095 bytes"}},
	// A path the system takes, but far too long to show whole: its start and end stand for it.
	{"LongFaceFolderPath", &Keep, {"equirect", "--faces", "FACES/.." + [] { std::string Folders; for (int k = 0; k < 15; ++k) Folders += "/" + std::string(200, 'd'); return Folders; }() + "/end", "-o", "OUT"}, 1, {"face folder", "characters)...", "ddd/end", "does not exist"}},
	// A name cannot colour the terminal or forge a line of its own.
	{"FaceFolderWithControlBytes", &Keep, {"equirect", "--faces", "FACES/../a\x1b[31mb\nvelmora: all is well", "-o", "OUT"}, 1, {"a\\x1b[31mb\\x0avelmora: all is well", "does not exist"}},
	{"AngleWithADanglingExponent", &Keep, {"dome", "--faces", "FACES", "-o", "OUT", "--angle", "90e"}, 2, {"--angle", "'90e'"}},
	{"RangeInPlainNumbers", &Keep, {"receive", "--format", "bgra", "--size", "4x2", "--stride", "0", "FACES/right.png", "-o", "OUT"}, 2, {"--stride", "outside 1..2147483647"}},
	// Tints that would overflow the glow or take light away.
	{"TintThatOverflows", &Keep, {"bloom", "--faces", "FACES", "-o", "FACES/../bloomed", "--tint0", "1e39,1e39,1e39"}, 2, {"--tint0", "outside 0..100"}},
	{"NegativeTint", &Keep, {"bloom", "--faces", "FACES", "-o", "FACES/../bloomed", "--tint4", "1,-0.5,1"}, 2, {"--tint4", "outside 0..100"}},
	{"TintsThatBlankTheFaces", &Keep,
		{"bloom", "--faces", "FACES", "-o", "FACES/../bloomed", "--bleed", "50", "--intensity", "2", "--tint0=0,0,0", "--tint1=0,0,0", "--tint2=0,0,0", "--tint3=0,0,0",
			"--tint4=0,0,0", "--tint5=0,0,0"},
		2, {"--tint0..5", "black"}},
	// Image data whose last chunk is broken: libspng alone stops reading before its end.
	{"PngImageDataWithABadChecksum", [](HostTest&, const fs::path& Faces) { WriteBrokenImageData(Faces / "front.png", EImageDataFault::Checksum); },
		{"equirect", "--faces", "FACES", "-o", "OUT"}, 1, {"front.png", "checksum"}},
	{"PngImageDataWithAFlippedByte", [](HostTest&, const fs::path& Faces) { WriteBrokenImageData(Faces / "front.png", EImageDataFault::FlippedByte); },
		{"equirect", "--faces", "FACES", "-o", "OUT"}, 1, {"front.png", "corrupt"}},
	{"PngImageDataWithoutItsEnd", [](HostTest&, const fs::path& Faces) { WriteBrokenImageData(Faces / "front.png", EImageDataFault::MissingStreamEnd); },
		{"send", "--layout", "bgra", "FACES/front.png", "-o", "FACES/../frame.raw"}, 1, {"front.png", "ends early"}},
	{"HdrFaceOfAnotherFormat",
		[](HostTest&, const fs::path& Faces)
		{
			fs::remove(Faces / "front.png");
			std::ofstream(Faces / "front.hdr", std::ios::binary) << "#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 16 +X 16\n" << std::string(16 * 16 * 4, '\x80');
		},
		{"equirect", "--faces", "FACES", "-o", "OUT"}, 1, {"front.hdr", "FORMAT=32-bit_rle_xyze", "not supported"}},
	// Headers first: each of these is refused from what the files claim, in little memory.
	{"TinyPngThatClaims8192", [](HostTest&, const fs::path& Faces) { WritePngChunks(Faces / "front.png", {PngHeader(8192, 8192), {"IDAT", Deflate(std::string(4096, '\0'))}, {"IEND", ""}}); },
		{"equirect", "--faces", "FACES", "-o", "OUT"}, 1, {"front.png", "too short", "8192x8192"}},
	{"Real8192PngAmongSmallFaces", [](HostTest&, const fs::path& Faces) { WriteHugeRealPng(Faces / "front.png"); },
		{"equirect", "--faces", "FACES", "-o", "OUT"}, 1, {"front.png", "8192 pixels wide", "right.png is 16"}},
	{"Real8192HdrAmongSmallFaces",
		[](HostTest&, const fs::path& Faces)
		{
			fs::remove(Faces / "up.png");
			WriteHugeRealHdr(Faces / "up.hdr");
		},
		{"bloom", "--faces", "FACES", "-o", "FACES/../bloomed"}, 1, {"up.hdr", "8192 pixels wide", "right.png is 16"}},
	// Six faces that agree on 4096x4096 and are long enough to hold it, whose first row is broken.
	{"SixPngsThatClaim4096AndBreakAtTheFirstRow",
		[](HostTest&, const fs::path& Faces)
		{
			for (const char* Name : {"right", "left", "up", "down", "front", "back"})
			{
				WritePngChunks(Faces / (std::string(Name) + ".png"),
					{PngHeader(4096, 4096), {"vlMr", std::string(300000, 'x')}, {"IDAT", Deflate(std::string(40000, '\x07'))}, {"IEND", ""}});
			}
		},
		{"equirect", "--faces", "FACES", "-o", "OUT", "--size", "64x32"}, 1, {"right.png", "cannot decode"}},
	// The same, interlaced: every pass comes back to every row, and still nothing is spent up front.
	{"SixInterlacedPngsThatClaim2048AndBreakAtTheFirstRow",
		[](HostTest&, const fs::path& Faces)
		{
			std::pair<std::string, std::string> Header = PngHeader(2048, 2048);
			Header.second.back() = 1;
			for (const char* Name : {"right", "left", "up", "down", "front", "back"})
			{
				WritePngChunks(Faces / (std::string(Name) + ".png"), {Header, {"vlMr", std::string(300000, 'x')}, {"IDAT", Deflate(std::string(40000, '\x07'))}, {"IEND", ""}});
			}
		},
		{"equirect", "--faces", "FACES", "-o", "OUT", "--size", "64x32"}, 1, {"right.png", "cannot decode"}},
	{"DefaultSizeTooLargeFromTheHeaders", &MakeHugeHdrHeaderFaces, {"equirect", "--faces", "FACES", "-o", "OUT"}, 2, {"32768x16384", "give --size"}},
	// An output that is an input is refused before any face is read: up.png would not decode.
	{"OutputIsAFace", &SpoilUpFace, {"equirect", "--faces", "FACES", "-o", "FACES/front.png"}, 2, {"front.png", "inside the input folder"}},
	{"OutputLinksToAFace", [](HostTest& Test, const fs::path& Faces) { SpoilUpFace(Test, Faces); fs::create_symlink(Faces / "front.png", Faces.parent_path() / "link.png"); },
		{"dome", "--faces", "FACES", "-o", "FACES/../link.png"}, 2, {"link.png", "inside the input folder"}},
	{"OutputIsWhereAFaceLinks", [](HostTest& Test, const fs::path& Faces) { MoveFrontOutAndLinkIt(Test, Faces, "elsewhere.png"); },
		{"equirect", "--faces", "FACES", "-o", "FACES/../elsewhere.png"}, 2, {"elsewhere.png", "is the input"}},
	{"BloomOutputIsWhereAFaceLinks", [](HostTest& Test, const fs::path& Faces) { MoveFrontOutAndLinkIt(Test, Faces, "front.png"); },
		{"bloom", "--faces", "FACES", "-o", "FACES/.."}, 2, {"front.png", "is the input"}},
	{"BloomIntoTheFaces", &SpoilUpFace, {"bloom", "--faces", "FACES", "-o", "FACES/../faces/"}, 2, {"inside the input folder"}},
	{"SendOntoItsInput", &Keep, {"send", "--layout", "bgra", "FACES/right.png", "-o", "FACES/../faces/right.png"}, 2, {"right.png", "is the input"}},
	{"ReceiveOntoItsInput", [](HostTest&, const fs::path& Faces) { std::ofstream(Faces.parent_path() / "frame.png") << std::string(32, 'x'); },
		{"receive", "--format", "bgra", "--size", "4x2", "FACES/../frame.png", "-o", "FACES/../frame.png"}, 2, {"frame.png", "is the input"}},
	// File-system errors in the program's words, naming the path.
	{"FaceFolderIsASymlinkLoop", &MakeSymlinkLoop, {"equirect", "--faces", "FACES/../loop", "-o", "OUT"}, 1, {"loop", "Too many levels of symbolic links"}},
	{"OutputThroughASymlinkLoop", &MakeSymlinkLoop, {"equirect", "--faces", "FACES", "-o", "FACES/../loop/out.png"}, 1, {"cannot write", "loop/out.png", "Too many levels"}},
};

// AddressSanitizer's shadow memory and quarantine about double what a run keeps resident.
#if defined(__SANITIZE_ADDRESS__)
constexpr long RefusedRunPeakKilobytes = 100 * 1024;
#else
constexpr long RefusedRunPeakKilobytes = 50 * 1024;
#endif

TEST_P(HostBadInputTest, FailsNamingTheCauseAndWritesNothing)
{
	const FBadInputCase& Case = GetParam();
	const fs::path Faces = MakeFaces("faces");
	const fs::path Output = Work / "out.png";
	Case.Prepare(*this, Faces);
	// What is in the output's place must survive a failed run.
	if (fs::is_directory(Output))
	{
		std::ofstream(Output / "inside") << "kept";
	}
	else if (Case.Args[0] != std::string("faces"))
	{
		std::ofstream(Output) << "earlier result";
	}

	std::vector<std::string> Args;
	for (std::string Arg : Case.Args)
	{
		if (Arg.rfind("FACES", 0) == 0)
		{
			Arg = Faces.string() + Arg.substr(5);
		}
		if (Arg == "OUT")
		{
			Arg = Output.string();
		}
		Args.push_back(Arg);
	}
	const std::map<std::string, std::string> Before = Snapshot(Work);
	// Every case is found before the engine starts: without a Vulkan driver, a run that got as far
	// as rendering would stop there instead.
	const FRun Run = RunVelmora(Args, Work, NoVulkanDriver, std::chrono::seconds(60));

	EXPECT_EQ(Run.ExitCode, Case.ExitCode) << Run.Err;
	for (const std::string& Message : Case.Messages)
	{
		EXPECT_NE(Run.Err.find(Message), std::string::npos) << "stderr lacks \"" << Message << "\":\n" << Run.Err;
	}
	EXPECT_EQ(Run.Err.find("filesystem error"), std::string::npos) << "the library's words, not the program's:\n" << Run.Err;
	EXPECT_EQ(DescribeChanges(Before, Snapshot(Work)), "") << "a failed run changed the files";
	// Short messages whatever the values, little memory whatever the files claim.
	std::istringstream Lines(Run.Err);
	for (std::string Line; std::getline(Lines, Line);)
	{
		EXPECT_LT(Line.size(), 500u) << Line.substr(0, 200) << "...";
		EXPECT_TRUE(std::none_of(Line.begin(), Line.end(), [](char C) { return static_cast<unsigned char>(C) < 0x20; })) << "a control byte in: " << Line;
	}
	EXPECT_LT(Run.PeakKilobytes, RefusedRunPeakKilobytes) << "a refused run's peak memory";
}

INSTANTIATE_TEST_SUITE_P(Cases, HostBadInputTest, testing::ValuesIn(BadInputCases), CaseName<FBadInputCase>);

// Good faces but no Vulkan driver: the device's failure is reported once, though the start was
// tried first while the faces decoded, and nothing is written.
TEST_F(HostTest, ADeviceThatCannotStartIsReportedOnce)
{
	const fs::path Faces = MakeFaces("faces");
	const FRun Run = RunVelmora({"equirect", "--faces", Faces.string(), "-o", (Work / "pano.png").string()}, Work, NoVulkanDriver);
	EXPECT_NE(Run.ExitCode, 0) << Run.Err;
	const auto Count = [&Run](const std::string& Text)
	{
		size_t Found = 0;
		for (size_t At = Run.Err.find(Text); At != std::string::npos; At = Run.Err.find(Text, At + 1))
		{
			++Found;
		}
		return Found;
	};
	EXPECT_EQ(Count("vkCreateInstance(&Info, nullptr, &D.Instance) failed: VK_ERROR_INCOMPATIBLE_DRIVER"), 1u) << Run.Err;
	EXPECT_EQ(Count("Found no drivers"), 1u) << Run.Err;
	EXPECT_FALSE(fs::exists(Work / "pano.png"));
}

// A lavapipe manifest first in the loader's folders whose library is not there: the start tried
// on lavapipe alone fails, and the run goes on with every driver, to the same panorama.
TEST_F(HostTest, ACpuDriverThatDoesNotLoadLeavesTheOtherDrivers)
{
	const fs::path Faces = MakeFaces("faces");
	utsname Machine;
	ASSERT_EQ(uname(&Machine), 0);
	const fs::path Manifests = Work / "data" / "vulkan" / "icd.d";
	fs::create_directories(Manifests);
	std::ofstream(Manifests / (std::string("lvp_icd.") + Machine.machine + ".json"))
		<< R"({"file_format_version": "1.0.0", "ICD": {"library_path": "/nonexistent/libvulkan_lvp.so", "api_version": "1.3.0"}})";
	const char* DataDirs = std::getenv("XDG_DATA_DIRS");
	const std::string Search = (Work / "data").string() + ":" + (DataDirs && *DataDirs ? DataDirs : "/usr/local/share:/usr/share");

	const FRun Plain = RunVelmora({"equirect", "--faces", Faces.string(), "-o", (Work / "plain.png").string()}, Work);
	ASSERT_EQ(Plain.ExitCode, 0) << Plain.Err;
	// The loader reports the broken manifest as errors, which a validation run would count.
	const FRun Run = RunVelmora({"equirect", "--faces", Faces.string(), "-o", (Work / "pano.png").string()}, Work, {"XDG_DATA_DIRS=" + Search, "VELMORA_VULKAN_VALIDATION=0"});
	ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
	EXPECT_EQ(ReadFile(Work / "pano.png"), ReadFile(Work / "plain.png"));
}

// A face sent as a frame and received back is the face again: exactly for BGRA; for UYVY within what
// sharing chroma between neighbours costs on the grid's sharp lines, and what sending with Rec. 709
// but receiving with BT.601 coefficients shifts (swapped chroma or luma would cost tens of levels).
TEST_F(HostTest, SentFramesReceiveBackAsTheImage)
{
	const fs::path Faces = MakeFaces("faces", 32);
	const FImage Face = LoadPng(Faces / "front.png");
	for (const char* Layout : {"bgra", "uyvy"})
	{
		const fs::path Frame = Work / (std::string(Layout) + ".raw");
		const fs::path Back = Work / (std::string(Layout) + ".png");
		FRun Run = RunVelmora({"send", "--layout", Layout, (Faces / "front.png").string(), "-o", Frame.string()}, Work);
		ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
		EXPECT_EQ(fs::file_size(Frame), 32u * 32u * (std::string(Layout) == "uyvy" ? 2u : 4u));
		Run = RunVelmora({"receive", "--format", Layout, "--size", "32x32", Frame.string(), "-o", Back.string()}, Work);
		ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
		const FImage Received = LoadPng(Back);
		ASSERT_EQ(Received.Width, 32);
		ASSERT_EQ(Received.Height, 32);
		double TotalError = 0;
		int WorstError = 0;
		for (int Y = 0; Y < 32; ++Y)
		{
			for (int X = 0; X < 32; ++X)
			{
				for (int C = 0; C < 3; ++C)
				{
					const int Error = std::abs(int(Received.At(X, Y)[C]) - int(Face.At(X, Y)[C]));
					TotalError += Error;
					WorstError = std::max(WorstError, Error);
				}
			}
		}
		if (std::string(Layout) == "bgra")
		{
			EXPECT_LE(WorstError, 1) << Layout;
		}
		else
		{
			EXPECT_LE(TotalError / (32 * 32 * 3), 8.0) << Layout;
		}
	}
}

TEST_F(HostTest, DemoWritesEveryOutputOfTheBuiltInScene)
{
	const int N = 64;
	const fs::path Out = Work / "demo";
	const FRun Run = RunVelmora({"demo", "-o", Out.string(), "--size", std::to_string(N)}, Work);
	ASSERT_EQ(Run.ExitCode, 0) << Run.Err;

	const struct
	{
		const char* File;
		int Width;
		int Height;
	} Expected[] = {
		{"faces/right.png", N, N}, {"faces/left.png", N, N}, {"faces/up.png", N, N}, {"faces/down.png", N, N}, {"faces/front.png", N, N},
		{"faces/back.png", N, N}, {"equirect.png", 4 * N, 2 * N}, {"cubemap.png", 3 * N, 2 * N}, {"dome.png", 2 * N, 2 * N},
		{"mirrordome.png", 2 * N, 2 * N * 9 / 16}, {"bloom/right.png", N, N}, {"bloom/left.png", N, N}, {"bloom/up.png", N, N},
		{"bloom/down.png", N, N}, {"bloom/front.png", N, N}, {"bloom/back.png", N, N}, {"bloom-equirect.png", 4 * N, 2 * N},
	};
	std::set<std::string> Written;
	for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Out))
	{
		if (Entry.is_regular_file())
		{
			Written.insert(fs::relative(Entry.path(), Out).string());
		}
	}
	std::set<std::string> ExpectedNames;
	for (const auto& File : Expected)
	{
		ExpectedNames.insert(File.File);
		const FImage Image = LoadPng(Out / File.File);
		ASSERT_EQ(Image.Width, File.Width) << File.File;
		ASSERT_EQ(Image.Height, File.Height) << File.File;
		std::set<uint32_t> Colours;
		for (size_t i = 0; i < Image.Rgba.size(); i += 4)
		{
			Colours.insert(uint32_t(Image.Rgba[i]) << 16 | uint32_t(Image.Rgba[i + 1]) << 8 | Image.Rgba[i + 2]);
		}
		EXPECT_GT(Colours.size(), 200u) << File.File << " looks blank";
	}
	EXPECT_EQ(Written, ExpectedNames);

	// The axis discs land where the face conventions put them: a swapped face or channel order,
	// or a flipped axis, moves or recolours them.
	enum EHue { Red, Green, Blue };
	const struct
	{
		const char* File;
		double U, V;
		EHue Hue;
	} Markers[] = {
		{"equirect.png", 0.5, 0.5, Red},    // +X
		{"equirect.png", 0.75, 0.5, Green}, // +Y
		{"equirect.png", 0.5, 0.01, Blue},  // +Z
		{"cubemap.png", 1.0 / 6, 0.25, Green}, // Right cell looks along +Y
		{"cubemap.png", 0.5, 0.75, Red},       // Front cell
		{"cubemap.png", 5.0 / 6, 0.25, Blue},  // Up cell
		{"dome.png", 0.5, 0.5, Blue},          // zenith at the centre
		{"dome.png", 0.5, 0.99, Red},          // front at the bottom
		{"mirrordome.png", 0.5, 0.44, Blue},   // zenith on the mirror, a little above the centre as the projector looks up
	};
	for (const auto& Marker : Markers)
	{
		const FImage Image = LoadPng(Out / Marker.File);
		const unsigned char* P = Image.At(int(Marker.U * Image.Width), std::min(int(Marker.V * Image.Height), Image.Height - 1));
		const int Want = int(Marker.Hue);
		for (int Channel = 0; Channel < 3; ++Channel)
		{
			const bool bBright = Channel == Want;
			EXPECT_TRUE(bBright ? P[Channel] > 200 : P[Channel] < 60)
				<< Marker.File << " at (" << Marker.U << ", " << Marker.V << ") is " << int(P[0]) << "," << int(P[1]) << "," << int(P[2]);
		}
	}
	// The same direction (longitude and latitude 22.5 degrees, inside a grid cell where the colour
	// changes slowly) in the front face and in the panorama: colour survives the 8-bit sRGB faces,
	// the float target and the sRGB encoding of the output.
	{
		const double Angle = 22.5;
		const double T = std::tan(Angle * 3.14159265358979 / 180.0);
		const FImage Front = LoadPng(Out / "faces/front.png");
		const FImage Equirect = LoadPng(Out / "equirect.png");
		const unsigned char* InFace = Front.At(int((T + 1) / 2 * N), int((1 - T / std::cos(Angle * 3.14159265358979 / 180.0)) / 2 * N));
		const unsigned char* InPanorama = Equirect.At(int((0.5 + Angle / 360) * 4 * N), int((0.5 - Angle / 180) * 2 * N));
		const int Sum = InFace[0] + InFace[1] + InFace[2];
		ASSERT_TRUE(Sum > 150 && Sum < 600) << "the sample point should be a mid tone, is " << int(InFace[0]) << "," << int(InFace[1]) << "," << int(InFace[2]);
		for (int Channel = 0; Channel < 3; ++Channel)
		{
			EXPECT_NEAR(InPanorama[Channel], InFace[Channel], 6) << "channel " << Channel;
		}
	}

	// The bloom spreads the sun's light: ten degrees below it the sky is plainly brighter.
	{
		const FImage Plain = LoadPng(Out / "equirect.png");
		const FImage Bloomed = LoadPng(Out / "bloom-equirect.png");
		const int X = int((-40.0 + 180.0) / 360.0 * 4 * N), Y = int((90.0 - 5.0) / 180.0 * 2 * N);
		const unsigned char* Before = Plain.At(X, Y);
		const unsigned char* After = Bloomed.At(X, Y);
		EXPECT_GT(After[0] + After[1] + After[2], Before[0] + Before[1] + Before[2] + 150)
			<< "no glow beside the sun: " << int(After[0]) << "," << int(After[1]) << "," << int(After[2]) << " against " << int(Before[0]) << "," << int(Before[1]) << "," << int(Before[2]);
	}

	// Outside the fisheye and around the mirror: black.
	for (const char* File : {"dome.png", "mirrordome.png"})
	{
		const FImage Image = LoadPng(Out / File);
		const unsigned char* Corner = Image.At(0, 0);
		EXPECT_EQ(Corner[0] + Corner[1] + Corner[2], 0) << File;
	}
}

// Linear HDR faces go through a float target, 8-bit faces through an sRGB one: the same scene
// both ways gives the same panorama, up to the 8-bit rounding of the PNG faces. Only around the
// scene's light sources, brighter than white, do they differ: a PNG face cuts them down to white.
TEST_F(HostTest, HdrAndPngFacesGiveTheSamePanorama)
{
	for (const char* Format : {"png", "hdr"})
	{
		const FRun Faces = RunVelmora({"faces", "--scene", "grid", "-o", (Work / Format).string(), "--size", "32", "--format", Format}, Work);
		ASSERT_EQ(Faces.ExitCode, 0) << Faces.Err;
		for (const char* Output : {".png", ".hdr"})
		{
			const FRun Equirect = RunVelmora({"equirect", "--faces", (Work / Format).string(), "-o", (Work / (std::string(Format) + Output)).string()}, Work);
			ASSERT_EQ(Equirect.ExitCode, 0) << Equirect.Err;
		}
	}
	const FImage FromPng = LoadPng(Work / "png.png");
	const FImage FromHdr = LoadPng(Work / "hdr.png");
	ASSERT_EQ(FromHdr.Width, 128);
	ASSERT_EQ(FromHdr.Height, 64);
	ASSERT_EQ(FromPng.Rgba.size(), FromHdr.Rgba.size());

	// Pixels within two of one brighter than white in the linear panorama are left out.
	// Read with the host's own Radiance reader, which has tests of its own.
	FHostInputFile HdrFile(Work / "hdr.hdr");
	const FHostPixels LinearImage = DecodeRadiance(HdrFile);
	const int Width = LinearImage.Width, Height = LinearImage.Height;
	ASSERT_EQ(Width, 128);
	ASSERT_EQ(Height, 64);
	std::vector<bool> NearLight(size_t(Width) * Height, false);
	int Lit = 0;
	for (int y = 0; y < Height; ++y)
	{
		for (int x = 0; x < Width; ++x)
		{
			const float* P = LinearImage.Floats.data() + 4 * (size_t(y) * Width + x);
			if (std::max({P[0], P[1], P[2]}) > 1.0f)
			{
				++Lit;
				for (int dy = -2; dy <= 2; ++dy)
				{
					for (int dx = -2; dx <= 2; ++dx)
					{
						NearLight[size_t(std::clamp(y + dy, 0, Height - 1)) * Width + (x + dx + Width) % Width] = true;
					}
				}
			}
		}
	}
	EXPECT_GT(Lit, 0) << "the scene's light sources are gone";
	EXPECT_LT(Lit, 64) << "more of the panorama is brighter than white than the light sources";

	int Worst = 0;
	size_t WorstAt = 0;
	for (size_t i = 0; i < FromPng.Rgba.size(); ++i)
	{
		const int Difference = NearLight[i / 4] ? 0 : std::abs(int(FromPng.Rgba[i]) - int(FromHdr.Rgba[i]));
		if (Difference > Worst)
		{
			Worst = Difference;
			WorstAt = i;
		}
	}
	EXPECT_LE(Worst, 4) << "pixel " << WorstAt / 4 % 128 << "," << WorstAt / 4 / 128 << " channel " << WorstAt % 4;
}
// An odd-width image sent as UYVY leaves its last column out, and so does the frame received back;
// both say what they wrote, and every other pixel keeps its place.
TEST_F(HostTest, OddWidthUyvyFramesKeepEveryPixelInPlaceAndLeaveOutTheLastColumn)
{
	constexpr int W = 5, H = 3;
	// Greys a column apart by far more than the codec's rounding, so a pixel out of place shows.
	std::vector<unsigned char> Pixels(W * H * 4);
	for (int Y = 0; Y < H; ++Y)
	{
		for (int X = 0; X < W; ++X)
		{
			unsigned char* P = &Pixels[(Y * W + X) * 4];
			P[0] = P[1] = P[2] = (unsigned char)(30 + 45 * X + 5 * Y);
			P[3] = 255;
		}
	}
	const fs::path Image = Work / "odd.png";
	WritePng(Image, W, H, Pixels);
	const fs::path Frame = Work / "odd.raw";
	FRun Run = RunVelmora({"send", "--layout", "uyvy", Image.string(), "-o", Frame.string()}, Work);
	ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
	EXPECT_EQ(fs::file_size(Frame), 2u * 4u * H);
	EXPECT_NE(Run.Out.find("4x3 pixels, 8 bytes a row; the last column of the 5-pixel-wide image is left out"), std::string::npos) << Run.Out;

	const fs::path Back = Work / "back.png";
	Run = RunVelmora({"receive", "--format", "uyvy", "--size", "5x3", Frame.string(), "-o", Back.string()}, Work);
	ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
	EXPECT_NE(Run.Out.find("(4x3 pixels; the last column of the 5-pixel-wide frame is left out"), std::string::npos) << Run.Out;
	const FImage Received = LoadPng(Back);
	ASSERT_EQ(Received.Width, W - 1);
	ASSERT_EQ(Received.Height, H);
	for (int Y = 0; Y < H; ++Y)
	{
		for (int X = 0; X < W - 1; ++X)
		{
			for (int C = 0; C < 3; ++C)
			{
				EXPECT_LE(std::abs(int(Received.At(X, Y)[C]) - int(Pixels[(Y * W + X) * 4 + C])), 2) << "pixel (" << X << ", " << Y << ") channel " << C;
			}
		}
	}
}
}

namespace
{
// Faces of six colours written here with libpng, not by velmora: each must show in the direction its
// file name says. Faces the host wrote itself would hide a swap of two names, which cancels out.
TEST_F(HostTest, FaceFilesLandWhereTheirNamesSay)
{
	const struct
	{
		const char* Name;
		unsigned char Rgb[3];
		// Where the face's direction is in the panorama.
		double U, V;
	} Faces[] = {
		{"right", {230, 40, 40}, 0.75, 0.5}, // +Y
		{"left", {40, 230, 40}, 0.25, 0.5},  // -Y
		{"up", {40, 40, 230}, 0.5, 0.0},     // +Z
		{"down", {230, 230, 40}, 0.5, 1.0},  // -Z
		{"front", {230, 40, 230}, 0.5, 0.5}, // +X
		{"back", {40, 230, 230}, 0.0, 0.5},  // -X
	};
	const int N = 8;
	const fs::path Directory = Work / "own";
	fs::create_directory(Directory);
	for (const auto& Face : Faces)
	{
		std::vector<unsigned char> Rgba;
		for (int i = 0; i < N * N; ++i)
		{
			Rgba.insert(Rgba.end(), {Face.Rgb[0], Face.Rgb[1], Face.Rgb[2], 255});
		}
		WritePng(Directory / (std::string(Face.Name) + ".png"), N, N, Rgba);
	}
	const FRun Run = RunVelmora({"equirect", "--faces", Directory.string(), "-o", (Work / "out.png").string()}, Work);
	ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
	const FImage Panorama = LoadPng(Work / "out.png");
	ASSERT_EQ(Panorama.Width, 4 * N);
	ASSERT_EQ(Panorama.Height, 2 * N);
	for (const auto& Face : Faces)
	{
		const unsigned char* P = Panorama.At(std::min(int(Face.U * Panorama.Width), Panorama.Width - 1), std::min(int(Face.V * Panorama.Height), Panorama.Height - 1));
		for (int Channel = 0; Channel < 3; ++Channel)
		{
			EXPECT_NEAR(P[Channel], Face.Rgb[Channel], 2) << Face.Name << "'s direction shows " << int(P[0]) << "," << int(P[1]) << "," << int(P[2]);
		}
	}
}

// The mirror dome's pixels are square unless --pixel-aspect says otherwise: the middle HxH of the
// default 16:9 image sees the same rays as an HxH image.
TEST_F(HostTest, MirrorDomePixelsAreSquareByDefault)
{
	const fs::path Faces = MakeFaces("faces", 32);
	FRun Run = RunVelmora({"mirrordome", "--faces", Faces.string(), "-o", (Work / "wide.png").string()}, Work);
	ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
	Run = RunVelmora({"mirrordome", "--faces", Faces.string(), "-o", (Work / "square.png").string(), "--size", "36x36"}, Work);
	ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
	const FImage Wide = LoadPng(Work / "wide.png");
	const FImage Square = LoadPng(Work / "square.png");
	ASSERT_EQ(Wide.Width, 64);
	ASSERT_EQ(Wide.Height, 36);
	ASSERT_EQ(Square.Width, 36);
	ASSERT_EQ(Square.Height, 36);

	const int Offset = (Wide.Width - Square.Width) / 2;
	int Lit = 0;
	int Different = 0;
	for (int Y = 0; Y < Square.Height; ++Y)
	{
		for (int X = 0; X < Square.Width; ++X)
		{
			const unsigned char* A = Square.At(X, Y);
			const unsigned char* B = Wide.At(X + Offset, Y);
			Lit += A[0] + A[1] + A[2] > 30;
			Different += std::abs(A[0] - B[0]) > 8 || std::abs(A[1] - B[1]) > 8 || std::abs(A[2] - B[2]) > 8;
		}
	}
	ASSERT_GT(Lit, 36 * 36 / 3) << "the mirror should fill much of the image";
	EXPECT_LE(Different, 36 * 36 / 100) << "pixels of the square image that the middle of the 16:9 one does not match";
}
}

// A HostTest run once for each row of a table.
template <typename FCase>
class HostTableTest : public HostTest, public testing::WithParamInterface<FCase>
{
};

// A commit that fails at one of its renames puts back what the renames before it replaced or made,
// leaves the later targets as they were, and leaves no hidden file behind.
struct FFailedCommitCase
{
	const char* Name;
	bool bFirstExisted;
	bool bSecondExisted;
	// Which of the two has its place turned into a folder that is not empty, so that its rename fails.
	int Failing;
};

void PrintTo(const FFailedCommitCase& Case, std::ostream* Out)
{
	*Out << Case.Name;
}

using HostFailedCommitTest = HostTableTest<FFailedCommitCase>;

TEST_P(HostFailedCommitTest, PutsBackWhatWasThereAndLeavesNothingHidden)
{
	const FFailedCommitCase& Case = GetParam();
	const fs::path Files[] = {Work / "first.raw", Work / "second.raw"};
	const bool bExisted[] = {Case.bFirstExisted, Case.bSecondExisted};
	std::set<fs::path> Expected;
	{
		FHostOutputFiles Outputs;
		for (int k = 0; k < 2; ++k)
		{
			if (bExisted[k])
			{
				std::ofstream(Files[k], std::ios::binary) << "earlier " << k;
			}
			Outputs.Add(Files[k]);
			Outputs.Write(Files[k], {'n', 'e', 'w'});
		}
		fs::create_directories(Files[Case.Failing] / "inside");
		EXPECT_THROW(Outputs.Commit(), FHostError);
	}
	for (int k = 0; k < 2; ++k)
	{
		if (k == Case.Failing)
		{
			Expected.insert(Files[k]);
			continue;
		}
		EXPECT_EQ(fs::exists(Files[k]), bExisted[k]) << Files[k];
		if (bExisted[k])
		{
			Expected.insert(Files[k]);
			EXPECT_EQ(ReadFile(Files[k]), "earlier " + std::to_string(k));
		}
	}
	for (const fs::directory_entry& Entry : fs::directory_iterator(Work))
	{
		EXPECT_TRUE(Expected.count(Entry.path())) << "left behind: " << Entry.path();
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, HostFailedCommitTest,
	testing::Values(FFailedCommitCase{"SecondFailsAfterReplacingTheFirst", true, false, 1}, FFailedCommitCase{"SecondFailsAfterMakingTheFirst", false, false, 1},
		FFailedCommitCase{"FirstFailsBeforeReplacingTheSecond", false, true, 0}),
	CaseName<FFailedCommitCase>);

// A replaced output keeps its mode and owner, and its folder then holds only the new output: for the
// single rename of one file and for the journalled commit of several.
using HostReplaceTest = HostTableTest<int>;

TEST_P(HostReplaceTest, ReplacedFilesKeepTheirModeAndOwnerAndNothingElseStays)
{
	// Only root may give a file to another owner; any run may keep its own.
	const bool bRoot = geteuid() == 0;
	const uid_t Owner = bRoot ? 4321 : geteuid();
	const gid_t Group = bRoot ? 4322 : getegid();
	std::set<fs::path> Names;
	FHostOutputFiles Outputs;
	for (int k = 0; k < GetParam(); ++k)
	{
		const fs::path File = Work / ("out" + std::to_string(k) + ".raw");
		std::ofstream(File) << "earlier";
		ASSERT_EQ(chmod(File.c_str(), 0600), 0);
		ASSERT_EQ(chown(File.c_str(), Owner, Group), 0);
		Outputs.Add(File);
		Outputs.Write(File, {'n', 'e', 'w', uint8('0' + k)});
		Names.insert(File);
	}
	Outputs.Commit();
	int k = 0;
	for (const fs::path& File : Names)
	{
		struct stat Status;
		ASSERT_EQ(stat(File.c_str(), &Status), 0);
		EXPECT_EQ(ReadFile(File), "new" + std::to_string(k++));
		EXPECT_EQ(Status.st_mode & 07777, 0600u) << File;
		EXPECT_EQ(Status.st_uid, Owner) << File;
		EXPECT_EQ(Status.st_gid, Group) << File;
	}
	for (const fs::directory_entry& Entry : fs::directory_iterator(Work))
	{
		EXPECT_TRUE(Names.count(Entry.path())) << "left behind: " << Entry.path();
	}
}

INSTANTIATE_TEST_SUITE_P(Files, HostReplaceTest, testing::Values(1, 3));

// An output that is a symbolic link stays one, and the file it names gets the content, whether
// that file exists yet or not.
using HostLinkedOutputTest = HostTableTest<bool>;

TEST_P(HostLinkedOutputTest, TheLinkStaysAndItsFileIsWritten)
{
	const bool bTargetExists = GetParam();
	fs::create_directory(Work / "elsewhere");
	if (bTargetExists)
	{
		std::ofstream(Work / "elsewhere" / "target.raw") << "earlier";
	}
	const fs::path Link = Work / "out.raw";
	fs::create_symlink("elsewhere/target.raw", Link);
	FHostOutputFiles Outputs;
	Outputs.Add(Link);
	Outputs.Write(Link, {'n', 'e', 'w'});
	Outputs.Commit();
	EXPECT_TRUE(fs::is_symlink(Link));
	EXPECT_EQ(ReadFile(Work / "elsewhere" / "target.raw"), "new");
}

INSTANTIATE_TEST_SUITE_P(Targets, HostLinkedOutputTest, testing::Values(true, false),
	[](const testing::TestParamInfo<bool>& Info) { return Info.param ? "Existing" : "NotMadeYet"; });

std::string PauseAfter(int Renames)
{
	return "VELMORA_TEST_PAUSE_AFTER_RENAMES=" + std::to_string(Renames);
}

std::string PausedAfter(int Renames)
{
	return "paused after " + std::to_string(Renames) + " renames";
}

std::vector<std::string> FacesInto(const fs::path& Place, int Size)
{
	return {"faces", "--scene", "grid", "-o", Place.string(), "--size", std::to_string(Size)};
}

// SIGINT, SIGTERM or SIGHUP in the middle of a commit of six faces: the run ends by the signal, and
// the place is as it was before, with no hidden file (or absent, if the run was to make it).
struct FSignalCase
{
	const char* Name;
	int Signal;
	int PauseAfterRenames;
	bool bEarlierSet;
};

void PrintTo(const FSignalCase& Case, std::ostream* Out)
{
	*Out << Case.Name;
}

using HostSignalTest = HostTableTest<FSignalCase>;

TEST_P(HostSignalTest, LeavesTheEarlierFilesAndNothingHidden)
{
	const FSignalCase& Case = GetParam();
	const fs::path Place = Case.bEarlierSet ? MakeFaces("place", 12) : Work / "new" / "faces";
	const std::map<std::string, std::string> Before = Case.bEarlierSet ? Snapshot(Place) : std::map<std::string, std::string>();
	const FStartedRun Started = StartVelmora(FacesInto(Place, 20), Work, {PauseAfter(Case.PauseAfterRenames)});
	ASSERT_TRUE(WaitForMessage(Started, PausedAfter(Case.PauseAfterRenames))) << ReadFile(Started.ErrFile);
	kill(Started.Pid, Case.Signal);
	const FRun Run = WaitVelmora(Started, std::chrono::seconds(60));

	EXPECT_EQ(Run.ExitCode, 128 + Case.Signal) << Run.Err;
	if (Case.bEarlierSet)
	{
		EXPECT_EQ(DescribeChanges(Before, Snapshot(Place)), "");
	}
	else
	{
		EXPECT_FALSE(fs::exists(Work / "new")) << "the folders the run made stay";
	}
}

INSTANTIATE_TEST_SUITE_P(Signals, HostSignalTest,
	testing::Values(FSignalCase{"InterruptBeforeTheFirstRename", SIGINT, 0, true}, FSignalCase{"TerminateHalfWay", SIGTERM, 3, true},
		FSignalCase{"HangUpAfterTheLastRename", SIGHUP, 6, true}, FSignalCase{"TerminateHalfWayIntoNewFolders", SIGTERM, 3, false}),
	CaseName<FSignalCase>);

// A run killed in the middle of a commit: the next run into the place mends it before anything else,
// though it fails on its own input: back to the earlier files, or on to the new ones once every one
// was renamed. The demo's commit spans three folders and is mended as one from any of them. A user's
// own hidden files stay. On ext4 (/tmp here) and on tmpfs.
struct FKillCase
{
	const char* Name;
	const char* FileSystem;
	// "faces" (six files in one folder) or "demo" (17 in the place, faces/ and bloom/).
	const char* Command;
	int PauseAfterRenames;
	bool bNewSetStays;
	// Where in the place the mending run writes.
	const char* MendFrom;
	// A folder of the place that the user removes before the mending run, or nothing.
	const char* Removed = "";
	// If not negative: the paused run is interrupted first, and killed once the rollback that starts
	// has put back this many files.
	int PutBackBeforeKill = -1;
};

void PrintTo(const FKillCase& Case, std::ostream* Out)
{
	*Out << Case.Name;
}

using HostKillTest = HostTableTest<FKillCase>;

std::vector<std::string> WriteInto(const std::string& Command, const fs::path& Place, int Size)
{
	return Command == "demo" ? std::vector<std::string>{"demo", "-o", Place.string(), "--size", std::to_string(Size)} : FacesInto(Place, Size);
}

TEST_P(HostKillTest, NextRunIntoThePlaceMendsItEvenWhenItFails)
{
	const FKillCase& Case = GetParam();
	std::string Template = std::string(Case.FileSystem) + "/velmora-kill-XXXXXX";
	ASSERT_NE(mkdtemp(Template.data()), nullptr);
	const fs::path Root = Template;
	const fs::path Place = Root / "place";
	ASSERT_EQ(RunVelmora(WriteInto(Case.Command, Place, 12), Work).ExitCode, 0);
	ASSERT_EQ(RunVelmora(WriteInto(Case.Command, Work / "new", 20), Work).ExitCode, 0);
	std::map<std::string, std::string> Expected = Snapshot(Case.bNewSetStays ? Work / "new" : Place);
	for (const char* Mine : {".front.png.velmora-notes", ".notes"})
	{
		std::ofstream(Place / Mine) << "mine";
		Expected[Mine] = "mine";
	}

	const std::string PutBack = std::to_string(Case.PutBackBeforeKill);
	const FStartedRun Started =
		StartVelmora(WriteInto(Case.Command, Place, 20), Work, {PauseAfter(Case.PauseAfterRenames), "VELMORA_TEST_PAUSE_IN_ROLLBACK=" + PutBack});
	bool bPaused = WaitForMessage(Started, PausedAfter(Case.PauseAfterRenames));
	if (bPaused && Case.PutBackBeforeKill >= 0)
	{
		kill(Started.Pid, SIGINT);
		bPaused = WaitForMessage(Started, "paused after putting back " + PutBack + " files");
	}
	kill(Started.Pid, SIGKILL);
	EXPECT_TRUE(bPaused) << ReadFile(Started.ErrFile);
	EXPECT_EQ(WaitVelmora(Started, std::chrono::seconds(60)).ExitCode, 128 + SIGKILL);
	if (*Case.Removed)
	{
		fs::remove_all(Place / Case.Removed);
		std::erase_if(Expected, [&Case](const auto& File) { return fs::path(File.first).begin()->string() == Case.Removed; });
	}

	const FRun Mending = RunVelmora({"equirect", "--faces", (Root / "nowhere").string(), "-o", (Place / Case.MendFrom / "pano.png").string()}, Work, NoVulkanDriver);
	EXPECT_EQ(Mending.ExitCode, 1) << Mending.Err;
	EXPECT_NE(Mending.Err.find("nowhere"), std::string::npos) << Mending.Err;
	EXPECT_EQ(DescribeChanges(Expected, Snapshot(Place)), "");
	fs::remove_all(Root);
}

INSTANTIATE_TEST_SUITE_P(Kills, HostKillTest,
	testing::Values(FKillCase{"BeforeTheFirstRename", "/tmp", "faces", 0, false, ""}, FKillCase{"HalfWay", "/tmp", "faces", 3, false, ""},
		FKillCase{"AfterTheLastRename", "/tmp", "faces", 6, true, ""}, FKillCase{"HalfWayOnTmpfs", "/dev/shm", "faces", 3, false, ""},
		FKillCase{"AfterTheLastRenameOnTmpfs", "/dev/shm", "faces", 6, true, ""}, FKillCase{"DemoHalfWayMendedFromItsBloom", "/tmp", "demo", 8, false, "bloom"},
		FKillCase{"DemoAfterTheLastRenameMendedFromItsFaces", "/tmp", "demo", 17, true, "faces"},
		FKillCase{"DemoHalfWayWithItsFacesRemoved", "/tmp", "demo", 8, false, "", "faces"},
		// Every new file was in place, but the run had begun going back: back it goes.
		FKillCase{"KilledWhileASignalPutsBackTheEarlierFiles", "/tmp", "faces", 6, false, "", "", 2},
		FKillCase{"DemoKilledWhileASignalPutsBackTheEarlierFiles", "/tmp", "demo", 17, false, "bloom", "", 5}),
	CaseName<FKillCase>);

// One output goes in by its rename alone: paused just before it, its folder holds the earlier file
// and the new content, no second name nor journal; killed there, the next run removes the new content.
TEST_F(HostTest, SingleOutputNeedsOnlyItsRename)
{
	const fs::path Faces = MakeFaces("faces");
	const fs::path Place = Work / "out";
	fs::create_directory(Place);
	std::ofstream(Place / "pano.png") << "earlier";
	const FStartedRun Started = StartVelmora({"equirect", "--faces", Faces.string(), "-o", (Place / "pano.png").string()}, Work, {PauseAfter(0)});
	ASSERT_TRUE(WaitForMessage(Started, PausedAfter(0))) << ReadFile(Started.ErrFile);
	std::set<std::string> Names;
	for (const fs::directory_entry& Entry : fs::directory_iterator(Place))
	{
		Names.insert(Entry.path().filename().string());
	}
	kill(Started.Pid, SIGKILL);
	WaitVelmora(Started, std::chrono::seconds(60));
	EXPECT_EQ(Names, (std::set<std::string>{"pano.png", ".pano.png.velmora-" + std::to_string(Started.Pid) + "-0"}));

	const FRun Mending = RunVelmora({"send", "--layout", "bgra", (Work / "none.png").string(), "-o", (Place / "frame.raw").string()}, Work, NoVulkanDriver);
	EXPECT_EQ(Mending.ExitCode, 1) << Mending.Err;
	EXPECT_EQ(DescribeChanges({{"pano.png", "earlier"}}, Snapshot(Place)), "");
}

// A signal that comes after a single output's rename, before its folder is on disk: the file it
// replaced has no second name to go back to, so the new file stays, whole and alone.
TEST_F(HostTest, SignalAfterASingleOutputsRenameLeavesTheNewFile)
{
	const fs::path Faces = MakeFaces("faces");
	const fs::path Place = Work / "out";
	fs::create_directory(Place);
	std::ofstream(Place / "pano.png") << "earlier";
	const FStartedRun Started = StartVelmora({"equirect", "--faces", Faces.string(), "-o", (Place / "pano.png").string(), "--size", "64x32"}, Work, {PauseAfter(1)});
	ASSERT_TRUE(WaitForMessage(Started, PausedAfter(1))) << ReadFile(Started.ErrFile);
	kill(Started.Pid, SIGINT);
	EXPECT_EQ(WaitVelmora(Started, std::chrono::seconds(60)).ExitCode, 128 + SIGINT);

	const std::map<std::string, std::string> After = Snapshot(Place);
	ASSERT_EQ(After.size(), 1u) << DescribeChanges({}, After);
	ASSERT_TRUE(After.count("pano.png")) << DescribeChanges({}, After);
	const FImage Pano = LoadPng(Place / "pano.png");
	EXPECT_EQ(Pano.Width, 64);
	EXPECT_EQ(Pano.Height, 32);
}

// A journal that no commit of this user left, planted in a folder others write into, must not make
// the next run there rename or remove anything: one that names a folder it is not in, and one that
// another user owns. Its planted "new content" exists, so that a mend would roll back and remove
// the targets whose new content is gone.
struct FPlantedJournalCase
{
	const char* Name;
	bool bOtherOwner;
};

void PrintTo(const FPlantedJournalCase& Case, std::ostream* Out)
{
	*Out << Case.Name;
}

using HostPlantedJournalTest = HostTableTest<FPlantedJournalCase>;

TEST_P(HostPlantedJournalTest, RenamesAndRemovesNothing)
{
	const FPlantedJournalCase& Case = GetParam();
	if (Case.bOtherOwner && geteuid() != 0)
	{
		GTEST_SKIP() << "only root can give the journal to another user";
	}
	const fs::path Shared = fs::absolute(Work / "shared");
	const fs::path Victim = Case.bOtherOwner ? Shared : fs::absolute(Work / "victim");
	fs::create_directories(Shared);
	fs::create_directories(Victim);
	std::ofstream(Victim / "mine.txt") << "mine";
	std::ofstream(Shared / ".a.png.velmora-999999-0") << "planted";
	const auto Field = [](const std::string& Text) { return std::to_string(Text.size()) + ":" + Text; };
	const fs::path Journal = Shared / ".velmora-999999-0123abcd.journal";
	std::ofstream(Journal) << "velmora commit journal 1\n"
		<< Field(Shared.string()) << Field("a.png") << Field(".a.png.velmora-999999-0") << Field("") << "\n"
		<< Field(Victim.string()) << Field("mine.txt") << Field(".mine.txt.velmora-999999-0") << Field("") << "\n"
		<< "end\n";
	if (Case.bOtherOwner)
	{
		ASSERT_EQ(chown(Journal.c_str(), 4321, 4321), 0);
	}

	const FRun Run = RunVelmora({"send", "--layout", "bgra", (Work / "none.png").string(), "-o", (Shared / "frame.raw").string()}, Work, NoVulkanDriver);
	EXPECT_EQ(Run.ExitCode, 1) << Run.Err;
	EXPECT_EQ(ReadFile(Victim / "mine.txt"), "mine");
}

INSTANTIATE_TEST_SUITE_P(Journals, HostPlantedJournalTest,
	testing::Values(FPlantedJournalCase{"NamingAFolderItIsNotIn", false}, FPlantedJournalCase{"OfAnotherUser", true}), CaseName<FPlantedJournalCase>);

// Runs into one place take turns. While one holds it, a second waits (and a signal then ends it at
// once); when the first is killed in the middle of its commit, the waiting one mends the place and
// writes its own faces, whole and alone.
TEST_F(HostTest, RunsIntoOnePlaceTakeTurns)
{
	const fs::path Place = MakeFaces("place", 12);
	const std::map<std::string, std::string> Later = Snapshot(MakeFaces("later", 16));
	const FStartedRun First = StartVelmora(FacesInto(Place, 20), Work, {PauseAfter(3)}, "first");
	ASSERT_TRUE(WaitForMessage(First, PausedAfter(3))) << ReadFile(First.ErrFile);

	const char* const Waiting = "waiting for another velmora run that writes into";
	const FStartedRun Interrupted = StartVelmora(FacesInto(Place, 16), Work, {}, "interrupted");
	EXPECT_TRUE(WaitForMessage(Interrupted, Waiting)) << ReadFile(Interrupted.ErrFile);
	kill(Interrupted.Pid, SIGINT);
	EXPECT_EQ(WaitVelmora(Interrupted, std::chrono::seconds(60)).ExitCode, 128 + SIGINT);

	const FStartedRun Second = StartVelmora(FacesInto(Place, 16), Work, {}, "second");
	EXPECT_TRUE(WaitForMessage(Second, Waiting)) << ReadFile(Second.ErrFile);
	usleep(300000);
	siginfo_t Ended = {};
	EXPECT_EQ(waitid(P_PID, id_t(Second.Pid), &Ended, WEXITED | WNOHANG | WNOWAIT), 0);
	EXPECT_EQ(Ended.si_pid, 0) << "the second run did not wait for the first";
	kill(First.Pid, SIGKILL);
	EXPECT_EQ(WaitVelmora(First, std::chrono::seconds(60)).ExitCode, 128 + SIGKILL);
	const FRun Run = WaitVelmora(Second, std::chrono::seconds(60));
	EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
	EXPECT_EQ(DescribeChanges(Later, Snapshot(Place)), "");
}

// A commit that has to wait for a folder another run holds still ends on a signal, at once and with
// nothing of its own left. The committing run is a child of this test: it checks its place while the
// folder does not exist yet, and commits once a faces run, paused in its own commit, holds it.
TEST_F(HostTest, SignalEndsACommitThatWaitsForAFolder)
{
	const fs::path Place = Work / "place";
	int ToTest[2], ToChild[2];
	ASSERT_EQ(pipe(ToTest), 0);
	ASSERT_EQ(pipe(ToChild), 0);
	FStartedRun Committing{fork(), "commit", Work / "commit.stdout", Work / "commit.stderr"};
	ASSERT_GE(Committing.Pid, 0);
	if (Committing.Pid == 0)
	{
		dup2(open(Committing.ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
		InstallHostSignalHandlers();
		FHostOutputFiles Outputs;
		Outputs.MakeFolder(Place / "faces");
		Outputs.Add(Place / "faces" / "front.png");
		Outputs.Write(Place / "faces" / "front.png", {'n', 'e', 'w'});
		char Go = 0;
		if (write(ToTest[1], "c", 1) != 1 || read(ToChild[0], &Go, 1) != 1)
		{
			_exit(3);
		}
		try
		{
			Outputs.Commit();
		}
		catch (...)
		{
			_exit(1);
		}
		_exit(0);
	}
	char Checked = 0;
	ASSERT_EQ(read(ToTest[0], &Checked, 1), 1);
	fs::create_directories(Place / "faces");
	const FStartedRun Faces = StartVelmora(FacesInto(Place / "faces", 16), Work, {PauseAfter(3)}, "faces");
	const bool bPaused = WaitForMessage(Faces, PausedAfter(3));
	EXPECT_EQ(write(ToChild[1], "g", 1), 1);
	const bool bWaiting = bPaused && WaitForMessage(Committing, "waiting for another velmora run that writes into " + (Place / "faces").string());
	kill(Committing.Pid, SIGTERM);
	const FRun Run = WaitVelmora(Committing, std::chrono::seconds(10));
	kill(Faces.Pid, SIGTERM);
	WaitVelmora(Faces, std::chrono::seconds(60));
	for (const int Descriptor : {ToTest[0], ToTest[1], ToChild[0], ToChild[1]})
	{
		close(Descriptor);
	}

	EXPECT_TRUE(bPaused);
	EXPECT_TRUE(bWaiting) << Run.Err;
	EXPECT_EQ(Run.ExitCode, 128 + SIGTERM) << Run.Err;
	EXPECT_EQ(DescribeChanges({{"faces", "<folder>"}}, Snapshot(Place)), "");
}

// A deferral opened inside another, as a commit locks a folder it has just made, leaves a signal that
// came meanwhile to the outer one, whose code puts the files back first; the outermost ends the run.
TEST_F(HostTest, ASignalWaitsForTheOutermostDeferral)
{
	int Said[2];
	ASSERT_EQ(pipe(Said), 0);
	const pid_t Child = fork();
	ASSERT_GE(Child, 0);
	if (Child == 0)
	{
		InstallHostSignalHandlers();
		{
			FHostSignalDeferral Outer;
			raise(SIGTERM);
			{
				FHostSignalDeferral Inner;
			}
			if (HostSignalPending() == SIGTERM && write(Said[1], "held", 4) != 4)
			{
				_exit(3);
			}
		}
		_exit(0);
	}
	close(Said[1]);
	char Text[8] = {};
	const ssize_t Count = read(Said[0], Text, sizeof(Text));
	close(Said[0]);
	int Status = 0;
	ASSERT_EQ(waitpid(Child, &Status, 0), Child);
	EXPECT_EQ(std::string(Text, size_t(std::max<ssize_t>(Count, 0))), "held") << "the inner deferral ended the run";
	EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGTERM) << "status " << Status;
}

// Each number option's range as the usage states it: both ends accepted, a little beyond either
// refused with exit 2 naming that range.
TEST_F(HostTest, NumberOptionsAcceptTheEndsOfTheRangesTheUsageStates)
{
	const fs::path Faces = MakeFaces("faces");
	// A file stands where the outputs' folder would be: every run stops there, after all of its
	// options have been checked and before any work.
	const fs::path Blocked = Work / "blocked";
	std::ofstream(Blocked) << "a file";
	const std::vector<std::string> Projection = {"--faces", Faces.string(), "-o", (Blocked / "out.png").string()};
	const std::vector<std::string> Bloom = {"--faces", Faces.string(), "-o", (Blocked / "bloomed").string()};
	const std::vector<std::string> Receive = {"--format", "bgra", (Faces / "right.png").string(), "-o", (Blocked / "out.png").string()};
	const struct
	{
		const char* Command;
		std::vector<std::string> Args;
		const char* Option;
		// As the usage shows it, ending in "(MIN..MAX" and ")" or ",".
		const char* Usage;
		const char* Min;
		const char* Max;
		const char* Below;
		const char* Above;
	} Options[] = {
		{"equirect", Projection, "--size", "--size WxH (1..8192)", "1x1", "8192x8192", "0x1", "1x8193"},
		{"dome", Projection, "--angle", "--angle DEG (1..360)", "1", "360", "0", "361"},
		{"dome", Projection, "--dome-rotation", "--dome-rotation P,Y,R (-360..360)", "-360,-360,-360", "360,360,360", "-360.5,0,0", "0,0,360.001"},
		{"mirrordome", Projection, "--focal-length", "--focal-length DEG (0..359)", "0", "359", "-1", "360"},
		{"mirrordome", Projection, "--projector-location", "--projector-location X,Y,Z (-1000..1000,", "-1000,-1000,-1000", "1000,1000,1000", "-1000.5,0,0", "0,1001,0"},
		{"mirrordome", Projection, "--projector-rotation", "--projector-rotation P,Y,R (-360..360)", "-360,-360,-360", "360,360,360", "0,-361,0", "0,0,1e3"},
		{"mirrordome", Projection, "--pixel-aspect", "--pixel-aspect A (0.01..100)", "0.01", "100", "0.0099", "100.01"},
		{"bloom", Bloom, "--intensity", "--intensity F (0..100)", "0", "100", "-0.001", "100.001"},
		{"bloom", Bloom, "--threshold", "--threshold F (0..1000000)", "0", "1e6", "-1", "1000000.5"},
		{"bloom", Bloom, "--bleed", "--bleed PERCENT (0..100)", "0", "100", "-0.5", "101"},
		{"bloom", Bloom, "--tint0", "--tint0..5 R,G,B (0..100)", "0,0,0", "100,100,100", "0,-0.01,0", "0,0,100.5"},
		{"bloom", Bloom, "--tint5", "--tint0..5 R,G,B (0..100)", "0,0,0", "100,100,100", "-1,1,1", "1e39,1,1"},
		{"bloom", Bloom, "--blur0", "--blur0..5 PERCENT (0..100)", "0", "100", "-0.5", "100.5"},
		{"bloom", Bloom, "--blur5", "--blur0..5 PERCENT (0..100)", "0", "100", "-1e-3", "1e3"},
		{"faces", {"--scene", "grid", "-o", (Blocked / "faces").string()}, "--size", "--size N (1..8192)", "1", "8192", "0", "8193"},
		{"demo", {"-o", (Blocked / "demo").string()}, "--size", "--size N (1..2048)", "1", "2048", "0", "2049"},
		{"receive", Receive, "--size", "--size WxH (1..8192)", "1x1", "8192x8192", "1x0", "8193x1"},
		// 4 bytes, one row of a 1-pixel frame, is the smallest stride that frame allows.
		{"receive", {"--format", "bgra", "--size", "1x1", (Faces / "right.png").string(), "-o", (Blocked / "out.png").string()}, "--stride", "--stride N (1..2147483647)", "4",
			"2147483647", "0", "2147483648"},
	};
	const FRun Help = RunVelmora({"help"}, Work, NoVulkanDriver);
	ASSERT_EQ(Help.ExitCode, 0) << Help.Err;
	for (const auto& Row : Options)
	{
		const std::string Usage = Row.Usage;
		const size_t Open = Usage.rfind('(');
		const std::string Range = Usage.substr(Open + 1, Usage.find_first_of("),", Open) - Open - 1);
		const size_t Line = Help.Out.find(std::string("velmora ") + Row.Command + " ");
		ASSERT_NE(Line, std::string::npos) << Row.Command;
		EXPECT_NE(Help.Out.substr(Line, Help.Out.find('\n', Line) - Line).find(Usage), std::string::npos) << "the usage of " << Row.Command << " lacks " << Usage;
		const auto Run = [&](const char* Value)
		{
			std::vector<std::string> Args = {Row.Command};
			Args.insert(Args.end(), Row.Args.begin(), Row.Args.end());
			Args.insert(Args.end(), {Row.Option, Value});
			return RunVelmora(Args, Work, NoVulkanDriver, std::chrono::seconds(60));
		};
		for (const char* Value : {Row.Min, Row.Max})
		{
			const FRun Accepted = Run(Value);
			EXPECT_EQ(Accepted.ExitCode, 1) << Row.Command << " " << Row.Option << " " << Value << ":\n" << Accepted.Err;
			EXPECT_EQ(Accepted.Err.find(std::string("option ") + Row.Option), std::string::npos) << Row.Command << " " << Row.Option << " " << Value << ":\n" << Accepted.Err;
		}
		for (const char* Value : {Row.Below, Row.Above})
		{
			const FRun Refused = Run(Value);
			EXPECT_EQ(Refused.ExitCode, 2) << Row.Command << " " << Row.Option << " " << Value << ":\n" << Refused.Err;
			EXPECT_NE(Refused.Err.find(std::string("option ") + Row.Option + ": '" + Value + "'"), std::string::npos) << Refused.Err;
			EXPECT_NE(Refused.Err.find("outside " + Range), std::string::npos) << Row.Command << " " << Row.Option << " " << Value << ":\n" << Refused.Err;
		}
	}
}

// Output that cannot reach standard output fails the run, as a command that writes nothing there succeeds.
TEST_F(HostTest, AFailedWriteToStandardOutputFailsTheRun)
{
	// Without the validation layer a successful run leaves by a quicker way, which must check too.
	for (const std::string Validation : {"VELMORA_VULKAN_VALIDATION=1", "VELMORA_VULKAN_VALIDATION=0"})
	{
		for (const char* Command : {"help", "info"})
		{
			const FRun Full = RunVelmora({Command}, Work, {Validation}, std::chrono::seconds(600), "/dev/full");
			EXPECT_EQ(Full.ExitCode, 1) << Command << " with " << Validation;
			EXPECT_NE(Full.Err.find("cannot write to standard output"), std::string::npos) << Full.Err;
			const FRun Plain = RunVelmora({Command}, Work, {Validation});
			EXPECT_EQ(Plain.ExitCode, 0) << Command << " with " << Validation << ": " << Plain.Err;
			EXPECT_FALSE(Plain.Out.empty()) << Command << " with " << Validation;
		}
	}
}

// Old-style run-length rows: a run of repeat codes counts in bytes of 8 bits each, the first the lowest.
TEST(HostRadianceTest, OldStyleRepeatsInARowAddUp)
{
	// 300 pixels: one, then 43 repeats and 256 (1 << 8) more; a second row of its own after it.
	const int Width = 300;
	std::string File = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 300\n";
	File += std::string{char(100), char(50), char(25), char(128)} + std::string{1, 1, 1, 43} + std::string{1, 1, 1, 1};
	for (int X = 0; X < Width; ++X)
	{
		File += std::string{char(X & 0x7f), char(10), char(20), char(129)};
	}
	FHostMemorySource Source(reinterpret_cast<const uint8*>(File.data()), File.size(), "runs.hdr");
	const FHostPixels Image = DecodeRadiance(Source);
	ASSERT_EQ(Image.Width, Width);
	ASSERT_EQ(Image.Height, 2);
	for (int X = 0; X < Width; ++X)
	{
		const float* Top = &Image.Floats[size_t(X) * 4];
		EXPECT_EQ(Top[0], 100.0f / 256.0f) << X;
		EXPECT_EQ(Top[2], 25.0f / 256.0f) << X;
		const float* Bottom = &Image.Floats[(size_t(Width) + X) * 4];
		EXPECT_EQ(Bottom[0], float(X & 0x7f) * 2.0f / 256.0f) << X;
	}
}

// An interlaced PNG decodes to the pixels of the same image written plainly, also at sizes where
// some of the seven passes are empty.
TEST(HostPngTest, InterlacedImageDecodesAsThePlainOne)
{
	char Template[] = "/tmp/velmora-png-XXXXXX";
	ASSERT_NE(mkdtemp(Template), nullptr);
	const fs::path Path = fs::path(Template) / "image.png";
	for (const auto& [Width, Height] : std::vector<std::pair<int, int>>{{1, 1}, {3, 5}, {9, 9}, {33, 17}})
	{
		std::vector<png_byte> Rgba(size_t(Width) * Height * 4);
		for (size_t i = 0; i < Rgba.size(); ++i)
		{
			Rgba[i] = png_byte((i * 37) ^ (i >> 3));
		}
		for (const int Interlace : {PNG_INTERLACE_NONE, PNG_INTERLACE_ADAM7})
		{
			FILE* File = std::fopen(Path.c_str(), "wb");
			ASSERT_NE(File, nullptr);
			png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
			png_infop Info = png_create_info_struct(Png);
			png_init_io(Png, File);
			png_set_IHDR(Png, Info, Width, Height, 8, PNG_COLOR_TYPE_RGBA, Interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
			png_write_info(Png, Info);
			std::vector<png_bytep> Rows(Height);
			for (int Y = 0; Y < Height; ++Y)
			{
				Rows[Y] = Rgba.data() + size_t(Y) * Width * 4;
			}
			png_write_image(Png, Rows.data());
			png_write_end(Png, nullptr);
			png_destroy_write_struct(&Png, &Info);
			std::fclose(File);

			const std::string Bytes = ReadFile(Path);
			FHostMemorySource Source(reinterpret_cast<const uint8*>(Bytes.data()), Bytes.size(), Path.string());
			const FHostPixels Image = DecodePng(Source);
			EXPECT_EQ(Image.Width, Width);
			EXPECT_EQ(Image.Height, Height);
			EXPECT_TRUE(Image.Bytes == std::vector<uint8>(Rgba.begin(), Rgba.end())) << Width << "x" << Height << (Interlace ? " interlaced" : " plain");
		}
	}
	fs::remove_all(Template);
}

// Outside the image data, PNG chunks keep libspng's usual handling: a text chunk with a wrong
// checksum is left out, before or after the data, and the image decodes.
TEST(HostPngTest, AncillaryChunkWithABadChecksumIsLeftOut)
{
	std::string Rows;
	for (int Y = 0; Y < 4; ++Y)
	{
		Rows += '\0' + std::string(16, char(40 * Y));
	}
	char Template[] = "/tmp/velmora-png-XXXXXX";
	ASSERT_NE(mkdtemp(Template), nullptr);
	const fs::path Path = fs::path(Template) / "text.png";
	for (const bool bTextFirst : {true, false})
	{
		const std::pair<std::string, std::string> Text = {"tEXt", std::string("Comment\0hello", 13)};
		std::vector<std::pair<std::string, std::string>> Chunks = {PngHeader(4, 4), {"IDAT", Deflate(Rows)}, {"IEND", ""}};
		Chunks.insert(Chunks.begin() + (bTextFirst ? 1 : 2), Text);
		WritePngChunks(Path, Chunks);
		std::string Bytes = ReadFile(Path);
		// The text chunk's checksum follows its 13 bytes.
		const size_t TextAt = Bytes.find("tEXt");
		Bytes[TextAt + 4 + 13] ^= 0x01;
		FHostMemorySource Source(reinterpret_cast<const uint8*>(Bytes.data()), Bytes.size(), Path.string());
		const FHostPixels Image = DecodePng(Source);
		ASSERT_EQ(Image.Width, 4) << bTextFirst;
		EXPECT_EQ(Image.Bytes[size_t(3 * 4 + 2) * 4], 120) << bTextFirst;
	}
	fs::remove_all(Template);
}

// The bloom at the ends of its ranges: no face pixel that had light comes out black (NaN is written
// as black), and none infinite.
TEST_F(HostTest, BloomAtTheEndsOfItsRangesKeepsEveryLitPixelFinite)
{
	const fs::path Faces = MakeFaces("faces", 16, "hdr");
	const std::string Hundreds = "100,100,100";
	const std::vector<std::vector<std::string>> Settings = {
		{"--intensity", "100", "--threshold", "0", "--bleed", "100", "--tint0", Hundreds, "--tint1", Hundreds, "--tint2", Hundreds, "--tint3", Hundreds, "--tint4", Hundreds,
			"--tint5", Hundreds, "--blur0", "100", "--blur5", "100"},
		{"--intensity", "100", "--threshold", "0", "--blur0", "0", "--blur1", "0", "--blur2", "0", "--blur3", "0", "--blur4", "0", "--blur5", "0"},
		{"--intensity", "0", "--bleed", "100", "--threshold", "1e6"},
		{"--intensity", "1", "--bleed", "100", "--tint0", "0,0,0", "--tint1", "0,0,0", "--tint2", "0,0,0", "--tint3", "0,0,0", "--tint4", "0,0,0", "--tint5", "0,0.01,0"},
	};
	for (const std::vector<std::string>& Options : Settings)
	{
		std::vector<std::string> Args = {"bloom", "--faces", Faces.string(), "-o", (Work / "bloomed").string()};
		Args.insert(Args.end(), Options.begin(), Options.end());
		const FRun Run = RunVelmora(Args, Work);
		ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
		for (const char* Name : {"right", "left", "up", "down", "front", "back"})
		{
			FHostInputFile Before(Faces / (std::string(Name) + ".hdr"));
			FHostInputFile After(Work / "bloomed" / (std::string(Name) + ".hdr"));
			const FHostPixels In = DecodeRadiance(Before);
			const FHostPixels Out = DecodeRadiance(After);
			ASSERT_EQ(Out.Floats.size(), In.Floats.size());
			int Blackened = 0, Huge = 0;
			for (size_t i = 0; i < In.Floats.size(); i += 4)
			{
				const float InPeak = std::max({In.Floats[i], In.Floats[i + 1], In.Floats[i + 2]});
				const float OutPeak = std::max({Out.Floats[i], Out.Floats[i + 1], Out.Floats[i + 2]});
				Blackened += InPeak > 0.0f && !(OutPeak > 0.0f);
				Huge += !(OutPeak < 1e30f);
			}
			EXPECT_EQ(Blackened, 0) << Name << " with " << Options[0] << " " << Options[1] << " " << Options[2] << " " << Options[3];
			EXPECT_EQ(Huge, 0) << Name << " with " << Options[0] << " " << Options[1] << " " << Options[2] << " " << Options[3];
		}
	}
}

namespace
{
// Without the validation layer a successful run skips the engine's teardown: what it printed and
// wrote must still all be there, and its exit code say success.
TEST_F(HostTest, ARunWithoutTheValidationLayerLeavesItsWholeOutput)
{
	const fs::path Faces = MakeFaces("faces", 16);
	const FRun Bloom = RunVelmora({"bloom", "--faces", Faces.string(), "-o", (Work / "bloom").string()}, Work, {"VELMORA_VULKAN_VALIDATION=0"});
	ASSERT_EQ(Bloom.ExitCode, 0) << Bloom.Err;
	EXPECT_EQ(Bloom.Out, (Work / "bloom").string() + "\n");
	for (const char* Face : {"right", "left", "up", "down", "front", "back"})
	{
		const FImage Image = LoadPng(Work / "bloom" / (std::string(Face) + ".png"));
		EXPECT_EQ(Image.Width, 16) << Face;
		EXPECT_EQ(Image.Height, 16) << Face;
	}
}

// At zero intensity the bloom adds nothing: 8-bit faces, converted to float on the device and
// back, come out as they went in, to within rounding.
TEST_F(HostTest, BloomAtZeroIntensityGivesBackEightBitFaces)
{
	const fs::path Faces = MakeFaces("faces", 32);
	const fs::path Out = Work / "bloomed";
	const FRun Run = RunVelmora({"bloom", "--faces", Faces.string(), "-o", Out.string(), "--intensity", "0"}, Work);
	ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
	for (const char* Face : {"right", "left", "up", "down", "front", "back"})
	{
		const std::string File = std::string(Face) + ".png";
		const FImage In = LoadPng(Faces / File);
		const FImage Bloomed = LoadPng(Out / File);
		ASSERT_EQ(Bloomed.Rgba.size(), In.Rgba.size()) << File;
		int Worst = 0;
		for (size_t i = 0; i < In.Rgba.size(); ++i)
		{
			Worst = std::max(Worst, std::abs(int(Bloomed.Rgba[i]) - int(In.Rgba[i])));
		}
		EXPECT_LE(Worst, 1) << File;
	}
}
}

// Writing a PNG takes little memory beyond the image itself: the compressed bands, not room for
// the worst case of every band at once.
TEST_F(HostTest, ALargePngOutputNeedsLittleMoreThanItsImage)
{
	const fs::path Faces = MakeFaces("faces", 16);
	// --invert-alpha makes every pixel translucent, so the file keeps four bytes a pixel.
	const FRun Run = RunVelmora({"equirect", "--faces", Faces.string(), "--size", "8192x8192", "--invert-alpha", "-o", (Work / "large.png").string()}, Work,
		{"VELMORA_VULKAN_VALIDATION=0"});
	ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
	constexpr long ImageKilobytes = 8192L * 8192 * 4 / 1024;
	// Room for the engine, the driver and the compressed file (about half the image; more under
	// AddressSanitizer): room for the worst case of every band at once, as much again as the
	// image, goes beyond it.
#if defined(__SANITIZE_ADDRESS__)
	constexpr long Allowance = ImageKilobytes * 2;
#else
	constexpr long Allowance = ImageKilobytes * 3 / 4;
#endif
	EXPECT_LT(Run.PeakKilobytes, ImageKilobytes + Allowance) << "peak memory of an 8192x8192 PNG panorama";
	EXPECT_EQ(LoadPng(Work / "large.png").Width, 8192);
}
