// The velmora program, run as a subprocess: bad input fails cleanly, the demo writes real images.
#include <gtest/gtest.h>

// libpng, not the host's PNG library, reads what the host writes and writes the test's own faces.
#include "HostCommand.h"
#include "HostRadiance.h"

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
};

std::string ReadFile(const fs::path& Path)
{
	std::ifstream File(Path, std::ios::binary);
	std::stringstream Text;
	Text << File.rdbuf();
	return Text.str();
}

// What velmora needs to start its engine; without it, a run that gets as far as rendering fails.
const std::vector<std::string> NoVulkanDriver = {"VK_DRIVER_FILES=/nonexistent/velmora-no-driver.json", "VK_ICD_FILENAMES=/nonexistent/velmora-no-driver.json"};

// Runs velmora with Args, no shell between, with Environment added to the test's own; a run that
// takes longer than Limit is killed and fails the test.
FRun RunVelmora(const std::vector<std::string>& Args, const fs::path& WorkDirectory, const std::vector<std::string>& Environment = {},
	std::chrono::seconds Limit = std::chrono::seconds(600))
{
	const fs::path OutFile = WorkDirectory / "velmora.stdout";
	const fs::path ErrFile = WorkDirectory / "velmora.stderr";
	posix_spawn_file_actions_t Actions;
	posix_spawn_file_actions_init(&Actions);
	posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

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

	FRun Run;
	pid_t Child = 0;
	const int SpawnError = posix_spawn(&Child, VELMORA_HOST_BINARY, &Actions, nullptr, Argv.data(), Envp.data());
	posix_spawn_file_actions_destroy(&Actions);
	if (SpawnError != 0)
	{
		ADD_FAILURE() << "could not start " << VELMORA_HOST_BINARY << ": " << std::strerror(SpawnError);
		return Run;
	}
	int Status = 0;
	const auto Deadline = std::chrono::steady_clock::now() + Limit;
	while (waitpid(Child, &Status, WNOHANG) == 0)
	{
		if (std::chrono::steady_clock::now() > Deadline)
		{
			kill(Child, SIGKILL);
			waitpid(Child, &Status, 0);
			ADD_FAILURE() << "velmora " << (Args.empty() ? "" : Args[0]) << " still ran after " << Limit.count() << " s and was killed";
			break;
		}
		usleep(2000);
	}
	Run.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
	Run.Out = ReadFile(OutFile);
	Run.Err = ReadFile(ErrFile);
	fs::remove(OutFile);
	fs::remove(ErrFile);
	return Run;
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

// The header chunk of an 8-bit RGBA image.
std::pair<std::string, std::string> PngHeader(uint32_t Width, uint32_t Height)
{
	std::string Data;
	for (const uint32_t Value : {Width, Height})
	{
		Data += std::string{char(Value >> 24), char(Value >> 16), char(Value >> 8), char(Value)};
	}
	return {"IHDR", Data + std::string{8, 6, 0, 0, 0}};
}

// Every file under Directory with its bytes: what a failed run must leave as it found it.
std::map<std::string, std::string> Snapshot(const fs::path& Directory)
{
	std::map<std::string, std::string> Files;
	for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Directory))
	{
		Files[fs::relative(Entry.path(), Directory).string()] = Entry.is_regular_file() ? ReadFile(Entry.path()) : std::string("<folder>");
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

std::string CaseName(const testing::TestParamInfo<FBadInputCase>& Info)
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
	{"UnknownOption", &Keep, {"cubemap", "--faces", "FACES", "-o", "OUT", "--angle", "90"}, 2, {"unknown option --angle"}},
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
	// Read without recursion: a value of any length is refused with a message, not a crash.
	{"VeryLongNumber", &Keep, {"dome", "--faces", "FACES", "-o", "OUT", "--angle", std::string(100000, '9')}, 2, {"--angle"}},
};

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
	EXPECT_EQ(DescribeChanges(Before, Snapshot(Work)), "") << "a failed run changed the files";
}

INSTANTIATE_TEST_SUITE_P(Cases, HostBadInputTest, testing::ValuesIn(BadInputCases), CaseName);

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

// A rename that fails part of the way through puts back the files that the renames before it had
// replaced, and leaves no hidden file behind.
TEST_F(HostTest, OutputsWhoseCommitFailsPutBackTheEarlierFiles)
{
	const fs::path First = Work / "first.raw", Second = Work / "second.raw";
	std::ofstream(First, std::ios::binary) << "earlier";
	{
		FHostOutputFiles Outputs;
		Outputs.Add(First);
		Outputs.Add(Second);
		Outputs.Write(First, {'n', 'e', 'w'});
		Outputs.Write(Second, {'n', 'e', 'w'});
		// Second's place turns into a folder that is not empty, so its rename fails.
		fs::create_directories(Second / "inside");
		EXPECT_THROW(Outputs.Commit(), FHostError);
	}
	EXPECT_EQ(ReadFile(First), "earlier");
	for (const fs::directory_entry& Entry : fs::directory_iterator(Work))
	{
		EXPECT_TRUE(Entry.path() == First || Entry.path() == Second) << "left behind: " << Entry.path();
	}
}

namespace
{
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
