// The user's language as a Windows language id, which the language files
// name in their `mslangid` key: primary language in the low 10 bits, the
// country's sub-language above.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The id of a locale name such as "de_CH", "pt_BR.UTF-8" or "ja". A language
// without a known country gets its main country's sub-language (1); "C",
// "POSIX", an empty name and unknown languages give English (US), 0x0409.
int32_t LangIDFromLocaleName(std::string_view name);

// The ISO 639-1 code of a language id's primary language ("de" for 0x0407,
// "ja" for 0x0411); "en" for an unknown one.
std::string LanguageCodeOfLangID(int32_t id);
