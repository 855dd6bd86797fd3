// Filling the placeholders of a translated text. A translation is data, not
// a format: its placeholders are replaced as text, so a language file with
// a stray or missing placeholder shows it as written and never reaches
// printf.
#pragma once

#include <initializer_list>
#include <string>

// Replaces the placeholders %s, %d, %D and %f of text, in order, by values;
// "%%" becomes "%". Placeholders beyond the values, and any other "%"
// sequence, stay as they are.
std::u16string FillPlaceholders(const std::u16string& text, std::initializer_list<std::u16string> values);
