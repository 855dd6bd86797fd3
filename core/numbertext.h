// Whole numbers typed by the user and counts put into translated texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reads a whole decimal number: optional blanks around it, an optional sign,
// then digits only. Returns nothing for any other text and for values outside
// the Int64 range.
std::optional<int64_t> ParseWholeNumber(std::u16string_view text);

// The decimal digits of n as a wide text.
std::u16string NumberText(int64_t n);

// The (translated) text with its first placeholder filled with n in decimal
// (FillPlaceholders); a text without one comes back unchanged.
std::u16string FormatCountText(const std::u16string& text, int64_t n);
