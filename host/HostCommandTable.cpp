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

#define VELMORA_PROJECTION_OPTIONS "--faces DIR -o OUT.png|OUT.hdr [--size WxH] [--invert-alpha]"

const FHostCommand GHostCommands[] = {
	{"demo", "-o DIR [--size N]", "writes the built-in scene's faces (N pixels, default 512) and every output made from them", &RunDemoCommand},
	{"faces", "--scene NAME -o DIR [--size N] [--format png|hdr]", "writes the six faces of a built-in scene (grid)", &RunFacesCommand},
	{"equirect", VELMORA_PROJECTION_OPTIONS, "equirectangular panorama, 4N x 2N by default", &RunEquirectCommand},
	{"cubemap", VELMORA_PROJECTION_OPTIONS, "cube-map layout, 3 x 2 cells of N by default", &RunCubeMapCommand},
	{"dome", VELMORA_PROJECTION_OPTIONS " [--angle DEG] [--dome-rotation P,Y,R]", "fisheye dome master, 2N x 2N by default; angle 180, dome rotation 90,0,0", &RunDomeCommand},
	{"mirrordome", VELMORA_PROJECTION_OPTIONS " [--focal-length DEG] [--projector-location X,Y,Z] [--projector-rotation P,Y,R] [--dome-rotation P,Y,R] [--pixel-aspect A]",
		"image for a projector aimed at a spherical mirror, 2N wide at 16:9 by default; focal length 0, projector at -2.25,0,-0.45 rotated 11,0,0, dome rotation -90,0,0, square pixels", &RunMirrorDomeCommand},
	{"bloom", "--faces DIR -o DIR [--intensity F] [--threshold F] [--bleed PERCENT] [--tint0..5 R,G,B] [--blur0..5 PERCENT] [--format png|hdr]", "the six faces with bloom; intensity 1, threshold 0.8, bleed 0, tints 1,1,1, blur sizes 4 percent of the face width, per level 0 (finest) to 5", &RunBloomCommand},
	{"receive", "--format uyvy|bgra --size WxH [--stride N] IN.raw -o OUT.png|OUT.hdr", "a received video frame of raw bytes as an image; rows tight unless --stride gives their distance in bytes", &RunReceiveCommand},
	{"send", "--layout uyvy|bgra|rgba IN.png|IN.hdr -o OUT.raw", "the image as a sender's 8-bit sRGB frame, rows without padding; uyvy packs pixel pairs as U, Y0, V, Y1", &RunSendCommand},
	{"info", "", "loads the module and lists its shader directories and formats", &RunInfoCommand},
	{nullptr, nullptr, nullptr, nullptr},
};

const FHostCommand* FindHostCommand(const std::string& Name)
{
	for (const FHostCommand* Command = GHostCommands; Command->Name; ++Command)
	{
		if (Name == Command->Name)
		{
			return Command;
		}
	}
	return nullptr;
}
