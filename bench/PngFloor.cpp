// The floor of a PNG panorama job: what the PNG library alone needs for it. Decodes six faces on
// six threads, encodes a given panorama with the host's PNG settings and writes it, then prints
// the seconds taken. The panorama is decoded before the clock starts.
//
//     VelmoraPngFloor FACES_DIR PANORAMA.png OUT.png
#include "HostCommand.h"
#include "HostPng.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
	if (argc != 4)
	{
		std::fprintf(stderr, "usage: VelmoraPngFloor FACES_DIR PANORAMA.png OUT.png\n");
		return 2;
	}
	try
	{
		FHostInputFile PanoramaFile{fs::path(argv[2])};
		const FHostPixels Panorama = DecodePng(PanoramaFile);

		const auto Start = std::chrono::steady_clock::now();
		std::array<std::future<FHostPixels>, 6> Faces;
		const char* Names[6] = {"right", "left", "up", "down", "front", "back"};
		for (size_t i = 0; i < Faces.size(); ++i)
		{
			const fs::path Path = fs::path(argv[1]) / (std::string(Names[i]) + ".png");
			Faces[i] = std::async(std::launch::async, [Path] {
				FHostInputFile File(Path);
				return DecodePng(File);
			});
		}
		for (std::future<FHostPixels>& Face : Faces)
		{
			Face.get();
		}
		const std::vector<uint8> Encoded = EncodePng(Panorama);
		std::ofstream(argv[3], std::ios::binary).write(reinterpret_cast<const char*>(Encoded.data()), std::streamsize(Encoded.size()));
		std::printf("%.4f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
	}
	catch (const std::exception& Error)
	{
		std::fprintf(stderr, "VelmoraPngFloor: %s\n", Error.what());
		return 1;
	}
	return 0;
}
