/*
 * Checks the hex dump control against streams of known bytes, so the expected texts can be worked
 * out from offsets alone. The fixture keeps one shown control without a border; a test gives its
 * viewport an exact size in characters and lines, hands it a stream that stays the test's own,
 * moves about and reads rows back as text. The bytes in a row follow from the viewport's width,
 * and row count and addresses follow from the bytes in a row, so several tests first assert
 * sixteen a row. Where reading matters, grab forces a paint and the stream's BytesRead counter
 * shows what it cost.
 */
#include "ui/hexdump.h"

#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/patternstream.h"

namespace {

using testsupport::PatternStream;

constexpr int64_t k4GiB = int64_t{1} << 32;

// The hex text of the pattern's bytes from offset, count bytes.
QString PatternHex(int64_t offset, int count) {
  QString text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += u' ';
    // Width 2 with fill '0' keeps a leading zero, and toUpper gives capital digits: the byte 10
    // becomes "0A".
    text += QStringLiteral("%1").arg(PatternStream::ByteAt(offset + i), 2, 16, QLatin1Char('0')).toUpper();
  }
  return text;
}

class HexDumpTest : public ::testing::Test {
 protected:
  HexDumpTest() {
    dump.SetBorder(THexDump::TBorderStyle::bsNone);
    // Qt holds back the resize events of a hidden widget until it is shown, so SetClientSize could
    // not see the viewport follow without this.
    dump.show();
  }

  // Sizes the control so that its client area is columns character widths
  // wide and rows lines high.
  void SetClientSize(int columns, int rows) {
    const QSize want(columns * dump.CharWidth(), rows * dump.LineHeight());
    dump.resize(want);
    // The control is larger than its viewport by what frame and scroll bars take. Each pass adds
    // the difference still missing, and it repeats because a resize can itself change what they
    // take.
    for (int i = 0; i < 3 && dump.viewport()->size() != want; ++i)
      dump.resize(dump.size() + want - dump.viewport()->size());
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(dump.viewport()->size(), want);
  }

  THexDump dump;
};

struct BytesPerRowCase {
  const char* name;
  int columns;
  bool showAddress;
  bool showCharacters;
  int bytesPerRow;
};

// The second base adds GetParam to the plain fixture, so the TEST_F tests below need no parameter.
class HexDumpBytesPerRowTest : public HexDumpTest, public ::testing::WithParamInterface<BytesPerRowCase> {};

TEST_P(HexDumpBytesPerRowTest, FitsTheColumnsIntoTheWidth) {
  const BytesPerRowCase& c = GetParam();
  PatternStream stream(1000);
  dump.SetShowAddress(c.showAddress);
  dump.SetShowCharacters(c.showCharacters);
  dump.SetStream(&stream);
  SetClientSize(c.columns, 10);
  EXPECT_EQ(dump.BytesPerRow(), c.bytesPerRow);
  // Rounds up so that a partly filled last row counts: 1000 bytes at 16 a row give 1015 / 16 = 63
  // rows.
  EXPECT_EQ(dump.RowCount(), (1000 + c.bytesPerRow - 1) / c.bytesPerRow);
  // Ten full lines fit, and the control counts one more for a row that is cut off at the bottom.
  EXPECT_EQ(dump.VisibleRows(), 11);
}

// The address takes 10 columns, a byte takes 3 for its hex digits and 1 more for its character. So
// 46 columns give (46 - 10) / 3 = 12 bytes without characters but (46 - 10) / 4 = 9 with them. In
// the case with 45 columns the 3 left over are too few for a ninth byte. The result stays between
// 1 and 16, however narrow or wide the control is.
INSTANTIATE_TEST_SUITE_P(Layouts, HexDumpBytesPerRowTest,
                         ::testing::Values(BytesPerRowCase{"NarrowerThanOneByte", 5, true, true, 1},
                                           BytesPerRowCase{"EightWithBothColumns", 10 + 4 * 8 + 3, true, true, 8},
                                           BytesPerRowCase{"SixteenExactly", 10 + 4 * 16, true, true, 16},
                                           BytesPerRowCase{"VeryWideStopsAtSixteen", 400, true, true, 16},
                                           BytesPerRowCase{"NoAddress", 40, false, true, 10},
                                           BytesPerRowCase{"NoCharactersThreeColumnsEach", 46, true, false, 12},
                                           BytesPerRowCase{"SameWidthWithCharacters", 46, true, true, 9},
                                           BytesPerRowCase{"HexOnly", 30, false, false, 10}),
                         [](const ::testing::TestParamInfo<BytesPerRowCase>& info) { return info.param.name; });

TEST_F(HexDumpTest, EmptyAndShortStreams) {
  SetClientSize(10 + 4 * 16, 10);
  PatternStream empty(0);
  dump.SetStream(&empty);
  EXPECT_EQ(dump.RowCount(), 0);
  EXPECT_EQ(dump.RowHexText(0), QString());
  EXPECT_EQ(dump.RowAddressText(0), QString());
  // grab paints at once, without an event loop, so the read counter can be checked right after it.
  dump.grab();
  EXPECT_EQ(empty.BytesRead, 0);

  PatternStream seventeen(17);
  dump.SetStream(&seventeen);
  ASSERT_EQ(dump.BytesPerRow(), 16);
  EXPECT_EQ(dump.RowCount(), 2);
  // Addresses are padded to eight digits, which with "h:" makes the 10 columns used in the widths
  // here.
  EXPECT_EQ(dump.RowAddressText(0), QStringLiteral("       0h:"));
  EXPECT_EQ(dump.RowAddressText(1), QStringLiteral("      10h:"));
  EXPECT_EQ(dump.RowHexText(0), PatternHex(0, 16));
  EXPECT_EQ(dump.RowHexText(1), PatternHex(16, 1));
  EXPECT_EQ(dump.RowHexText(2), QString());
}

TEST_F(HexDumpTest, AddressesBeyondFourGiBKeepAllDigits) {
  SetClientSize(12 + 4 * 16, 10);
  PatternStream stream(k4GiB + 100);
  dump.SetStream(&stream);
  ASSERT_EQ(dump.BytesPerRow(), 16);
  // 4 GiB + 100 bytes end in a row that starts at 4 GiB + 96, hex 100000060. The ninth digit
  // widens the address for the whole dump, so row 1 is padded to nine as well.
  EXPECT_EQ(dump.RowAddressText(dump.RowCount() - 1), QStringLiteral("100000060h:"));
  EXPECT_EQ(dump.RowAddressText(1), QStringLiteral("       10h:"));
}

TEST_F(HexDumpTest, RowsAfterRandomSeeksReadOnlyTheRowsShown) {
  // Nine address digits past 4 GiB.
  SetClientSize(11 + 4 * 16, 30);
  PatternStream stream(k4GiB + 5);
  dump.SetStream(&stream);
  ASSERT_EQ(dump.BytesPerRow(), 16);
  const int rows = dump.VisibleRows();
  const int64_t windowBytes = int64_t{rows} * 16;
  dump.grab();
  EXPECT_LE(stream.BytesRead, windowBytes);
  EXPECT_EQ(dump.RowHexText(0), PatternHex(0, 16));

  // The fixed seed gives the same rows on every run, so a failure can be repeated.
  std::mt19937_64 random(42);
  for (int i = 0; i < 20; ++i) {
    const auto top = static_cast<int64_t>(random() % static_cast<uint64_t>(dump.RowCount()));
    // Taken before SetTopRow, so that bytes read while scrolling count as well as those read while
    // painting.
    const int64_t before = stream.BytesRead;
    dump.SetTopRow(top);
    ASSERT_EQ(dump.TopRow(), top);
    dump.grab();
    EXPECT_LE(stream.BytesRead - before, windowBytes) << "top row " << top;
    for (int64_t row = top; row < std::min(top + rows, dump.RowCount()); ++row) {
      // The last row may be short: 4 GiB + 5 bytes leave 5 for it, not 16.
      const int count = static_cast<int>(std::min<int64_t>(16, dump.Size() - row * 16));
      ASSERT_EQ(dump.RowHexText(row), PatternHex(row * 16, count)) << "row " << row;
    }
  }
  // The last row holds the five bytes left.
  dump.SetTopRow(dump.RowCount() - 1);
  EXPECT_EQ(dump.RowHexText(dump.RowCount() - 1), PatternHex(k4GiB, 5));
  // Scrolling row by row reads only the new rows.
  dump.SetTopRow(1000);
  dump.grab();
  const int64_t before = stream.BytesRead;
  for (int64_t top = 1001; top <= 1005; ++top) {
    dump.SetTopRow(top);
    dump.grab();
  }
  // Five steps bring in five rows, so 80 bytes are the most that may be read; rows already shown
  // must come from memory.
  EXPECT_LE(stream.BytesRead - before, 5 * 16);
  // The last row that is fully in view after the final step, to show that kept and newly read rows
  // were joined correctly.
  EXPECT_EQ(dump.RowHexText(1005 + rows - 2), PatternHex((1005 + rows - 2) * 16, 16));
}

TEST_F(HexDumpTest, CharacterColumnShowsControlBytesAsDots) {
  for (int b = 0; b < 32; ++b) EXPECT_EQ(THexDump::ByteChar(static_cast<uint8_t>(b)), QLatin1Char('.')) << b;
  EXPECT_EQ(THexDump::ByteChar(' '), QLatin1Char(' '));
  EXPECT_EQ(THexDump::ByteChar('A'), QLatin1Char('A'));
  EXPECT_EQ(THexDump::ByteChar(0xE9), QChar(0xE9));
  // Bytes from 0x80 on are read as Windows-1252, where 0x80 is the euro sign.
  EXPECT_EQ(THexDump::ByteChar(0x80), QChar(0x20AC));

  SetClientSize(10 + 4 * 16, 5);
  TMemoryStream stream(std::vector<uint8_t>{'H', 'i', 0, '\n', 0xE9, 0x7F});
  dump.SetStream(&stream);
  EXPECT_EQ(dump.RowCharText(0), QStringLiteral("Hi..\u00E9."));
  EXPECT_EQ(dump.RowHexText(0), QStringLiteral("48 69 00 0A E9 7F"));
}

TEST_F(HexDumpTest, BytesTheStreamCannotReadShowAsUnknown) {
  SetClientSize(10 + 4 * 16, 5);
  PatternStream stream(40, 20);
  dump.SetStream(&stream);
  EXPECT_EQ(dump.RowHexText(0), PatternHex(0, 16));
  // The stream fails from offset 20 on, so row 1 has bytes 16 to 19 and twelve unknown ones.
  EXPECT_EQ(dump.RowHexText(1), PatternHex(16, 4) + QStringLiteral(" ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ??"));
  // 40 bytes leave 8 for row 2; a row that cannot be read still keeps its length.
  EXPECT_EQ(dump.RowCharText(2).size(), 8);
  dump.grab();
}

TEST_F(HexDumpTest, ScrollBarStepsRowByRowEvenWhenScaled) {
  SetClientSize(10 + 4 * 16, 10);
  // The larger size has 2^32 rows, more than the int value of a scroll bar can count, so one bar
  // position must stand for several rows. Single and page steps must still move by exact rows,
  // which the bar's value alone cannot tell.
  for (int64_t size : {int64_t{100000}, int64_t{1} << 36}) {
    SCOPED_TRACE(size);
    PatternStream stream(size);
    dump.SetStream(&stream);
    QScrollBar* bar = dump.verticalScrollBar();
    const int64_t last = dump.RowCount() - 1;
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(dump.TopRow(), last);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(dump.TopRow(), last - 1);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    // A page is one row less than VisibleRows, which leaves out the row cut off at the bottom.
    EXPECT_EQ(dump.TopRow(), last - 1 - (dump.VisibleRows() - 1));
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(dump.TopRow(), 0);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(dump.TopRow(), 1);
    bar->setValue(bar->maximum() / 2);
    // A scaled bar can only come near the row; for 2^32 rows the tolerance is about 4296 rows, for
    // the small stream about one.
    EXPECT_NEAR(static_cast<double>(dump.TopRow()), static_cast<double>(last) / 2, static_cast<double>(last) / 1e6 + 1);
    dump.SetTopRow(last / 4);
    EXPECT_NEAR(bar->value(), bar->maximum() / 4, 1);
    const int64_t before = stream.BytesRead;
    dump.grab();
    EXPECT_LE(stream.BytesRead - before, int64_t{dump.VisibleRows()} * 16);
  }
}

TEST_F(HexDumpTest, KeysAndClicksMoveTheCurrentRowIntoView) {
  SetClientSize(10 + 4 * 16, 10);
  PatternStream stream(16 * 1000);
  dump.SetStream(&stream);
  const int rows = dump.VisibleRows();
  dump.setFocus();
  QTest::keyClick(&dump, Qt::Key_End);
  EXPECT_EQ(dump.CurrentRow(), 999);
  // With 11 visible rows the top is 999 - 9 = 990, so rows 990 to 999 fill the ten full lines and
  // the current row is not cut off.
  EXPECT_EQ(dump.TopRow(), 999 - (rows - 2));
  QTest::keyClick(&dump, Qt::Key_Home);
  EXPECT_EQ(dump.CurrentRow(), 0);
  EXPECT_EQ(dump.TopRow(), 0);
  QTest::keyClick(&dump, Qt::Key_Up);
  EXPECT_EQ(dump.CurrentRow(), 0);
  for (int i = 0; i < rows - 1; ++i) QTest::keyClick(&dump, Qt::Key_Down);
  EXPECT_EQ(dump.CurrentRow(), rows - 1);
  // Ten steps down reach row 10, which would be the cut-off line, so the view moves by one.
  EXPECT_EQ(dump.TopRow(), 1);
  QTest::keyClick(&dump, Qt::Key_PageDown);
  // A page key moves the current row by all 11 visible rows, from 10 to 21, unlike the page step
  // of the scroll bar.
  EXPECT_EQ(dump.CurrentRow(), 2 * rows - 1);
  QTest::keyClick(&dump, Qt::Key_PageUp);
  EXPECT_EQ(dump.CurrentRow(), rows - 1);
  QTest::mouseClick(dump.viewport(), Qt::LeftButton, {}, QPoint(5, 3 * dump.LineHeight() + 1));
  EXPECT_EQ(dump.CurrentRow(), dump.TopRow() + 3);

  // Without a stream keys move nothing.
  dump.SetStream(nullptr);
  QTest::keyClick(&dump, Qt::Key_End);
  // The click left a later row current, so this also shows that taking the stream away resets it
  // to 0.
  EXPECT_EQ(dump.CurrentRow(), 0);
}

}  // namespace
