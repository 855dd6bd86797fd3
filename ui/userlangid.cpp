/*
 * Translates between locale names and Windows language ids by linear search of two constant
 * tables. A name is tried whole against the country table first, then by its language part alone;
 * the way back uses only the language table, so the country is lost.
 */
#include "ui/userlangid.h"

#include <string>

namespace {

struct Primary {
  const char* code;
  int32_t id;
};

// ISO 639-1 codes and their Windows primary language ids.
constexpr Primary kPrimaries[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
    {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E},
    {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14},
    {"nn", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B},
    {"sq", 0x1C}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F}, {"ur", 0x20}, {"id", 0x21}, {"uk", 0x22},
    {"be", 0x23}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27}, {"fa", 0x29}, {"vi", 0x2A},
    {"hy", 0x2B}, {"eu", 0x2D}, {"mk", 0x2F}, {"af", 0x36}, {"ka", 0x37}, {"hi", 0x39}, {"ms", 0x3E},
    {"kk", 0x3F}, {"sw", 0x41}, {"gl", 0x56},
};

// Here id is the complete language id, returned as it stands; Primary holds only the low 10 bits.
struct Sub {
  const char* locale;
  int32_t id;
};

// Countries whose sub-language is not the language's default (1).
constexpr Sub kSubs[] = {
    {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"en_NZ", 0x1409}, {"en_IE", 0x1809},
    {"en_ZA", 0x1C09}, {"de_CH", 0x0807}, {"de_AT", 0x0C07}, {"de_LU", 0x1007}, {"de_LI", 0x1407},
    {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"fr_LU", 0x140C}, {"it_CH", 0x0810},
    {"nl_BE", 0x0813}, {"sv_FI", 0x081D}, {"pt_PT", 0x0816}, {"es_ES", 0x0C0A}, {"es_MX", 0x080A},
    {"es_AR", 0x2C0A}, {"zh_CN", 0x0804}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004}, {"nn_NO", 0x0814},
    {"ar_EG", 0x0C01}, {"ar_IQ", 0x0801},
};

constexpr int32_t kEnglishUS = 0x0409;

}  // namespace

int32_t LangIDFromLocaleName(std::string_view name) {
  // Drop ".charset" and "@modifier".
  const size_t end = name.find_first_of(".@");
  if (end != std::string_view::npos) name = name.substr(0, end);
  std::string locale(name);
  // The tables spell names with '_', so "de-CH" must become "de_CH" to match; case is not folded.
  for (char& c : locale)
    if (c == '-') c = '_';
  for (const Sub& s : kSubs)
    if (locale == s.locale) return s.id;
  // Without '_' find gives npos and substr keeps the whole name, as for "ja".
  const std::string language = locale.substr(0, locale.find('_'));
  // "pt_BR" is not in kSubs, so "pt" gives 0x0400 | 0x16 = 0x0416.
  for (const Primary& p : kPrimaries)
    if (language == p.code) return (1 << 10) | p.id;
  return kEnglishUS;
}

std::string LanguageCodeOfLangID(int32_t id) {
  // The first match wins: "nb", "no" and "nn" share 0x14, so 0x0814 gives "nb"; keep "nb" first.
  for (const Primary& p : kPrimaries)
    if ((id & 0x3FF) == p.id) return p.code;
  return "en";
}
