// The reader fuzz target without libFuzzer: every seed, then a seeded, bounded loop of mutated seeds.
//
//   ReaderFuzz [--inputs N] [--seconds S] [--seed X]   N mutated inputs of each kind (default 3000),
//                                                      stopping early after S seconds (default 60)
//   ReaderFuzz FILE...                                 replays inputs, such as a saved failing one
//   ReaderFuzz --write-seeds DIR                       the seeds as files, a corpus for libFuzzer
//
// An input that crashes, stops the target or runs longer than 10 seconds is saved as
// reader-fuzz-failure.bin in the current folder first.

#include "ReaderFuzz.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

// Under AddressSanitizer, its report is followed by saving the input too.
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef VELMORA_ADDRESS_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

namespace
{
using FClock = std::chrono::steady_clock;

// The input being run, for the handlers that save it.
std::vector<uint8_t> GCurrent;
std::atomic<int64_t> GCurrentStart{0};
const char* const FailureFile = "reader-fuzz-failure.bin";
constexpr int64_t HangSeconds = 10;

void SaveCurrent()
{
	// Only calls that are safe in a signal handler.
	const int Descriptor = open(FailureFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (Descriptor >= 0)
	{
		ssize_t Ignored = write(Descriptor, GCurrent.data(), GCurrent.size());
		(void)Ignored;
		close(Descriptor);
	}
	const char Note[] = "reader fuzz: the failing input is in reader-fuzz-failure.bin\n";
	ssize_t Ignored = write(STDERR_FILENO, Note, sizeof(Note) - 1);
	(void)Ignored;
}

void OnFatalSignal(int Signal)
{
	SaveCurrent();
	std::signal(Signal, SIG_DFL);
	std::raise(Signal);
}

int64_t NowSeconds()
{
	return std::chrono::duration_cast<std::chrono::seconds>(FClock::now().time_since_epoch()).count();
}

void Run(const std::vector<uint8_t>& Input)
{
	GCurrent = Input;
	GCurrentStart = NowSeconds();
	LLVMFuzzerTestOneInput(GCurrent.data(), GCurrent.size());
	GCurrentStart = 0;
}

// Saves and stops on an input that runs too long.
void WatchForHangs()
{
	std::thread([]
	{
		for (;;)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(200));
			const int64_t Start = GCurrentStart;
			if (Start != 0 && NowSeconds() - Start > HangSeconds)
			{
				std::fprintf(stderr, "reader fuzz: an input ran for more than %lld seconds\n", (long long)HangSeconds);
				SaveCurrent();
				std::_Exit(3);
			}
		}
	}).detach();
}

uint32_t Interesting(std::mt19937_64& Random)
{
	static const uint32_t Values[] = {0, 1, 2, 7, 8, 127, 128, 255, 256, 8191, 8192, 8193, 30000, 32767, 32768, 65535, 0x7fffffff, 0x80000000u, 0xffffffffu};
	return Values[Random() % std::size(Values)];
}

// One to eight edits of the bytes after the selector: bit flips, bytes and big-endian numbers of
// values that sit on limits, insertions, erasures, truncation, duplicated ranges, splices.
std::vector<uint8_t> Mutate(std::vector<uint8_t> Input, const std::vector<std::vector<uint8_t>>& Seeds, std::mt19937_64& Random)
{
	const int Edits = 1 + int(Random() % 8);
	for (int Edit = 0; Edit < Edits; ++Edit)
	{
		const size_t Size = Input.size();
		const size_t At = Size > 1 ? 1 + Random() % (Size - 1) : 1;
		switch (Random() % 8)
		{
		case 0:
			if (At < Size)
			{
				Input[At] ^= uint8_t(1u << (Random() % 8));
			}
			break;
		case 1:
			if (At < Size)
			{
				Input[At] = Random() % 2 ? uint8_t(Interesting(Random)) : uint8_t(Random());
			}
			break;
		case 2:
		{
			const uint32_t Value = Interesting(Random);
			for (size_t i = 0; i < 4 && At + i < Size; ++i)
			{
				Input[At + i] = uint8_t(Value >> (24 - 8 * i));
			}
			break;
		}
		case 3:
		{
			std::vector<uint8_t> Bytes(1 + Random() % 16);
			for (uint8_t& Byte : Bytes)
			{
				Byte = uint8_t(Random());
			}
			Input.insert(Input.begin() + std::ptrdiff_t(std::min(At, Size)), Bytes.begin(), Bytes.end());
			break;
		}
		case 4:
			if (At < Size)
			{
				Input.erase(Input.begin() + std::ptrdiff_t(At), Input.begin() + std::ptrdiff_t(std::min(Size, At + 1 + Random() % 32)));
			}
			break;
		case 5:
			Input.resize(std::min(Size, At));
			break;
		case 6:
			if (At < Size)
			{
				const size_t Length = std::min<size_t>(Size - At, 1 + Random() % 64);
				const std::vector<uint8_t> Range(Input.begin() + std::ptrdiff_t(At), Input.begin() + std::ptrdiff_t(At + Length));
				const size_t To = 1 + Random() % Size;
				Input.insert(Input.begin() + std::ptrdiff_t(std::min(To, Input.size())), Range.begin(), Range.end());
			}
			break;
		default:
		{
			const std::vector<uint8_t>& Other = Seeds[Random() % Seeds.size()];
			const size_t From = Other.size() > 1 ? 1 + Random() % (Other.size() - 1) : Other.size();
			Input.resize(std::min(Size, At));
			Input.insert(Input.end(), Other.begin() + std::ptrdiff_t(From), Other.end());
			break;
		}
		}
	}
	return Input;
}

int WriteSeeds(const std::filesystem::path& Directory)
{
	std::filesystem::create_directories(Directory);
	const std::vector<std::vector<uint8_t>> Seeds = MakeReaderFuzzSeeds();
	for (size_t i = 0; i < Seeds.size(); ++i)
	{
		std::ofstream(Directory / ("seed-" + std::to_string(i)), std::ios::binary).write(reinterpret_cast<const char*>(Seeds[i].data()), std::streamsize(Seeds[i].size()));
	}
	std::printf("%zu seeds in %s\n", Seeds.size(), Directory.c_str());
	return 0;
}
}

int main(int argc, char** argv)
{
	size_t InputsPerKind = 3000;
	int64_t Seconds = 60;
	uint64_t Seed = 1;
	std::vector<std::string> Files;
	for (int i = 1; i < argc; ++i)
	{
		const std::string Word = argv[i];
		const bool bHasValue = i + 1 < argc;
		if (Word == "--inputs" && bHasValue)
		{
			InputsPerKind = std::strtoull(argv[++i], nullptr, 10);
		}
		else if (Word == "--seconds" && bHasValue)
		{
			Seconds = std::strtoll(argv[++i], nullptr, 10);
		}
		else if (Word == "--seed" && bHasValue)
		{
			Seed = std::strtoull(argv[++i], nullptr, 10);
		}
		else if (Word == "--write-seeds" && bHasValue)
		{
			return WriteSeeds(argv[++i]);
		}
		else if (Word.rfind("--", 0) == 0)
		{
			std::fprintf(stderr, "usage: %s [--inputs N] [--seconds S] [--seed X] | FILE... | --write-seeds DIR\n", argv[0]);
			return 2;
		}
		else
		{
			Files.push_back(Word);
		}
	}

	for (int Signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
	{
		std::signal(Signal, &OnFatalSignal);
	}
#ifdef VELMORA_ADDRESS_SANITIZER
	__sanitizer_set_death_callback(&SaveCurrent);
#endif
	WatchForHangs();

	if (!Files.empty())
	{
		for (const std::string& File : Files)
		{
			std::ifstream Stream(File, std::ios::binary);
			Run(std::vector<uint8_t>(std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>()));
		}
		std::printf("%zu inputs replayed without a failure\n", Files.size());
		return 0;
	}

	const std::vector<std::vector<uint8_t>> Seeds = MakeReaderFuzzSeeds();
	for (const std::vector<uint8_t>& Input : Seeds)
	{
		Run(Input);
	}
	FReaderFuzzCounts& Counts = GetReaderFuzzCounts();
	size_t SeedsDecoded = 0;
	for (int Kind = 0; Kind < ReaderFuzzKinds; ++Kind)
	{
		SeedsDecoded += Counts.Decoded[Kind];
	}
	if (SeedsDecoded != Seeds.size())
	{
		std::fprintf(stderr, "reader fuzz: only %zu of the %zu valid seeds decoded\n", SeedsDecoded, Seeds.size());
		return 1;
	}
	Counts = FReaderFuzzCounts();

	std::vector<std::vector<std::vector<uint8_t>>> SeedsOfKind(ReaderFuzzKinds);
	for (const std::vector<uint8_t>& Input : Seeds)
	{
		SeedsOfKind[Input[0] % ReaderFuzzKinds].push_back(Input);
	}
	std::mt19937_64 Random(Seed);
	const FClock::time_point Deadline = FClock::now() + std::chrono::seconds(Seconds);
	size_t Inputs = 0;
	for (; Inputs < InputsPerKind * ReaderFuzzKinds && FClock::now() < Deadline; ++Inputs)
	{
		const std::vector<std::vector<uint8_t>>& Pool = SeedsOfKind[Inputs % ReaderFuzzKinds];
		Run(Mutate(Pool[Random() % Pool.size()], Pool, Random));
	}

	std::printf("reader fuzz: %zu mutated inputs (seed %llu)\n", Inputs, (unsigned long long)Seed);
	bool bBoth = true;
	for (int Kind = 0; Kind < ReaderFuzzKinds; ++Kind)
	{
		std::printf("  %-4s %6zu decoded, %6zu refused with a message\n", ReaderFuzzKindNames[Kind], Counts.Decoded[Kind], Counts.Refused[Kind]);
		bBoth &= Counts.Decoded[Kind] > 0 && Counts.Refused[Kind] > 0;
	}
	if (!bBoth)
	{
		// Mutations that never get past the readers, or never trouble them, test nothing.
		std::fprintf(stderr, "reader fuzz: every kind should both decode and refuse some of its inputs\n");
		return 1;
	}
	return 0;
}
