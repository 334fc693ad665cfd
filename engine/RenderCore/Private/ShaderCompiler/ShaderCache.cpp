/*
 * Turns compiled shaders into checked binary files and back. FWriter and FReader are a matched
 * pair: fields go out one after another in native byte order and must be read back in the same
 * order and widths. SerializeCacheEntry builds the bytes and WriteCacheEntry puts them on disk;
 * ReadCacheEntry loads them and passes them to DeserializeCacheEntry, which fills its output after
 * the last check has passed. A change to the fields or their order needs a new CacheLayoutVersion,
 * so that older files are refused instead of misread.
 */
#include "ShaderCache.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ShaderCompilerBackend
{
namespace
{

constexpr uint32_t CacheMagic = 0x31434353u; // "SCC1"
constexpr uint32_t CacheLayoutVersion = 2;
// Far above any real shader; a corrupt length must not turn into a huge allocation.
constexpr uint32_t MaxCount = 1u << 24;
// Likewise for a whole file: a larger one is refused before anything is allocated for it.
constexpr off_t MaxFileSize = off_t(1) << 28;

// Appends fields without padding or tags. Strings and arrays start with a 32-bit element count, so
// "abc" takes 4 + 3 = 7 bytes.
struct FWriter
{
	std::vector<uint8_t> Bytes;

	void U32(uint32_t Value) { Raw(&Value, sizeof(Value)); }
	void U64(uint64_t Value) { Raw(&Value, sizeof(Value)); }
	void U8(uint8_t Value) { Bytes.push_back(Value); }
	void Str(const std::string& Value)
	{
		U32(static_cast<uint32_t>(Value.size()));
		Raw(Value.data(), Value.size());
	}
	void Raw(const void* Data, size_t Size)
	{
		const auto* Begin = static_cast<const uint8_t*>(Data);
		Bytes.insert(Bytes.end(), Begin, Begin + Size);
	}
	void U32s(const std::vector<uint32_t>& Values)
	{
		U32(static_cast<uint32_t>(Values.size()));
		Raw(Values.data(), Values.size() * sizeof(uint32_t));
	}
};

// Every read is bounds-checked; the first failure sticks and the caller checks Ok once.
struct FReader
{
	const uint8_t* Cursor;
	const uint8_t* End;
	bool Ok = true;

	bool Raw(void* Out, size_t Size)
	{
		// Compares sizes instead of advancing Cursor first, so the pointer does not move past End.
		// A failed read leaves Out as it was, which is why the callers below start from zero.
		if (!Ok || static_cast<size_t>(End - Cursor) < Size)
		{
			Ok = false;
			return false;
		}
		// An empty vector's data() may be null, and memcpy wants valid pointers even for no bytes.
		if (Size > 0)
		{
			std::memcpy(Out, Cursor, Size);
		}
		Cursor += Size;
		return true;
	}
	uint32_t U32()
	{
		uint32_t Value = 0;
		Raw(&Value, sizeof(Value));
		return Value;
	}
	uint64_t U64()
	{
		uint64_t Value = 0;
		Raw(&Value, sizeof(Value));
		return Value;
	}
	uint8_t U8()
	{
		uint8_t Value = 0;
		Raw(&Value, 1);
		return Value;
	}
	// ElementSize > 0 also bounds the count by the bytes left, before anything is allocated.
	uint32_t Count(size_t ElementSize = 0)
	{
		const uint32_t Value = U32();
		// The MaxCount test comes first and keeps the product small. With 10 bytes left, a count
		// of 3 four-byte elements needs 12 and is refused. Returning 0 after a failure makes the
		// caller's loop or allocation empty.
		if (Value > MaxCount || (ElementSize > 0 && Value * ElementSize > static_cast<size_t>(End - Cursor)))
		{
			Ok = false;
			return 0;
		}
		return Value;
	}
	std::string Str()
	{
		std::string Value(Count(1), '\0');
		Raw(Value.data(), Value.size());
		return Value;
	}
	std::vector<uint32_t> U32s()
	{
		std::vector<uint32_t> Values(Count(sizeof(uint32_t)));
		Raw(Values.data(), Values.size() * sizeof(uint32_t));
		return Values;
	}
	// Enums are range-checked so a flipped bit cannot smuggle in an out-of-range value.
	template <typename TEnum>
	TEnum Enum(TEnum Last)
	{
		// An out-of-range value is still returned, with Ok cleared; the caller has to drop the
		// whole entry, as DeserializeCacheEntry does.
		const uint8_t Value = U8();
		if (Value > static_cast<uint8_t>(Last))
		{
			Ok = false;
		}
		return static_cast<TEnum>(Value);
	}
};

// ReadReflection must mirror this field by field, including the one-byte width of enums and flags.
void WriteReflection(FWriter& W, const FReflection& R)
{
	W.U32(static_cast<uint32_t>(R.UniformBlocks.size()));
	for (const FUniformBlock& Block : R.UniformBlocks)
	{
		W.Str(Block.Name);
		W.U32(Block.Set);
		W.U32(Block.Binding);
		W.U32(Block.Size);
		W.U32(static_cast<uint32_t>(Block.Members.size()));
		for (const FUniformMember& M : Block.Members)
		{
			W.Str(M.Name);
			W.U32(M.Offset);
			W.U32(M.Size);
			W.U8(M.bActive ? 1 : 0);
			W.U8(static_cast<uint8_t>(M.ScalarType));
			W.U32(M.Rows);
			W.U32(M.Columns);
			W.U32s(M.ArrayDims);
			W.U32(M.ArrayStride);
			W.U8(static_cast<uint8_t>(M.MatrixDecoration));
			W.U32(M.MatrixStride);
		}
	}
	W.U32(static_cast<uint32_t>(R.Resources.size()));
	for (const FResource& Res : R.Resources)
	{
		W.Str(Res.Name);
		W.U8(static_cast<uint8_t>(Res.Kind));
		W.U32(Res.Set);
		W.U32(Res.Binding);
		W.U8(static_cast<uint8_t>(Res.Dim));
		W.U8(Res.bArrayed ? 1 : 0);
		W.U32(Res.DescriptorCount);
	}
	W.U32(static_cast<uint32_t>(R.Inputs.size()));
	for (const FStageInput& In : R.Inputs)
	{
		W.Str(In.Name);
		W.U32(In.Location);
		W.U8(static_cast<uint8_t>(In.ScalarType));
		W.U32(In.Components);
	}
}

bool ReadBool(FReader& Rd)
{
	const uint8_t Value = Rd.U8();
	// WriteReflection stores 0 or 1, so another value means damaged data.
	if (Value > 1)
	{
		Rd.Ok = false;
	}
	return Value == 1;
}

void ReadReflection(FReader& Rd, FReflection& R)
{
	// After a failed read the remaining fields come back as zero or empty, so these loops can run
	// on without checking Ok each time.
	R.UniformBlocks.resize(Rd.Count());
	for (FUniformBlock& Block : R.UniformBlocks)
	{
		Block.Name = Rd.Str();
		Block.Set = Rd.U32();
		Block.Binding = Rd.U32();
		Block.Size = Rd.U32();
		Block.Members.resize(Rd.Count());
		for (FUniformMember& M : Block.Members)
		{
			M.Name = Rd.Str();
			M.Offset = Rd.U32();
			M.Size = Rd.U32();
			M.bActive = ReadBool(Rd);
			// The argument is the highest value accepted. An enumerator placed after it would be
			// written without complaint and then refused here, so the argument has to move along
			// with the enum.
			M.ScalarType = Rd.Enum(EScalarType::Struct);
			M.Rows = Rd.U32();
			M.Columns = Rd.U32();
			M.ArrayDims = Rd.U32s();
			M.ArrayStride = Rd.U32();
			M.MatrixDecoration = Rd.Enum(EMatrixDecoration::RowMajor);
			M.MatrixStride = Rd.U32();
		}
	}
	R.Resources.resize(Rd.Count());
	for (FResource& Res : R.Resources)
	{
		Res.Name = Rd.Str();
		Res.Kind = Rd.Enum(EResourceKind::StorageBuffer);
		Res.Set = Rd.U32();
		Res.Binding = Rd.U32();
		Res.Dim = Rd.Enum(ETextureDim::Buffer);
		Res.bArrayed = ReadBool(Rd);
		Res.DescriptorCount = Rd.U32();
	}
	R.Inputs.resize(Rd.Count());
	for (FStageInput& In : R.Inputs)
	{
		In.Name = Rd.Str();
		In.Location = Rd.U32();
		In.ScalarType = Rd.Enum(EScalarType::Struct);
		In.Components = Rd.U32();
	}
}

std::string_view AsChars(const uint8_t* Data, size_t Size)
{
	return std::string_view(reinterpret_cast<const char*>(Data), Size);
}

} // namespace

uint64_t Fnv1a64(std::string_view Bytes, uint64_t Seed)
{
	// Empty input returns Seed unchanged, which lets a caller hash pieces in sequence and get the
	// same result as for the joined bytes.
	uint64_t Hash = Seed;
	for (char C : Bytes)
	{
		// The cast matters where char is signed: byte 0x80 would otherwise extend to a negative
		// value and flip the upper 56 bits of the hash as well.
		Hash ^= static_cast<uint8_t>(C);
		Hash *= 0x100000001b3ull;
	}
	return Hash;
}

std::string HashToHex(uint64_t Hash)
{
	// Sixteen digits and the terminator. Zero padding keeps the width fixed: 0xab becomes
	// 00000000000000ab.
	char Text[17];
	std::snprintf(Text, sizeof(Text), "%016llx", static_cast<unsigned long long>(Hash));
	return Text;
}

std::string GetCacheFilePath(const std::string& CacheDir, const std::string& Hash)
{
	return (std::filesystem::path(CacheDir) / (Hash + ".spvcache")).string();
}

// Layout: magic, layout version, key, payload size, payload, FNV-1a of the payload.
std::vector<uint8_t> SerializeCacheEntry(const std::string& Hash, const FCacheEntry& Entry)
{
	// Built apart from the file because its size goes in front of it and the checksum covers these
	// bytes alone; the header fields are compared directly when read.
	FWriter Payload;
	Payload.U32(static_cast<uint32_t>(Entry.Includes.size()));
	for (const FIncludedFile& Include : Entry.Includes)
	{
		Payload.Str(Include.VirtualPath);
		Payload.U64(Include.ContentHash);
	}
	Payload.U32s(Entry.Spirv);
	WriteReflection(Payload, Entry.Reflection);

	FWriter File;
	File.U32(CacheMagic);
	File.U32(CacheLayoutVersion);
	File.Str(Hash);
	File.U64(Payload.Bytes.size());
	File.Raw(Payload.Bytes.data(), Payload.Bytes.size());
	File.U64(Fnv1a64(AsChars(Payload.Bytes.data(), Payload.Bytes.size())));
	// A member of a local is not moved implicitly on return, so without std::move the buffer would
	// be copied.
	return std::move(File.Bytes);
}

bool DeserializeCacheEntry(const std::vector<uint8_t>& Bytes, const std::string& Hash, FCacheEntry& Out)
{
	FReader File{Bytes.data(), Bytes.data() + Bytes.size()};
	// The || operands run left to right, which keeps the reads in file order. Str cannot be tried
	// on a file with another magic or layout version.
	if (File.U32() != CacheMagic || File.U32() != CacheLayoutVersion || File.Str() != Hash || !File.Ok)
	{
		return false;
	}
	const uint64_t PayloadSize = File.U64();
	if (!File.Ok || PayloadSize + sizeof(uint64_t) != static_cast<uint64_t>(File.End - File.Cursor))
	{
		return false;
	}
	const uint8_t* Payload = File.Cursor;
	File.Cursor += PayloadSize;
	if (File.U64() != Fnv1a64(AsChars(Payload, PayloadSize)) || !File.Ok)
	{
		return false;
	}

	// A second reader limited to the payload, so a bad count inside it cannot run on into the
	// checksum.
	FReader Rd{Payload, Payload + PayloadSize};
	FCacheEntry Entry;
	// Each include holds at least its name's length and its hash.
	Entry.Includes.resize(Rd.Count(sizeof(uint32_t) + sizeof(uint64_t)));
	for (FIncludedFile& Include : Entry.Includes)
	{
		Include.VirtualPath = Rd.Str();
		Include.ContentHash = Rd.U64();
	}
	Entry.Spirv = Rd.U32s();
	ReadReflection(Rd, Entry.Reflection);
	// Ending short of the payload's end is refused as well, because it means that writer and
	// reader disagree on the fields. The last two tests ask for a full SPIR-V header and its magic
	// number.
	if (!Rd.Ok || Rd.Cursor != Rd.End || Entry.Spirv.size() < 5 || Entry.Spirv[0] != 0x07230203u)
	{
		return false;
	}
	// Out is first touched here, so a refused file leaves the caller's entry as it was.
	Out = std::move(Entry);
	return true;
}

ECacheRead ReadCacheEntry(const std::string& Path, const std::string& Hash, FCacheEntry& Out)
{
	// Missing is told by the open itself: asking again later races with a writer renaming its
	// entry into place, and would call a file that appeared in between corrupt.
	const int File = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
	if (File < 0)
	{
		return errno == ENOENT ? ECacheRead::Missing : ECacheRead::Corrupt;
	}
	struct stat Info{};
	std::vector<uint8_t> Bytes;
	// Opening also succeeds for things such as a directory, which are reported as Corrupt. An
	// empty regular file passes this test and fails on the magic number instead.
	bool bRead = ::fstat(File, &Info) == 0 && S_ISREG(Info.st_mode) && Info.st_size <= MaxFileSize;
	if (bRead)
	{
		Bytes.resize(static_cast<size_t>(Info.st_size));
		size_t Done = 0;
		while (bRead && Done < Bytes.size())
		{
			// read may deliver less than asked for, so it is repeated from Done onward. A signal
			// is retried; a return of 0 means that the file ended before the size fstat gave, and
			// the entry counts as Corrupt.
			const ssize_t Got = ::read(File, Bytes.data() + Done, Bytes.size() - Done);
			if (Got < 0 && errno == EINTR)
			{
				continue;
			}
			bRead = Got > 0;
			Done += bRead ? static_cast<size_t>(Got) : 0;
		}
	}
	::close(File);
	return bRead && DeserializeCacheEntry(Bytes, Hash, Out) ? ECacheRead::Found : ECacheRead::Corrupt;
}

bool WriteCacheEntry(const std::string& Path, const std::string& Hash, const FCacheEntry& Entry, std::string& Error)
{
	namespace fs = std::filesystem;
	std::error_code Ec;
	// An existing directory is not an error here.
	fs::create_directories(fs::path(Path).parent_path(), Ec);
	if (Ec)
	{
		Error = "cannot create cache directory for " + Path + ": " + Ec.message();
		return false;
	}

	// Unique per process and per write, so parallel writers never share a temporary file.
	static std::atomic<uint64_t> WriteCounter{0};
	// Kept in the same directory as Path, so the rename stays within one file system and can
	// replace the old entry in one step.
	const std::string TempPath = Path + ".tmp." + std::to_string(::getpid()) + "." +
								 std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())) + "." +
								 std::to_string(WriteCounter.fetch_add(1));
	const std::vector<uint8_t> Bytes = SerializeCacheEntry(Hash, Entry);
	{
		std::ofstream File(TempPath, std::ios::binary | std::ios::trunc);
		File.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
		// Closed before the test because buffered bytes may not reach the disk until then, and a
		// full disk would show up only at this point.
		File.close();
		if (!File)
		{
			fs::remove(TempPath, Ec);
			Error = "cannot write cache file " + TempPath;
			return false;
		}
	}
	fs::rename(TempPath, Path, Ec);
	if (Ec)
	{
		// The message is built before the clean-up, since remove overwrites Ec.
		Error = "cannot rename " + TempPath + " to " + Path + ": " + Ec.message();
		fs::remove(TempPath, Ec);
		return false;
	}
	return true;
}

} // namespace ShaderCompilerBackend
