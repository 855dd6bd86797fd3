// Filling the placeholders of a translated text. A translation is data, not
// a format: its placeholders are replaced as text, so a language file with
// a stray or missing placeholder shows it as written and never reaches
// printf.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

// Replaces the placeholders %s, %d, %u, %D and %f of text, in order, by values;
// "%%" becomes "%". Placeholders beyond the values, and any other "%"
// sequence, stay as they are.
std::u16string FillPlaceholders(const std::u16string& text, std::initializer_list<std::u16string> values);

// The format placeholders of text in order, each as written ("%s", "%d",
// "%5.2f", "%lu", "%p"): a "%", flags out of "-+#0", a width, a precision,
// a length ("h", "l", "ll", "z", "j", "t", "L") and a conversion letter out
// of "diouxXeEfgGcspD". "%%" and a "%" not followed by such a sequence are
// not placeholders.
std::vector<std::u16string> FormatPlaceholders(const std::u16string& text);

// True when both texts hold the same placeholders in the same order, so
// that a translation can take the values meant for the English text.
bool SamePlaceholders(const std::u16string& english, const std::u16string& translation);
