#pragma once

// Pixels as the image files hold them. This folder needs nothing of the engine but its integer
// types, so that the fuzz target builds it alone.

#include "CoreTypes.h"

#include <functional>
#include <vector>

// The largest side of an image the host reads, makes a texture for or writes.
inline constexpr int32 HostMaxImageSide = 8192;

enum class EHostPixels
{
	// RGBA bytes, sRGB-encoded colour, linear alpha.
	Srgb8,
	// RGBA floats, linear colour.
	LinearFloat,
};

struct FHostPixels
{
	int32 Width = 0;
	int32 Height = 0;
	EHostPixels Kind = EHostPixels::LinearFloat;
	// Rows top to bottom, four values a pixel; Bytes for Srgb8, Floats for LinearFloat.
	std::vector<uint8> Bytes;
	std::vector<float> Floats;
};

// Pixels of either kind held elsewhere (a mapped texture, an FHostPixels): rows RowPitch bytes apart.
struct FHostPixelView
{
	int32 Width = 0;
	int32 Height = 0;
	EHostPixels Kind = EHostPixels::LinearFloat;
	const uint8* Data = nullptr;
	size_t RowPitch = 0;

	FHostPixelView() = default;
	FHostPixelView(int32 InWidth, int32 InHeight, EHostPixels InKind, const void* InData, size_t InRowPitch)
		: Width(InWidth), Height(InHeight), Kind(InKind), Data(static_cast<const uint8*>(InData)), RowPitch(InRowPitch) {}
	// The whole of Pixels; its vector must be as large as its size says.
	FHostPixelView(const FHostPixels& Pixels);

	const uint8* Row(int32 Y) const { return Data + size_t(Y) * RowPitch; }
};

// An image file whose header has been read and checked (at most HostMaxImageSide on a side, a file
// long enough to hold that many pixels where its length is known), before any pixel is decoded.
// It reads from the source it was opened on, which must outlive it.
class FHostImageReader
{
public:
	virtual ~FHostImageReader() = default;
	int32 GetWidth() const { return Width; }
	int32 GetHeight() const { return Height; }
	// The pixels; call once.
	virtual FHostPixels Decode() = 0;

protected:
	int32 Width = 0;
	int32 Height = 0;
};

// Rows 0..Height split into bands of about PixelsPerBand pixels each, for encoders that work on
// bands at once and join them in order. The bands depend on the image alone, not on the machine,
// so that an encoder whose bytes follow the bands writes the same file everywhere.
class FHostRowBands
{
public:
	FHostRowBands(int32 Width, int32 Height, size_t PixelsPerBand);
	int32 Count() const { return Bands; }
	int32 Start(int32 Band) const { return int32(int64(Height) * Band / Bands); }
	// Work(Band) for every band, on this thread and on threads that all runs share (one a core at
	// most), each taking the next band left; returns when all have finished, rethrowing the first
	// error (no band starts after it).
	void Run(const std::function<void(int32 Band)>& Work) const;

private:
	int32 Height;
	int32 Bands;
};
