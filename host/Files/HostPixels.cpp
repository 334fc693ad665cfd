#include "HostPixels.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

FHostPixelView::FHostPixelView(const FHostPixels& Pixels)
	: Width(Pixels.Width), Height(Pixels.Height), Kind(Pixels.Kind)
{
	const size_t Values = size_t(Width) * size_t(Height) * 4;
	const bool bWhole = Kind == EHostPixels::Srgb8 ? Pixels.Bytes.size() == Values : Pixels.Floats.size() == Values;
	if (Width < 0 || Height < 0 || !bWhole)
	{
		throw std::logic_error("an image's pixels do not match its size");
	}
	Data = Kind == EHostPixels::Srgb8 ? Pixels.Bytes.data() : reinterpret_cast<const uint8*>(Pixels.Floats.data());
	RowPitch = size_t(Width) * (Kind == EHostPixels::Srgb8 ? 4 : 16);
}

FHostRowBands::FHostRowBands(int32 Width, int32 InHeight, size_t PixelsPerBand) : Height(std::max(InHeight, 0))
{
	const size_t Pixels = size_t(std::max(Width, 0)) * size_t(Height);
	const size_t PerBand = std::max<size_t>(PixelsPerBand, 1);
	Bands = int32(std::clamp<size_t>((Pixels + PerBand - 1) / PerBand, 1, size_t(std::max(Height, 1))));
}

namespace
{
// One Run's bands. The caller's frame owns it; it leaves the pool's list before Run returns.
struct FBandJob
{
	const std::function<void(int32 Band)>* Work = nullptr;
	int32 Bands = 0;
	int32 Next = 0;
	int32 Finished = 0;
	std::exception_ptr Error;
	std::condition_variable AllFinished;
};

// Threads that every Run in the process shares, at most one a core besides the callers: runs side
// by side (the six faces of a cube) split the cores between them rather than each starting a
// thread a core, and no run pays for starting threads once they are there.
class FBandPool
{
public:
	static FBandPool& Get()
	{
		// Never destroyed: its threads wait on it until the process ends.
		static FBandPool& Pool = *new FBandPool;
		return Pool;
	}

	void Run(FBandJob& Job)
	{
		std::unique_lock Lock(Mutex);
		Jobs.push_back(&Job);
		StartWorkers();
		Wake.notify_all();
		// The caller works on its own bands only, so that it waits for no other run.
		while (TakeAndRun(Job, Lock))
		{
		}
		Job.AllFinished.wait(Lock, [&Job] { return Job.Finished == Job.Next; });
		Jobs.erase(std::find(Jobs.begin(), Jobs.end(), &Job));
	}

private:
	FBandPool() : MaxWorkers(int32(std::max(1u, std::thread::hardware_concurrency())) - 1) {}

	// Starts threads while there are fewer than the bands waiting could use, up to MaxWorkers.
	// Called with the mutex held.
	void StartWorkers()
	{
		int32 Waiting = 0;
		for (const FBandJob* Job : Jobs)
		{
			Waiting += Job->Bands - Job->Next;
		}
		// The caller takes one band itself.
		while (Workers < MaxWorkers && Workers < Waiting - 1)
		{
			try
			{
				std::thread([this] { WorkForever(); }).detach();
			}
			catch (...)
			{
				// No more threads (std::system_error, or std::bad_alloc for the thread's state):
				// the bands run on those there are. Nothing may leave Run while Job is listed.
				return;
			}
			++Workers;
		}
	}

	// Runs Job's next band, if any, with Lock released while it runs.
	bool TakeAndRun(FBandJob& Job, std::unique_lock<std::mutex>& Lock)
	{
		if (Job.Next >= Job.Bands)
		{
			return false;
		}
		const int32 Band = Job.Next++;
		Lock.unlock();
		std::exception_ptr Error;
		try
		{
			(*Job.Work)(Band);
		}
		catch (...)
		{
			Error = std::current_exception();
		}
		Lock.lock();
		if (Error)
		{
			if (!Job.Error)
			{
				Job.Error = Error;
			}
			// No band starts after a failure.
			Job.Bands = Job.Next;
		}
		if (++Job.Finished == Job.Next && Job.Next >= Job.Bands)
		{
			Job.AllFinished.notify_all();
		}
		return true;
	}

	void WorkForever()
	{
		std::unique_lock Lock(Mutex);
		for (;;)
		{
			const auto Open = std::find_if(Jobs.begin(), Jobs.end(), [](const FBandJob* Job) { return Job->Next < Job->Bands; });
			if (Open == Jobs.end())
			{
				Wake.wait(Lock);
				continue;
			}
			TakeAndRun(**Open, Lock);
		}
	}

	const int32 MaxWorkers;
	std::mutex Mutex;
	std::condition_variable Wake;
	std::vector<FBandJob*> Jobs;
	int32 Workers = 0;
};
}

void FHostRowBands::Run(const std::function<void(int32 Band)>& Work) const
{
	FBandJob Job;
	Job.Work = &Work;
	Job.Bands = Bands;
	FBandPool::Get().Run(Job);
	if (Job.Error)
	{
		std::rethrow_exception(Job.Error);
	}
}
