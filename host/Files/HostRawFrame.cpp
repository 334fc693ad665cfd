#include "HostRawFrame.h"

#include "HostCommand.h"

#include <algorithm>

std::vector<uint8> ReadRawFrame(FHostByteSource& Source, uint64 Needed, const std::string& What)
{
	const std::string& Name = Source.GetName();
	if (Needed > HostMaxFrameBytes)
	{
		FailUsage(Name + ": " + What + " takes " + std::to_string(Needed) + " bytes, more than the " + std::to_string(HostMaxFrameBytes >> 20) + " MiB the host reads");
	}
	const auto FailShort = [&](uint64 Held) { FailInput(Name + ": holds " + std::to_string(Held) + " bytes, " + What + " needs " + std::to_string(Needed)); };
	const std::optional<uint64> Known = Source.KnownRemaining();
	if (Known && *Known < Needed)
	{
		FailShort(*Known);
	}
	// A pipe or a device is read in growing steps, so that one that ends early never had the
	// whole frame's memory.
	const uint64 FirstStep = Known ? Needed : uint64(1) << 20;
	std::vector<uint8> Bytes;
	while (Bytes.size() < Needed)
	{
		const size_t Start = Bytes.size();
		const size_t Step = size_t(std::min<uint64>(Needed - Start, std::max<uint64>(Start, FirstStep)));
		Bytes.resize(Start + Step);
		const size_t Read = Source.Read(Bytes.data() + Start, Step);
		if (Read < Step)
		{
			FailShort(Start + Read);
		}
	}
	return Bytes;
}
