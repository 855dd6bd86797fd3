// The global translation routine: every English text that the program shows
// passes through Translate, always with a string literal, so that the texts
// can be collected from the sources.
#pragma once

#include <string>

// Maps an English user-visible text (8-bit) to the current language (wide).
// Without an active language it returns the trimmed English text.
std::u16string Translate(const std::string& english);

// The current language's abbreviation (`actLangAbbrev`) for the "%langcode%"
// placeholder: nullptr when no translation object exists, an empty text
// while no language is active.
const std::string* CurrentLangAbbrev();
