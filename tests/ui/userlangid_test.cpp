/*
 * Checks the conversions between locale names and the numeric language ids of the language files.
 * LangIDFromLocaleName turns a name into an id, and LanguageCodeOfLangID turns an id into a
 * two-letter code without the country, so the way back is not exact. Both fall back to English for
 * input they do not know.
 */
#include "ui/userlangid.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>

#include "tests/support/casename.h"

namespace {

struct LangCase {
  const char* locale;
  int32_t id;
};

// GoogleTest finds this by argument lookup; without it a case would be printed as raw bytes. The
// quotes make the empty name visible.
void PrintTo(const LangCase& c, std::ostream* os) { *os << '"' << c.locale << '"'; }

class UserLangID : public ::testing::TestWithParam<LangCase> {};

TEST_P(UserLangID, MapsLocaleNames) {
  EXPECT_EQ(LangIDFromLocaleName(GetParam().locale), GetParam().id) << GetParam().locale;
}

INSTANTIATE_TEST_SUITE_P(Names, UserLangID,
                         ::testing::Values(LangCase{"de_DE", 0x0407}, LangCase{"de_CH.UTF-8", 0x0807},
                                           LangCase{"de-AT", 0x0C07}, LangCase{"ja_JP.eucJP@x", 0x0411},
                                           LangCase{"fr", 0x040C}, LangCase{"pt_BR", 0x0416},
                                           LangCase{"pt_PT", 0x0816}, LangCase{"en_GB", 0x0809},
                                           LangCase{"C", 0x0409}, LangCase{"POSIX", 0x0409}, LangCase{"", 0x0409},
                                           LangCase{"xx_YY", 0x0409}),
                         testsupport::PrintedCaseName());

// The language files' ids back to the language codes Qt's locale takes; the
// country does not matter, an unknown language is English.
TEST(LanguageCodeOfLangID, GivesThePrimaryLanguage) {
  // 0x0407 and 0x0807 differ in the country part and share the low byte 0x07, so both give "de".
  const std::pair<int32_t, const char*> cases[] = {
      {0x0407, "de"}, {0x0807, "de"}, {0x0411, "ja"}, {0x0409, "en"}, {0x0809, "en"}, {0x0416, "pt"}, {0, "en"}, {0x7F, "en"}};
  for (const auto& [id, code] : cases) EXPECT_EQ(LanguageCodeOfLangID(id), code) << id;
}

}  // namespace
