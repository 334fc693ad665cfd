/*
 * Maps a command name to the function that runs it, together with the texts the help shows for it.
 * The table is constant data; FindHostCommand walks it from the first row until a name matches or
 * the closing null row is reached. A row only points at its function, declared here and defined
 * elsewhere, so a function that is missing fails at link time, not when its command is used.
 */
#include "HostCommand.h"

int RunEquirectCommand(FHostArgs& Args);
int RunCubeMapCommand(FHostArgs& Args);
int RunDomeCommand(FHostArgs& Args);
int RunMirrorDomeCommand(FHostArgs& Args);
int RunFacesCommand(FHostArgs& Args);
int RunDemoCommand(FHostArgs& Args);
int RunInfoCommand(FHostArgs& Args);
int RunBloomCommand(FHostArgs& Args);
int RunReceiveCommand(FHostArgs& Args);
int RunSendCommand(FHostArgs& Args);

// Every number's range is in the synopsis, as the option getters check it: both ends accepted.
#define VELMORA_PROJECTION_OPTIONS "--faces DIR -o OUT.png|OUT.hdr [--size WxH (1..8192)] [--invert-alpha]"
// Adjacent string literals join into one, so this text can stand in the middle of a synopsis.
// Changing it changes only the help of dome and mirrordome, not the range their getters accept.
#define VELMORA_ROTATION "P,Y,R (-360..360)"

// A const at namespace scope is private to its source file unless an earlier declaration says
// extern; the one in HostCommand.h makes this table visible to the other sources.
const FHostCommand GHostCommands[] = {
	{"demo", "-o DIR [--size N (1..2048)]", "writes the built-in scene's faces (N pixels, default 512) and every output made from them", &RunDemoCommand},
	{"faces", "--scene NAME -o DIR [--size N (1..8192)] [--format png|hdr]", "writes the six faces of a built-in scene (grid), 512 pixels by default", &RunFacesCommand},
	{"equirect", VELMORA_PROJECTION_OPTIONS, "equirectangular panorama, 4N x 2N by default", &RunEquirectCommand},
	{"cubemap", VELMORA_PROJECTION_OPTIONS, "cube-map layout, 3 x 2 cells of N by default", &RunCubeMapCommand},
	{"dome", VELMORA_PROJECTION_OPTIONS " [--angle DEG (1..360)] [--dome-rotation " VELMORA_ROTATION "]",
		"fisheye dome master, 2N x 2N by default; angle 180, dome rotation 90,0,0", &RunDomeCommand},
	{"mirrordome",
		VELMORA_PROJECTION_OPTIONS " [--focal-length DEG (0..359)] [--projector-location X,Y,Z (-1000..1000, outside the unit sphere)] [--projector-rotation " VELMORA_ROTATION
								   "] [--dome-rotation " VELMORA_ROTATION "] [--pixel-aspect A (0.01..100)]",
		"image for a projector aimed at a spherical mirror, 2N wide at 16:9 by default; focal length 0, projector at -2.25,0,-0.45 rotated 11,0,0, dome rotation -90,0,0, square pixels", &RunMirrorDomeCommand},
	{"bloom",
		"--faces DIR -o DIR [--intensity F (0..100)] [--threshold F (0..1000000)] [--bleed PERCENT (0..100)] [--tint0..5 R,G,B (0..100)] [--blur0..5 PERCENT (0..100)] "
		"[--format png|hdr]",
		"the six faces with bloom; intensity 1, threshold 0.8, bleed 0, tints 1,1,1, blur sizes 4 percent of the face width, per level 0 (finest) to 5", &RunBloomCommand},
	{"receive", "--format uyvy|bgra --size WxH (1..8192) [--stride N (1..2147483647)] IN.raw -o OUT.png|OUT.hdr", "a received video frame of raw bytes as an image; rows tight unless --stride gives their distance in bytes", &RunReceiveCommand},
	{"send", "--layout uyvy|bgra|rgba IN.png|IN.hdr -o OUT.raw", "the image as a sender's 8-bit sRGB frame, rows without padding; uyvy packs pixel pairs as U, Y0, V, Y1", &RunSendCommand},
	{"info", "", "loads the module and lists its shader directories and formats", &RunInfoCommand},
	{nullptr, nullptr, nullptr, nullptr},
};

// The match is exact and case-sensitive: "dome" finds its own row and not mirrordome, and "Dome"
// gives null. The result points into the table, so nobody frees it.
const FHostCommand* FindHostCommand(const std::string& Name)
{
	// The null Name has to end the loop before the comparison, as a std::string cannot be compared
	// with a null pointer.
	for (const FHostCommand* Command = GHostCommands; Command->Name; ++Command)
	{
		if (Name == Command->Name)
		{
			return Command;
		}
	}
	return nullptr;
}
