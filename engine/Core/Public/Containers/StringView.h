/*
 * Wraps std::u16string_view with 32-bit lengths and doesn't own the text, which must outlive the
 * view. Null text gives an empty view.
 */
#pragma once

#include "CoreTypes.h"
#include <string_view>

// A view of TCHAR text, as the engine's FStringView.
class FStringView
{
public:
	constexpr FStringView() = default;
	constexpr FStringView(const TCHAR* Text) : View(Text ? std::u16string_view(Text) : std::u16string_view()) {}
	// Takes Len units as they are, so the text needs no terminator, and GetData may not be
	// null-terminated.
	constexpr FStringView(const TCHAR* Text, int32 Len) : View(Text, size_t(Len)) {}
	constexpr FStringView(std::u16string_view InView) : View(InView) {}

	constexpr const TCHAR* GetData() const { return View.data(); }
	constexpr int32 Len() const { return int32(View.size()); }
	constexpr bool IsEmpty() const { return View.empty(); }
	constexpr std::u16string_view ToStdView() const { return View; }
	constexpr bool operator==(const FStringView& Other) const { return View == Other.View; }

private:
	std::u16string_view View;
};
