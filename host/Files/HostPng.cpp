#include "HostPng.h"

#include "HostCommand.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <spng.h>
#include <zlib.h>

namespace
{
using FSpngContext = std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)>;

// Chunks other than the image data (which is streamed) are small in any real file: these bound what
// a hostile one costs, a text chunk compressed a thousandfold included.
constexpr size_t PngChunkLimit = size_t(16) << 20;
constexpr size_t PngCachedChunksLimit = size_t(16) << 20;
// Deflate makes at most 1032 bytes of 2 bits: no shorter file can hold the image.
constexpr uint64 DeflateLargestRatio = 1032;

// Follows the chunks of the file as libspng reads them and inflates the image data alongside, on
// a thread of its own, the output thrown away: libspng stops inflating once it has every row, so
// without this a corrupt or missing end of the compressed data, and its checksum, would go unnoticed.
class FImageDataCheck
{
public:
	FImageDataCheck()
	{
		if (inflateInit(&Stream) != Z_OK)
		{
			throw std::bad_alloc();
		}
	}
	~FImageDataCheck()
	{
		Finish();
		inflateEnd(&Stream);
	}
	FImageDataCheck(const FImageDataCheck&) = delete;
	FImageDataCheck& operator=(const FImageDataCheck&) = delete;

	// The file's bytes in order from its first.
	void Consume(const uint8* Bytes, size_t Size)
	{
		while (Size > 0)
		{
			const size_t Taken = std::min<size_t>(Size, PartLeft);
			if (Part == EPart::Data && bImageData)
			{
				Queue(Bytes, Taken);
			}
			else if (Part == EPart::Length || Part == EPart::Type)
			{
				for (size_t i = 0; i < Taken; ++i)
				{
					Field = Field << 8 | Bytes[i];
				}
			}
			Bytes += Taken;
			Size -= Taken;
			PartLeft -= Taken;
			if (PartLeft == 0)
			{
				NextPart();
			}
		}
	}

	// Empty when the compressed image data ended where it should, with its checksum right.
	std::string Problem()
	{
		Finish();
		if (bCorrupt)
		{
			return "the compressed image data is corrupt";
		}
		return bStreamEnd ? std::string() : "the compressed image data ends early";
	}

private:
	enum class EPart
	{
		Signature,
		Length,
		Type,
		Data,
		Checksum,
	};

	void NextPart()
	{
		switch (Part)
		{
		case EPart::Signature:
		case EPart::Checksum: Part = EPart::Length; PartLeft = 4; break;
		case EPart::Length: Part = EPart::Type; PartLeft = 4; DataLength = Field; break;
		case EPart::Type:
			bImageData = Field == 0x49444154; // "IDAT"
			Part = DataLength > 0 ? EPart::Data : EPart::Checksum;
			PartLeft = DataLength > 0 ? DataLength : 4;
			break;
		case EPart::Data: Part = EPart::Checksum; PartLeft = 4; break;
		}
		Field = 0;
	}

	void Queue(const uint8* Bytes, size_t Size)
	{
		std::unique_lock<std::mutex> Lock(Mutex);
		if (!Worker.joinable())
		{
			Worker = std::thread([this] { InflateQueued(); });
		}
		while (Size > 0)
		{
			Drained.wait(Lock, [this] { return Pending.size() < QueueLimit; });
			const size_t Taken = std::min(Size, QueueLimit - Pending.size());
			Pending.insert(Pending.end(), Bytes, Bytes + Taken);
			Bytes += Taken;
			Size -= Taken;
			Ready.notify_one();
		}
	}

	void InflateQueued()
	{
		std::vector<uint8> Batch;
		for (;;)
		{
			{
				std::unique_lock<std::mutex> Lock(Mutex);
				Ready.wait(Lock, [this] { return !Pending.empty() || bFinishing; });
				if (Pending.empty())
				{
					return;
				}
				Batch.swap(Pending);
				Pending.clear();
			}
			Drained.notify_one();
			Inflate(Batch.data(), Batch.size());
		}
	}

	// Everything queued is inflated once this returns.
	void Finish()
	{
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			bFinishing = true;
		}
		Ready.notify_one();
		if (Worker.joinable())
		{
			Worker.join();
		}
	}

	void Inflate(const uint8* Bytes, size_t Size)
	{
		// Bytes after the end of the stream are left to libspng, as it always has.
		if (bStreamEnd || bCorrupt)
		{
			return;
		}
		Stream.next_in = const_cast<Bytef*>(Bytes);
		Stream.avail_in = uInt(Size);
		while (Stream.avail_in > 0)
		{
			Stream.next_out = Scratch;
			Stream.avail_out = sizeof(Scratch);
			const int Result = inflate(&Stream, Z_NO_FLUSH);
			if (Result == Z_STREAM_END)
			{
				bStreamEnd = true;
				return;
			}
			if (Result != Z_OK)
			{
				bCorrupt = true;
				return;
			}
		}
	}

	// The chunk being read, on libspng's thread.
	EPart Part = EPart::Signature;
	size_t PartLeft = 8;
	uint32 Field = 0;
	uint32 DataLength = 0;
	bool bImageData = false;

	// Compressed bytes read ahead of the inflate, at most this many.
	static constexpr size_t QueueLimit = size_t(1) << 20;
	std::mutex Mutex;
	std::condition_variable Ready;
	std::condition_variable Drained;
	std::vector<uint8> Pending;
	bool bFinishing = false;
	std::thread Worker;

	// The worker's alone until it is joined.
	z_stream Stream{};
	Bytef Scratch[16384];
	bool bStreamEnd = false;
	bool bCorrupt = false;
};

struct FReadStream
{
	FHostByteSource* Source = nullptr;
	FImageDataCheck Check;
	// What the source threw, kept until libspng has returned.
	std::exception_ptr Error;
};

int ReadFromSource(spng_ctx*, void* User, void* Destination, size_t Length)
{
	FReadStream& Stream = *static_cast<FReadStream*>(User);
	try
	{
		if (Stream.Source->Read(static_cast<uint8*>(Destination), Length) != Length)
		{
			return SPNG_IO_EOF;
		}
		Stream.Check.Consume(static_cast<const uint8*>(Destination), Length);
		return 0;
	}
	catch (...)
	{
		Stream.Error = std::current_exception();
		return SPNG_IO_ERROR;
	}
}

int ChannelCount(uint8 ColorType)
{
	switch (ColorType)
	{
	case SPNG_COLOR_TYPE_GRAYSCALE: return 1;
	case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
	case SPNG_COLOR_TYPE_INDEXED: return 1;
	case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
	default: return 4;
	}
}


class FPngReader final : public FHostImageReader
{
public:
	explicit FPngReader(FHostByteSource& InSource) : Source(InSource), Context(spng_ctx_new(0), &spng_ctx_free)
	{
		Stream.Source = &Source;
		if (!Context)
		{
			throw std::bad_alloc();
		}
		spng_set_chunk_limits(Context.get(), PngChunkLimit, PngCachedChunksLimit);
		Check(spng_set_png_stream(Context.get(), &ReadFromSource, &Stream));
		spng_ihdr Header{};
		Check(spng_get_ihdr(Context.get(), &Header));
		const std::string Size = std::to_string(Header.width) + "x" + std::to_string(Header.height);
		if (Header.width > uint32(HostMaxImageSide) || Header.height > uint32(HostMaxImageSide))
		{
			FailInput(Source.GetName() + " is " + Size + " pixels: larger than " + std::to_string(HostMaxImageSide) + " on a side");
		}
		const uint64 RowBytes = (uint64(Header.width) * ChannelCount(Header.color_type) * Header.bit_depth + 7) / 8 + 1;
		const std::optional<uint64> Remaining = Source.KnownRemaining();
		if (Remaining && *Remaining * DeflateLargestRatio < RowBytes * Header.height)
		{
			FailInput("cannot decode " + Source.GetName() + " as PNG: the file is too short to hold a " + Size + " image");
		}
		Width = int32(Header.width);
		Height = int32(Header.height);
	}

	FHostPixels Decode() override
	{
		size_t DecodedSize = 0;
		Check(spng_decoded_image_size(Context.get(), SPNG_FMT_RGBA8, &DecodedSize));
		FHostPixels Image;
		Image.Width = Width;
		Image.Height = Height;
		Image.Kind = EHostPixels::Srgb8;
		spng_ihdr Header{};
		Check(spng_get_ihdr(Context.get(), &Header));
		const size_t RowBytes = DecodedSize / size_t(Height);
		// Memory grows with the rows the file really holds, so that a short stream that claims a large
		// image fails before it costs the image.
		if (Header.interlace_method != SPNG_INTERLACE_NONE)
		{
			// Every pass comes back to every row: the rows go into fresh memory, left untouched (not
			// zeroed) until a row lands in it.
			const std::unique_ptr<uint8[]> Rows(new uint8[DecodedSize]);
			DecodeRows([&](uint32_t Row) { return Rows.get() + size_t(Row) * RowBytes; }, RowBytes);
			Image.Bytes.assign(Rows.get(), Rows.get() + DecodedSize);
		}
		else
		{
			// Reserved, not touched: each row is added as it comes.
			Image.Bytes.reserve(DecodedSize);
			DecodeRows([&](uint32_t Row) { Image.Bytes.resize((size_t(Row) + 1) * RowBytes); return Image.Bytes.data() + size_t(Row) * RowBytes; }, RowBytes);
		}
		// On to the end chunk: the rest of the last data chunk and its checksum are read there.
		Check(spng_decode_chunks(Context.get()));
		const std::string Problem = Stream.Check.Problem();
		if (!Problem.empty())
		{
			FailInput("cannot decode " + Source.GetName() + " as PNG: " + Problem);
		}
		return Image;
	}

private:
	// Decodes the image a row at a time, each into RowAt(its row's index in the image), in the order
	// the file holds them (pass by pass when interlaced).
	template <typename FRowAt>
	void DecodeRows(FRowAt RowAt, size_t RowBytes)
	{
		Check(spng_decode_image(Context.get(), nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));
		for (;;)
		{
			spng_row_info Row{};
			int Error = spng_get_row_info(Context.get(), &Row);
			if (Error == SPNG_EOI)
			{
				return;
			}
			Check(Error);
			Error = spng_decode_row(Context.get(), RowAt(Row.row_num), RowBytes);
			if (Error == SPNG_EOI)
			{
				return;
			}
			Check(Error);
		}
	}

	void Check(int Error)
	{
		if (Error == 0)
		{
			return;
		}
		if (Stream.Error)
		{
			std::rethrow_exception(Stream.Error);
		}
		const std::string Reason = Error == SPNG_IO_EOF ? "the file ends early" : Error == SPNG_ESIGNATURE ? "not a PNG file" : spng_strerror(Error);
		FailInput("cannot decode " + Source.GetName() + " as PNG: " + Reason);
	}

	FHostByteSource& Source;
	FReadStream Stream;
	FSpngContext Context;
};
}

std::unique_ptr<FHostImageReader> OpenPng(FHostByteSource& Source)
{
	return std::make_unique<FPngReader>(Source);
}

FHostPixels DecodePng(FHostByteSource& Source)
{
	return FPngReader(Source).Decode();
}

namespace
{
void AppendBigEndian(std::vector<uint8>& Out, uint32 Value)
{
	Out.insert(Out.end(), {uint8(Value >> 24), uint8(Value >> 16), uint8(Value >> 8), uint8(Value)});
}

// Writes a chunk's length and type, and returns its checksum so far; the data follows, then the checksum.
uLong BeginChunk(std::vector<uint8>& Out, const char (&Type)[5], size_t Length)
{
	AppendBigEndian(Out, uint32(Length));
	Out.insert(Out.end(), Type, Type + 4);
	return crc32(0, reinterpret_cast<const Bytef*>(Type), 4);
}

void AppendChunk(std::vector<uint8>& Out, const char (&Type)[5], const std::vector<uint8>& Data)
{
	uLong Crc = BeginChunk(Out, Type, Data.size());
	Out.insert(Out.end(), Data.begin(), Data.end());
	// crc32 of a null buffer starts afresh rather than going on.
	if (!Data.empty())
	{
		Crc = crc32(Crc, Data.data(), uInt(Data.size()));
	}
	AppendBigEndian(Out, uint32(Crc));
}

bool IsOpaque(const FHostPixelView& Image, int32 FirstRow, int32 EndRow)
{
	const size_t RowBytes = size_t(Image.Width) * 4;
	for (int32 Y = FirstRow; Y < EndRow; ++Y)
	{
		const uint8* Rgba = Image.Row(Y);
		uint8 Alpha = 255;
		for (size_t At = 3; At < RowBytes; At += 4)
		{
			Alpha &= Rgba[At];
		}
		if (Alpha != 255)
		{
			return false;
		}
	}
	return true;
}

// A row as the file stores it, before filtering: RGB when the image is opaque, else RGBA.
void PackRow(const uint8* Rgba, int32 Width, bool bOpaque, uint8* Out)
{
	if (!bOpaque)
	{
		std::memcpy(Out, Rgba, size_t(Width) * 4);
		return;
	}
	for (int32 X = 0; X < Width; ++X)
	{
		Out[size_t(X) * 3] = Rgba[size_t(X) * 4];
		Out[size_t(X) * 3 + 1] = Rgba[size_t(X) * 4 + 1];
		Out[size_t(X) * 3 + 2] = Rgba[size_t(X) * 4 + 2];
	}
}

struct FEncodedBand
{
	// One IDAT chunk's data and its checksum so far, and the Adler-32 of the filtered rows it holds.
	std::vector<uint8> Data;
	uLong Crc = 0;
	uLong Adler = 0;
	size_t FilteredBytes = 0;
};

// Rows FirstRow..EndRow, up-filtered and compressed as a piece of one deflate stream: every band
// but the last ends on a byte boundary (a sync flush), so the pieces join as they are.
void EncodeBand(const FHostPixelView& Image, bool bOpaque, int32 FirstRow, int32 EndRow, bool bLast, FEncodedBand& Band)
{
	const size_t RowBytes = size_t(Image.Width) * (bOpaque ? 3 : 4);
	z_stream Stream{};
	// Raw deflate: the zlib header and checksum are written once for the whole image. The up
	// filter with run-length deflate was measured the fastest of zlib's settings on 4096x2048
	// panoramas, and smaller than level 1 with any single filter.
	if (deflateInit2(&Stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_RLE) != Z_OK)
	{
		throw std::bad_alloc();
	}
	std::unique_ptr<z_stream, decltype(&deflateEnd)> Owner(&Stream, &deflateEnd);
	Band.FilteredBytes = (RowBytes + 1) * size_t(EndRow - FirstRow);
	Band.Adler = adler32(0, nullptr, 0);
	// Room for the worst case, left uninitialised so that the pages deflate never reaches are
	// never touched; what it writes is appended to the band (after the zlib header, in the first).
	const size_t Bound = deflateBound(&Stream, uLong(Band.FilteredBytes)) + 16;
	const std::unique_ptr<uint8[]> Compressed(new uint8[Bound]);
	Stream.next_out = Compressed.get();
	Stream.avail_out = uInt(Bound);

	// The row above the band's first is the previous band's last: the filter does not restart.
	std::vector<uint8> Above(RowBytes, 0), Current(RowBytes), Filtered(RowBytes + 1);
	if (FirstRow > 0)
	{
		PackRow(Image.Row(FirstRow - 1), Image.Width, bOpaque, Above.data());
	}
	Filtered[0] = 2;
	for (int32 Y = FirstRow; Y < EndRow; ++Y)
	{
		PackRow(Image.Row(Y), Image.Width, bOpaque, Current.data());
		for (size_t i = 0; i < RowBytes; ++i)
		{
			Filtered[i + 1] = uint8(Current[i] - Above[i]);
		}
		std::swap(Above, Current);
		Band.Adler = adler32(Band.Adler, Filtered.data(), uInt(Filtered.size()));
		Stream.next_in = Filtered.data();
		Stream.avail_in = uInt(Filtered.size());
		const int Flush = Y + 1 < EndRow ? Z_NO_FLUSH : bLast ? Z_FINISH : Z_SYNC_FLUSH;
		const int Result = deflate(&Stream, Flush);
		// The output has room for the worst case: anything short of all of it is a fault.
		const bool bDone = Flush == Z_FINISH ? Result == Z_STREAM_END : Result == Z_OK && Stream.avail_in == 0 && Stream.avail_out != 0;
		if (!bDone)
		{
			throw std::logic_error("deflate did not take a whole PNG row");
		}
	}
	Band.Data.insert(Band.Data.end(), Compressed.get(), Stream.next_out);
	Band.Crc = crc32(crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4), Band.Data.data(), uInt(Band.Data.size()));
}
}

std::vector<uint8> EncodePng(const FHostPixelView& Image)
{
	if (Image.Kind != EHostPixels::Srgb8 || Image.RowPitch < size_t(Image.Width) * 4 || Image.Width < 1 || Image.Height < 1)
	{
		throw std::logic_error("EncodePng takes Srgb8 pixels");
	}
	// Bands of rows encoded at once, each its own IDAT chunk, joined in order; a small image is
	// one band, on this thread.
	const FHostRowBands Bands(Image.Width, Image.Height, size_t(1) << 16);
	std::vector<uint8> OpaqueBands(size_t(Bands.Count()));
	Bands.Run([&](int32 Band) { OpaqueBands[size_t(Band)] = IsOpaque(Image, Bands.Start(Band), Bands.Start(Band + 1)); });
	const bool bOpaque = std::all_of(OpaqueBands.begin(), OpaqueBands.end(), [](uint8 b) { return b != 0; });

	std::vector<FEncodedBand> Encoded(size_t(Bands.Count()));
	// CMF and FLG of a zlib stream with a 32 KiB window, as zlib writes them at its default level.
	Encoded[0].Data = {0x78, 0x9c};
	Bands.Run([&](int32 Band) { EncodeBand(Image, bOpaque, Bands.Start(Band), Bands.Start(Band + 1), Band + 1 == Bands.Count(), Encoded[size_t(Band)]); });

	uLong Adler = Encoded[0].Adler;
	size_t Size = 8 + 25 + 12 + 4 + 12;
	for (size_t i = 1; i < Encoded.size(); ++i)
	{
		Adler = adler32_combine(Adler, Encoded[i].Adler, z_off_t(Encoded[i].FilteredBytes));
	}
	for (const FEncodedBand& Band : Encoded)
	{
		Size += Band.Data.size() + 12;
	}

	std::vector<uint8> Out;
	Out.reserve(Size);
	Out.insert(Out.end(), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});
	std::vector<uint8> Header;
	AppendBigEndian(Header, uint32(Image.Width));
	AppendBigEndian(Header, uint32(Image.Height));
	// 8 bits a channel, truecolour with or without alpha, deflate, adaptive filters, not interlaced.
	Header.insert(Header.end(), {8, uint8(bOpaque ? 2 : 6), 0, 0, 0});
	AppendChunk(Out, "IHDR", Header);
	for (size_t i = 0; i < Encoded.size(); ++i)
	{
		const FEncodedBand& Band = Encoded[i];
		const bool bLast = i + 1 == Encoded.size();
		BeginChunk(Out, "IDAT", Band.Data.size() + (bLast ? 4 : 0));
		Out.insert(Out.end(), Band.Data.begin(), Band.Data.end());
		uLong Crc = Band.Crc;
		if (bLast)
		{
			const uint8 Checksum[4] = {uint8(Adler >> 24), uint8(Adler >> 16), uint8(Adler >> 8), uint8(Adler)};
			Out.insert(Out.end(), Checksum, Checksum + 4);
			Crc = crc32(Crc, Checksum, 4);
		}
		AppendBigEndian(Out, uint32(Crc));
	}
	AppendChunk(Out, "IEND", {});
	return Out;
}
