#include "HostPixels.h"

#include <algorithm>
#include <future>
#include <stdexcept>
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
	const size_t Threads = std::max(1u, std::thread::hardware_concurrency());
	const size_t Pixels = size_t(std::max(Width, 0)) * size_t(Height);
	Bands = int32(std::clamp<size_t>(Pixels / std::max<size_t>(PixelsPerBand, 1), 1, std::min<size_t>(Threads, size_t(std::max(Height, 1)))));
}

void FHostRowBands::Run(const std::function<void(int32 Band)>& Work) const
{
	std::vector<std::future<void>> Others;
	for (int32 Band = 1; Band < Bands; ++Band)
	{
		Others.push_back(std::async(std::launch::async, Work, Band));
	}
	std::exception_ptr Error;
	try
	{
		Work(0);
	}
	catch (...)
	{
		Error = std::current_exception();
	}
	// Every band ends before the caller's buffers go.
	for (std::future<void>& Other : Others)
	{
		try
		{
			Other.get();
		}
		catch (...)
		{
			if (!Error)
			{
				Error = std::current_exception();
			}
		}
	}
	if (Error)
	{
		std::rethrow_exception(Error);
	}
}
