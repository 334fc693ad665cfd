#include "VulkanFaultIn.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace VulkanBackend
{
namespace
{
// The first touch of fresh memory waits for the kernel to zero its pages, on whichever thread
// touches it: on a CPU device the one queue thread that clears or copies into an image, one huge
// page after another. Here the pages of every new image are faulted in on several threads at
// once, while the program goes on recording.
class FFaultInWorkers
{
public:
	FFaultInWorkers()
	{
		const unsigned Count = std::max(1u, std::thread::hardware_concurrency());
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

	void Add(uintptr_t Begin, uintptr_t End)
	{
		{
			std::lock_guard Lock(Mutex);
			Parts.emplace_back(Begin, End);
			++Pending;
		}
		Wake.notify_one();
	}

	void Wait()
	{
		std::unique_lock Lock(Mutex);
		Done.wait(Lock, [this] { return Pending == 0; });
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
			const auto [Begin, End] = Parts.front();
			Parts.pop_front();
			Lock.unlock();
			madvise(reinterpret_cast<void*>(Begin), End - Begin, MADV_POPULATE_WRITE);
			Lock.lock();
			if (--Pending == 0)
			{
				Done.notify_all();
			}
		}
	}

	std::mutex Mutex;
	std::condition_variable Wake;
	std::condition_variable Done;
	std::deque<std::pair<uintptr_t, uintptr_t>> Parts;
	size_t Pending = 0;
	bool bStop = false;
	std::vector<std::thread> Threads;
};

FFaultInWorkers& GetWorkers()
{
	static FFaultInWorkers Workers;
	return Workers;
}
} // namespace

void StartFaultIn(void* Mapped, VkDeviceSize Size)
{
	constexpr uintptr_t Page = 4096;
	// A part for each huge page, so that no two threads wait on one.
	constexpr uintptr_t HugePage = uintptr_t(2) << 20;
	const uintptr_t Begin = reinterpret_cast<uintptr_t>(Mapped) & ~(Page - 1);
	const uintptr_t End = (reinterpret_cast<uintptr_t>(Mapped) + uintptr_t(Size) + Page - 1) & ~(Page - 1);
	FFaultInWorkers& Workers = GetWorkers();
	for (uintptr_t From = Begin; From < End;)
	{
		const uintptr_t To = std::min(End, (From + HugePage) & ~(HugePage - 1));
		Workers.Add(From, To);
		From = To;
	}
}

void WaitForFaultIns()
{
	GetWorkers().Wait();
}
} // namespace VulkanBackend
