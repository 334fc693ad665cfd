#include "HostPixels.h"

#include <stdexcept>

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
