/*
 * Checks the rules that turn file dialog settings into plain values: filter texts, start folder,
 * filter position, extension match, option bits and placement. The tests call free functions with
 * literal values and share no state, so they can run in any order. Most work through a table of
 * cases, where a new rule or edge is added as one more row.
 */
#include "core/filedialogrules.h"

#include <gtest/gtest.h>

namespace {

// Runs the splitting and the rewriting together, so one wanted list checks the number, the order
// and the wording of the filters.
std::vector<std::u16string> NameFilters(const std::u16string& filter) {
  std::vector<std::u16string> out;
  for (const TFileFilter& f : ParseFilter(filter)) out.push_back(NameFilterText(f));
  return out;
}

// A mask is added to the name unless the name already shows it, and that comparison minds case:
// "Sessions (*.zqp)" with "*.ZQP" ends up showing both. "*.*" turns into "*", and an empty mask
// after the bar also counts as "*".
TEST(FileDialogRules, FilterTextsBecomeNameFilters) {
  struct Case {
    std::u16string filter;
    std::vector<std::u16string> want;
  } cases[] = {
      {u"", {}},
      {u"*.*", {u"*"}},
      {u"Image files (*.img)|*.img|All files (*.*)|*.*", {u"Image files (*.img)", u"All files (*)"}},
      {u"Text files|*.txt;*.log", {u"Text files (*.txt *.log)"}},
      {u"Sessions (*.zqp)|*.ZQP", {u"Sessions (*.zqp) (*.ZQP)"}},
      {u"Pictures (*.bmp;*.jpg)|*.bmp; *.jpg", {u"Pictures (*.bmp *.jpg)"}},
      {u"Dangling", {u"Dangling"}},
      {u"Files|", {u"Files (*)"}},
      {u"Sätze (*.txt)|*.txt|", {u"Sätze (*.txt)"}},
  };
  // The char16_t units are narrowed one by one, which is good enough for a failure message.
  for (const Case& c : cases) EXPECT_EQ(NameFilters(c.filter), c.want) << std::string(c.filter.begin(), c.filter.end());
}

TEST(FileDialogRules, InitialDirDropsOneTrailingSlashExceptAtARoot) {
  struct Case {
    std::string in, out;
  } cases[] = {{"/home/user/", "/home/user"}, {"/home/user", "/home/user"}, {"/", "/"},
               {"C:/", "C:/"},                {"", ""},                     {"/a//", "/a/"}};
  for (const Case& c : cases) EXPECT_EQ(NormalizeInitialDir(c.in), c.out) << c.in;
}

// The position passed in counts from 1 and the result from 0, so 3 of 3 gives 2. Positions outside
// 1 to count, or an empty list, give 0.
TEST(FileDialogRules, FilterPositionFallsBackToFirst) {
  EXPECT_EQ(FilterPosition(1, 3), 0);
  EXPECT_EQ(FilterPosition(3, 3), 2);
  EXPECT_EQ(FilterPosition(4, 3), 0);
  EXPECT_EQ(FilterPosition(0, 3), 0);
  EXPECT_EQ(FilterPosition(1, 0), 0);
}

// The dot in the folder name "/a.d/x" does not make an extension. An empty wanted extension
// accepts any name, and case and a leading dot are ignored.
TEST(FileDialogRules, ExtensionDiffers) {
  struct Case {
    std::string name;
    std::u16string ext;
    bool differs;
  } cases[] = {{"/a/x.txt", u"txt", false}, {"/a/x.TXT", u"txt", false}, {"/a/x.log", u"txt", true},
               {"/a.d/x", u"txt", true},    {"/a/x.txt", u"", false},    {"/a/x.txt", u".txt", false}};
  for (const Case& c : cases) EXPECT_EQ(ExtensionDiffers(c.name, c.ext), c.differs) << c.name;
}

TEST(FileDialogRules, OptionsAreBitsInDeclaredOrder) {
  EXPECT_TRUE(HasOption(kDefaultOpenOptions, ofHideReadOnly));
  EXPECT_TRUE(HasOption(kDefaultOpenOptions, ofEnableSizing));
  EXPECT_FALSE(HasOption(kDefaultOpenOptions, ofAllowMultiSelect));
  EXPECT_EQ(OpenOptions({ofReadOnly}), 1u);
  EXPECT_EQ(OpenOptions({ofForceShowHidden}), 1u << 21);
}

TEST(FileDialogRules, PlacementCentresAcrossAndAThirdDown) {
  // Left is 1920 + (1280 - 600) / 2 = 2260 and Top is (1024 - 400) / 3 = 208.
  TDialogOrigin o = PlaceDialog(1920, 0, 1280, 1024, 600, 400);
  EXPECT_EQ(o.Left, 1920 + 340);
  EXPECT_EQ(o.Top, 208);
  // No clamping takes place: (800 - 1000) / 2 and (600 - 900) / 3 both give -100.
  o = PlaceDialog(0, 0, 800, 600, 1000, 900);  // larger than the monitor
  EXPECT_EQ(o.Left, -100);
  EXPECT_EQ(o.Top, -100);
}

}  // namespace
