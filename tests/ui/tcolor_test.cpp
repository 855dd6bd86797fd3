/*
 * Checks how ToQColor turns a TColor number into a QColor. Plain values are split into their
 * colour bytes, system colours are looked up in the given palette, and values without a colour of
 * their own give an invalid QColor.
 */
#include "ui/tcolor.h"

#include <gtest/gtest.h>

namespace {

TEST(ToQColor, ReadsBlueGreenRedOrder) {
  QPalette palette;
  struct Case { TColor value; QColor want; } cases[] = {
      {0x0000FF, QColor(255, 0, 0)},
      {0x00FF00, QColor(0, 255, 0)},
      {0xFF8080, QColor(0x80, 0x80, 0xFF)},
      {0x123456, QColor(0x56, 0x34, 0x12)},
      {0xFFFFFF, QColor(255, 255, 255)},
  };
  for (const auto& c : cases) EXPECT_EQ(ToQColor(c.value, palette), c.want) << std::hex << c.value;
}

TEST(ToQColor, SystemColoursComeFromThePalette) {
  QPalette palette;
  palette.setColor(QPalette::Active, QPalette::Button, QColor(1, 2, 3));
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(4, 5, 6));
  palette.setColor(QPalette::Active, QPalette::Base, QColor(7, 8, 9));
  // Grey text is the one case here taken from the Disabled group instead of the Active one.
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor(10, 11, 12));
  EXPECT_EQ(ToQColor(static_cast<TColor>(0x8000000F), palette), QColor(1, 2, 3));   // button face
  EXPECT_EQ(ToQColor(static_cast<TColor>(0x8000000D), palette), QColor(4, 5, 6));   // highlight
  EXPECT_EQ(ToQColor(static_cast<TColor>(0x80000005), palette), QColor(7, 8, 9));   // window
  EXPECT_EQ(ToQColor(static_cast<TColor>(0x80000011), palette), QColor(10, 11, 12));  // grey text
}

TEST(ToQColor, NoneDefaultAndUnknownSystemColoursAreInvalid) {
  QPalette palette;
  EXPECT_FALSE(ToQColor(clNone, palette).isValid());
  EXPECT_FALSE(ToQColor(clDefault, palette).isValid());
  // An unknown system index must give an invalid colour, not some arbitrary valid one.
  EXPECT_FALSE(ToQColor(static_cast<TColor>(0x8000001F), palette).isValid());
  EXPECT_FALSE(ToQColor(static_cast<TColor>(0x80FFFFFF), palette).isValid());
}

}  // namespace
