#include "VulkanFaultIn.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace VulkanBackend
{
namespace
{
struct FPart
{
	VkDeviceMemory Memory;
	uintptr_t Begin;
	uintptr_t End;
};

constexpr uintptr_t Page = 4096;

// One write to each page faults it in as the program's first write would, under the lock of its
// own mapping only: MADV_POPULATE_WRITE holds the lock of the whole address space meanwhile, and
// every allocation that maps memory on another thread waits for it. Adding zero keeps what the
// host or the device wrote there already.
void TouchPages(const FPart& Part)
{
	for (uintptr_t At = Part.Begin; At < Part.End; At += Page)
	{
		__atomic_fetch_add(reinterpret_cast<uint8_t*>(At), uint8_t(0), __ATOMIC_RELAXED);
	}
}

// The first touch of fresh memory waits for the kernel to zero its pages, on whichever thread
// touches it: on a CPU device the one queue thread that clears or copies into an image, one huge
// page after another. Here the pages of every new image are faulted in on several threads at
// once, while the program goes on recording.
class FFaultInWorkers
{
public:
	FFaultInWorkers()
	{
		// A quarter of the cores: more take CPU from a CPU device's own threads, which draw
		// meanwhile, and made whole runs slower.
		const unsigned Count = std::max(1u, (std::thread::hardware_concurrency() + 3) / 4);
		for (unsigned i = 0; i < Count; ++i)
		{
			Threads.emplace_back([this] { Run(); });
		}
	}

	~FFaultInWorkers()
	{
		{
			std::lock_guard Lock(Mutex);
			bStop = true;
		}
		Wake.notify_all();
		for (std::thread& Thread : Threads)
		{
			Thread.join();
		}
	}

	void Add(const FPart& Part)
	{
		{
			std::lock_guard Lock(Mutex);
			Parts.push_back(Part);
		}
		Wake.notify_one();
	}

	void End(VkDeviceMemory Memory)
	{
		std::unique_lock Lock(Mutex);
		std::erase_if(Parts, [Memory](const FPart& Part) { return Part.Memory == Memory; });
		Done.wait(Lock, [this, Memory] { return std::find(Running.begin(), Running.end(), Memory) == Running.end(); });
	}

	void Wait()
	{
		std::unique_lock Lock(Mutex);
		Done.wait(Lock, [this] { return Parts.empty() && Running.empty(); });
	}

private:
	void Run()
	{
		std::unique_lock Lock(Mutex);
		for (;;)
		{
			Wake.wait(Lock, [this] { return bStop || !Parts.empty(); });
			if (Parts.empty())
			{
				return;
			}
			const FPart Part = Parts.front();
			Parts.pop_front();
			Running.push_back(Part.Memory);
			Lock.unlock();
			TouchPages(Part);
			Lock.lock();
			Running.erase(std::find(Running.begin(), Running.end(), Part.Memory));
			Done.notify_all();
		}
	}

	std::mutex Mutex;
	std::condition_variable Wake;
	std::condition_variable Done;
	std::deque<FPart> Parts;
	// The memory of each part under way, one entry a part.
	std::vector<VkDeviceMemory> Running;
	bool bStop = false;
	std::vector<std::thread> Threads;
};

FFaultInWorkers& GetWorkers()
{
	static FFaultInWorkers Workers;
	return Workers;
}
} // namespace

void StartFaultIn(VkDeviceMemory Memory, void* Mapped, VkDeviceSize Size)
{
	// A part for each huge page, so that no two threads wait on one.
	constexpr uintptr_t HugePage = uintptr_t(2) << 20;
	const uintptr_t Begin = reinterpret_cast<uintptr_t>(Mapped) & ~(Page - 1);
	const uintptr_t End = (reinterpret_cast<uintptr_t>(Mapped) + uintptr_t(Size) + Page - 1) & ~(Page - 1);
	FFaultInWorkers& Workers = GetWorkers();
	for (uintptr_t From = Begin; From < End;)
	{
		const uintptr_t To = std::min(End, (From + HugePage) & ~(HugePage - 1));
		Workers.Add({Memory, From, To});
		From = To;
	}
}

void EndFaultIn(VkDeviceMemory Memory)
{
	GetWorkers().End(Memory);
}

void WaitForFaultIns()
{
	GetWorkers().Wait();
}
} // namespace VulkanBackend
