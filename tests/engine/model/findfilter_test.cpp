// The find dialog's tests of one item: the name mask, and the type, size and
// date filters that apply only while the search options are open.
#include "engine/model/findfilter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/support/fakefs.h"

namespace {

using testsupport::FakeDirectory;
using testsupport::FakeFile;

// The cast comes before the shift, so 4 * kGiB is computed in 64 bits as 4294967296, one more than
// an unsigned 32-bit number can hold.
constexpr int64_t kGiB = int64_t(1) << 30;

// Packs a DOS date word: years since 1980 from bit 9, the month from bit 5, the day in the low
// five bits. 5 March 2024 gives 44 * 512 + 3 * 32 + 5 = 22629. Nothing is range checked, and the
// "month 13" row depends on that.
uint16_t DosDate(int year, int month, int day) { return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day); }
// The low five bits, which hold the seconds in steps of two, stay 0, so times made here fall on a
// full minute: 12:00 is 12 * 2048 = 24576.
uint16_t DosTime(int hour, int minute) { return static_cast<uint16_t>((hour << 11) | (minute << 5)); }

// Sets no date words; the "unknown date" row relies on that.
std::unique_ptr<TCustomItem> File(const std::u16string& name, int64_t size = 0) {
  auto file = std::make_unique<FakeFile>();
  file->Name = name;
  file->Size = size;
  return file;
}

std::unique_ptr<TCustomItem> Folder(const std::u16string& name, uint32_t flags = 0) {
  auto folder = std::make_unique<FakeDirectory>();
  folder->Name = name;
  folder->Flags = flags;
  return folder;
}

// A file modified at the given local time, with other dates in its other pairs.
std::unique_ptr<TCustomItem> Modified(int year, int month, int day, int hour) {
  auto file = File(u"dated.txt");
  file->ModifiedDate = DosDate(year, month, day);
  file->ModifiedTime = DosTime(hour, 0);
  // The created and accessed dates lie on either side of the range March() sets, so a filter that
  // read the wrong pair would miss the file. The same dates make the fdCreated and fdLastAccess
  // rows expect no hit for a file modified inside the range.
  file->CreatedDate = DosDate(2001, 1, 1);
  file->AccessedDate = DosDate(2030, 1, 1);
  return file;
}

// The plain word gets a star on both sides, while a name that already has a wildcard or a dot is
// kept as typed, so "a.b" does not find "xa.b".
TEST(FindMask, EmptyFindsEverythingAndAPlainWordIsFoundInside) {
  EXPECT_EQ(FindMaskFromName(u""), u"*");
  EXPECT_EQ(FindMaskFromName(u"note"), u"*note*");
  EXPECT_EQ(FindMaskFromName(u"*.txt"), u"*.txt");
  EXPECT_EQ(FindMaskFromName(u"a.b"), u"a.b");
}

// Zero and negative input both give a bound of 0. 4194304 KB is exactly 2^32 bytes, which would
// become 0 in 32 bits, and the largest 32-bit signed count must still give 2199023254528.
TEST(FindSize, BoundsInKilobytesKeepTheirFullValue) {
  EXPECT_EQ(FindSizeBoundFromKB(0), 0u);
  EXPECT_EQ(FindSizeBoundFromKB(-3), 0u);
  EXPECT_EQ(FindSizeBoundFromKB(1), 1024u);
  EXPECT_EQ(FindSizeBoundFromKB(4194304), uint64_t(4) * kGiB);
  EXPECT_EQ(FindSizeBoundFromKB(2147483647), uint64_t(2147483647) * 1024);
}

// One row of the table. The criteria and the item are given as functions, so each row builds its
// own when the loop reaches it and no row sees what another one changed.
struct HitCase {
  const char* what;
  const char16_t* mask;
  std::function<void(TFindCriteria&)> setUp;
  std::function<std::unique_ptr<TCustomItem>()> item;
  // Handed to IsHit as its second argument. The last three rows show its effect: a folder then
  // needs ifDeleted to be a hit, a file does not.
  bool inDeleted;
  bool hit;
};

void Open(TFindCriteria& c) { c.optionsOpen = true; }
// The extensions carry their dot. That is why a file named just "txt" is no hit, while "A.TXT" is
// one, as case does not count here.
void TypeTxt(TFindCriteria& c) {
  c.optionsOpen = true;
  c.typeFilter = true;
  c.extensions = {u".txt", u".log"};
}
std::function<void(TFindCriteria&)> Size(TFindSizeKind kind, int64_t kilobytes) {
  // Captures by value, because the returned function runs in the test's loop, long after these
  // parameters are gone.
  return [=](TFindCriteria& c) {
    c.optionsOpen = true;
    c.sizeFilter = true;
    c.sizeKind = kind;
    c.sizeBound = FindSizeBoundFromKB(kilobytes);
  };
}
// Modified dates from 1 March 2024 00:00 to 10 March 2024 00:00.
std::function<void(TFindCriteria&)> March(TFindDateKind kind = fdModified) {
  return [=](TFindCriteria& c) {
    c.optionsOpen = true;
    c.dateFilter = true;
    c.dateKind = kind;
    c.dateFrom = EncodeDateTime(2024, 3, 1, 0, 0, 0);
    // The end is the first moment of 10 March, so a file of that day at 08:00 is outside, while
    // one of 1 March at 00:00 is inside.
    c.dateTo = EncodeDateTime(2024, 3, 10, 0, 0, 0);
  };
}

TEST(FindFilter, DecidesHitsAsTheSearchOptionsSay) {
  auto none = [](TFindCriteria&) {};
  // The size rows sit right at the bounds: 1 KB lets 1024 bytes pass as minimum and as maximum,
  // 1023 and 1025 fail. 4194303 KB is 1024 bytes short of 4 GiB. A minimum of 5 GiB cut to 32 bits
  // would be 1 GiB and would wrongly let the 4 GiB file through. A type or size filter rules out
  // folders, even with a minimum of 0, but a date filter does not.
  const HitCase cases[] = {
      {"mask ignores case with the options closed", u"*note*", none, [] { return File(u"MyNote.TXT"); }, false, true},
      {"case-sensitive needs the options open", u"*note*",
       [](TFindCriteria& c) { c.caseSensitive = true; }, [] { return File(u"MyNote.TXT"); }, false, true},
      {"case-sensitive mask", u"*note*", [](TFindCriteria& c) { Open(c); c.caseSensitive = true; },
       [] { return File(u"MyNote.TXT"); }, false, false},
      {"case-sensitive mask, same case", u"*note*", [](TFindCriteria& c) { Open(c); c.caseSensitive = true; },
       [] { return File(u"mynote.txt"); }, false, true},
      {"name outside the mask", u"*note*", none, [] { return File(u"report.doc"); }, false, false},
      {"filters need the options open", u"*",
       [](TFindCriteria& c) { TypeTxt(c); c.optionsOpen = false; }, [] { return File(u"a.doc"); }, false, true},
      {"type by extension without case", u"*", TypeTxt, [] { return File(u"A.TXT"); }, false, true},
      {"type of another extension", u"*", TypeTxt, [] { return File(u"a.doc"); }, false, false},
      {"type and a name without extension", u"*", TypeTxt, [] { return File(u"txt"); }, false, false},
      {"type without extensions", u"*", [](TFindCriteria& c) { TypeTxt(c); c.extensions.clear(); },
       [] { return File(u"a.txt"); }, false, false},
      {"folder with the type filter", u"*", TypeTxt, [] { return Folder(u"x.txt"); }, false, false},
      {"folder with the size filter", u"*", Size(fsMinimum, 0), [] { return Folder(u"docs"); }, false, false},
      {"folder with the options open", u"*", Open, [] { return Folder(u"docs"); }, false, true},
      {"minimum reached", u"*", Size(fsMinimum, 1), [] { return File(u"a", 1024); }, false, true},
      {"minimum missed", u"*", Size(fsMinimum, 1), [] { return File(u"a", 1023); }, false, false},
      {"maximum kept", u"*", Size(fsMaximum, 1), [] { return File(u"a", 1024); }, false, true},
      {"maximum passed", u"*", Size(fsMaximum, 1), [] { return File(u"a", 1025); }, false, false},
      {"4 GiB file, minimum below 4 GiB", u"*", Size(fsMinimum, 4194303), [] { return File(u"big", 4 * kGiB); }, false,
       true},
      {"4 GiB file, maximum below 4 GiB", u"*", Size(fsMaximum, 4194303), [] { return File(u"big", 4 * kGiB); }, false,
       false},
      {"bound of 4 GiB and more is used whole", u"*", Size(fsMinimum, 5 * 1024 * 1024),
       [] { return File(u"big", 4 * kGiB); }, false, false},
      {"maximum of 5 GiB", u"*", Size(fsMaximum, 5 * 1024 * 1024), [] { return File(u"big", 4 * kGiB); }, false, true},
      {"date inside the range", u"*", March(), [] { return Modified(2024, 3, 5, 12); }, false, true},
      {"date at the start of the range", u"*", March(), [] { return Modified(2024, 3, 1, 0); }, false, true},
      {"date before the range", u"*", March(), [] { return Modified(2024, 2, 29, 23); }, false, false},
      {"the range ends at 00:00 of its last day", u"*", March(), [] { return Modified(2024, 3, 10, 8); }, false, false},
      {"created pair", u"*", March(fdCreated), [] { return Modified(2024, 3, 5, 12); }, false, false},
      {"last-access pair", u"*", March(fdLastAccess), [] { return Modified(2024, 3, 5, 12); }, false, false},
      {"unknown date", u"*", March(), [] { return File(u"nodate.txt"); }, false, false},
      {"month 13", u"*", March(),
       [] {
         auto f = Modified(2024, 3, 5, 12);
         // Month 13 still fits the four month bits, so the word itself is well formed but names no
         // calendar date; such an item must not be a hit.
         f->ModifiedDate = DosDate(2024, 13, 5);
         return f;
       },
       false, false},
      {"folder in range", u"*", March(),
       [] {
         auto f = Folder(u"dated");
         // The day is well inside the range, so the row does not depend on the folder's time word,
         // which is not set.
         f->ModifiedDate = DosDate(2024, 3, 2);
         return f;
       },
       false, true},
      {"folder in Deleted, not flagged", u"*", none, [] { return Folder(u"docs"); }, true, false},
      {"folder in Deleted, flagged", u"*", none, [] { return Folder(u"docs", ifDeleted); }, true, true},
      {"file in Deleted, not flagged", u"*", none, [] { return File(u"a.txt"); }, true, true},
  };
  for (const HitCase& c : cases) {
    // New criteria for each row, so an option opened by one row cannot leak into the next.
    TFindCriteria criteria;
    criteria.mask = c.mask;
    c.setUp(criteria);
    // Built after setUp has run, so that the filter sees the finished criteria; these are declared
    // first and therefore outlive it.
    const TFindFilter filter(criteria);
    const std::unique_ptr<TCustomItem> item = c.item();
    EXPECT_EQ(filter.IsHit(*item, c.inDeleted), c.hit) << c.what;
  }
}

}  // namespace
