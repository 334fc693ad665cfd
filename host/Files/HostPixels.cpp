#include "HostPixels.h"

#include <algorithm>
#include <atomic>
#include <future>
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

void FHostRowBands::Run(const std::function<void(int32 Band)>& Work) const
{
	std::atomic<int32> Next{0};
	std::mutex ErrorMutex;
	std::exception_ptr Error;
	const auto TakeBands = [&]
	{
		for (int32 Band = Next++; Band < Bands; Band = Next++)
		{
			try
			{
				Work(Band);
			}
			catch (...)
			{
				std::lock_guard Lock(ErrorMutex);
				if (!Error)
				{
					Error = std::current_exception();
				}
				Next = Bands;
			}
		}
	};
	const size_t Threads = std::min<size_t>(size_t(Bands), std::max(1u, std::thread::hardware_concurrency()));
	std::vector<std::future<void>> Others;
	try
	{
		for (size_t i = 1; i < Threads; ++i)
		{
			Others.push_back(std::async(std::launch::async, TakeBands));
		}
	}
	catch (const std::system_error&)
	{
		// No more threads: the bands left run on those there are.
	}
	TakeBands();
	// Every band ends before the caller's buffers go.
	for (std::future<void>& Other : Others)
	{
		Other.wait();
	}
	if (Error)
	{
		std::rethrow_exception(Error);
	}
}
