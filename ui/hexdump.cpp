#include "ui/hexdump.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <array>
#include <exception>

#include "core/debugbox.h"
#include "core/stream.h"
#include "ui/cp1252char.h"

namespace {

// The largest scroll bar value; beyond it the rows are scaled onto the bar.
constexpr int kMaxScrollValue = 1 << 30;

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The characters of the 8-bit bytes: Windows-1252, with "." for control
// bytes and bytes it leaves unused.
std::array<QChar, 256> MakeByteChars() {
  std::array<QChar, 256> chars{};
  for (int b = 0; b < 256; ++b) {
    const char16_t c = Cp1252Char(static_cast<uint8_t>(b));
    chars[static_cast<size_t>(b)] = b < 32 || b == 127 || c == u'\uFFFD' ? QLatin1Char('.') : QChar(c);
  }
  return chars;
}

// low wins when high is below it. Callers pass at least 0 as high, so an empty stream ends up at
// row 0.
int64_t Clamp(int64_t value, int64_t low, int64_t high) { return std::max(low, std::min(value, high)); }

}  // namespace

THexDump::THexDump(QWidget* parent) : QAbstractScrollArea(parent) {
  QFont courier(QStringLiteral("Courier"));
  courier.setStyleHint(QFont::TypeWriter);
  courier.setFixedPitch(true);
  courier.setPointSize(9);
  setFont(courier);
  setFocusPolicy(Qt::ClickFocus);
  // A bar that is always there keeps the viewport's width, and with it the bytes per row,
  // independent of the row count.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Qt no longer clears the background, so paintEvent must fill the whole area it is asked to
  // draw.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  SetBorder(TBorderStyle::bsSingle);
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &THexDump::OnScrollAction);
  // Comes before Layout, which divides by the line height and character width.
  MeasureFont();
  Layout();
}

// Keeps the pointer for later reads while painting, so the stream must stay valid until another
// one or null is set. The cache is dropped because its offsets belong to the old stream. When the
// size cannot be read, the view stays empty.
void THexDump::SetStream(TStream* stream) {
  stream_ = stream;
  size_ = 0;
  cache_.clear();
  cacheDelivered_.clear();
  cacheOffset_ = 0;
  if (stream_) {
    try {
      size_ = std::max<int64_t>(0, stream_->Size());
    } catch (const std::exception& e) {
      DebugOutput(std::string("THexDump.SetStream: size of the stream unknown: ") + e.what(), 1);
      size_ = 0;
    }
  }
  currentRow_ = 0;
  topRow_ = 0;
  Layout();
  viewport()->update();
}

void THexDump::SetBorder(TBorderStyle border) {
  border_ = border;
  setFrameStyle(border == TBorderStyle::bsSingle ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
}

void THexDump::SetColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  viewport()->update();
}

void THexDump::SetShowAddress(bool show) {
  if (show == showAddress_) return;
  showAddress_ = show;
  Layout();
  viewport()->update();
}

void THexDump::SetShowCharacters(bool show) {
  if (show == showCharacters_) return;
  showCharacters_ = show;
  Layout();
  viewport()->update();
}

// paintEvent uses index 0 for addresses, 1 for hex bytes and 2 for characters; index must lie
// within colors_.
void THexDump::SetTextColor(int index, const QColor& color) {
  if (colors_[index] == color) return;
  colors_[index] = color;
  viewport()->update();
}

// The lower limit of 1 keeps the divisions in Layout and mousePressEvent valid for any font.
void THexDump::MeasureFont() {
  const QFontMetrics metrics(font());
  lineHeight_ = std::max(1, metrics.height() + 2);
  charWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('D')) + 1);
  fontAscent_ = metrics.ascent();
}

// Counts the hex digits of the last byte's offset, with 8 as the least. A stream of 4 GiB ends at
// FFFFFFFF and still needs 8; one byte more makes it 9.
int THexDump::AddressDigits() const {
  int digits = 1;
  for (uint64_t last = size_ > 0 ? static_cast<uint64_t>(size_ - 1) : 0; last >= 16; last >>= 4) ++digits;
  return std::max(8, digits);
}

// The 2 extra characters hold the "h:" that RowAddressText appends.
int THexDump::AddressColumnWidth() const { return showAddress_ ? (AddressDigits() + 2) * charWidth_ : 0; }

// A byte takes 3 columns for its hex pair and gap, and a fourth for its character. With 50 columns
// and an 8-digit address, 50 - 10 = 40 columns remain, which gives 10 bytes, subject to the cap.
// visibleRows_ includes the row cut off at the bottom: 100 pixels at 16 per line give 6 + 1 = 7.
void THexDump::Layout() {
  const QSize client = viewport()->size();
  visibleRows_ = std::max(0, client.height()) / lineHeight_ + 1;
  int columns = std::max(0, client.width()) / charWidth_;
  if (showAddress_) columns -= AddressDigits() + 2;
  bytesPerRow_ = std::clamp(columns / (showCharacters_ ? 4 : 3), 1, kMaxBytesPerRow);
  rowCount_ = size_ / bytesPerRow_ + (size_ % bytesPerRow_ != 0 ? 1 : 0);
  topRow_ = Clamp(topRow_, 0, std::max<int64_t>(0, rowCount_ - 1));
  currentRow_ = Clamp(currentRow_, 0, std::max<int64_t>(0, rowCount_ - 1));
  UpdateScrollBar();
}

int THexDump::ScrollMaximum() const {
  return static_cast<int>(std::min<int64_t>(std::max<int64_t>(0, rowCount_ - 1), kMaxScrollValue));
}

// Beyond the bar's limit, rows are scaled with rounding, and row 0 and the last row still land on
// the two ends. The product can exceed 64 bits, hence the 128-bit type. There row must not be
// negative, as it is converted to unsigned.
int THexDump::ValueForRow(int64_t row) const {
  const int64_t lastRow = rowCount_ - 1;
  if (lastRow <= kMaxScrollValue) return static_cast<int>(std::max<int64_t>(0, row));
  const auto scaled = (static_cast<unsigned __int128>(row) * kMaxScrollValue + static_cast<uint64_t>(lastRow) / 2) /
                      static_cast<uint64_t>(lastRow);
  return static_cast<int>(scaled);
}

// Does not always undo ValueForRow: with a last row of 2^32 one value stands for four rows, so row
// 6 becomes value 2, and value 2 becomes row 8.
int64_t THexDump::RowForValue(int value) const {
  const int64_t lastRow = rowCount_ - 1;
  if (lastRow <= kMaxScrollValue) return value;
  const auto scaled =
      (static_cast<unsigned __int128>(std::max(0, value)) * static_cast<uint64_t>(lastRow) + kMaxScrollValue / 2) /
      kMaxScrollValue;
  return static_cast<int64_t>(scaled);
}

void THexDump::UpdateScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  // Setting range and value can call scrollContentsBy, which would replace topRow_ with a row
  // rounded by the scaling.
  settingScrollBar_ = true;
  bar->setRange(0, ScrollMaximum());
  bar->setSingleStep(1);
  const int64_t pageRows = std::max(1, visibleRows_ - 1);
  bar->setPageStep(std::max(1, ValueForRow(std::min<int64_t>(pageRows, std::max<int64_t>(0, rowCount_ - 1)))));
  bar->setValue(ValueForRow(topRow_));
  settingScrollBar_ = false;
}

void THexDump::OnScrollAction(int action) {
  // One row less than visibleRows_, so the row cut off at the bottom is seen in full after a page
  // step.
  const int64_t page = std::max(1, visibleRows_ - 1);
  int64_t row = topRow_;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: row += 1; break;
    case QAbstractSlider::SliderSingleStepSub: row -= 1; break;
    case QAbstractSlider::SliderPageStepAdd: row += page; break;
    case QAbstractSlider::SliderPageStepSub: row -= page; break;
    default: return;  // moves of the thumb arrive as value changes
  }
  MoveTopRow(row, false);
  // The bar applies its own step after this signal; it takes this position.
  verticalScrollBar()->setSliderPosition(ValueForRow(topRow_));
}

// Compares values and not rows, because on a scaled bar several rows share a value. After
// OnScrollAction the value already matches topRow_, and the exact row is kept.
void THexDump::scrollContentsBy(int, int) {
  if (settingScrollBar_) return;
  const int value = verticalScrollBar()->value();
  if (value != ValueForRow(topRow_)) MoveTopRow(RowForValue(value), false);
}

void THexDump::SetTopRow(int64_t row) { MoveTopRow(row); }

void THexDump::MoveTopRow(int64_t row, bool moveScrollBar) {
  row = Clamp(row, 0, std::max<int64_t>(0, rowCount_ - 1));
  if (row != topRow_) {
    const int64_t moved = row - topRow_;
    topRow_ = row;
    // For a move by one row the picture is shifted and only the uncovered strip is painted. Moving
    // down a row gives a negative distance, which shifts the picture up.
    if (moved == 1 || moved == -1)
      viewport()->scroll(0, static_cast<int>(-moved) * lineHeight_);
    else
      viewport()->update();
  }
  if (moveScrollBar && verticalScrollBar()->value() != ValueForRow(topRow_)) {
    settingScrollBar_ = true;
    verticalScrollBar()->setValue(ValueForRow(topRow_));
    settingScrollBar_ = false;
  }
}

// Scrolls no further than needed. With visibleRows_ at 7, fullRows is 5: going to row 20 with row
// 10 at the top makes 15 the top row, and row 20 the last one fully shown.
void THexDump::MoveCurrentRow(int64_t row) {
  currentRow_ = Clamp(row, 0, std::max<int64_t>(0, rowCount_ - 1));
  // The last fully shown row; a window of one or two rows has only the top.
  const int64_t fullRows = std::max(0, visibleRows_ - 2);
  if (currentRow_ < topRow_)
    MoveTopRow(currentRow_);
  else if (currentRow_ > topRow_ + fullRows)
    MoveTopRow(currentRow_ - fullRows);
}

void THexDump::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Layout();
}

void THexDump::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    MeasureFont();
    Layout();
    viewport()->update();
  }
}

void THexDump::keyPressEvent(QKeyEvent* event) {
  if (!stream_) {
    event->ignore();
    return;
  }
  // Targets may lie outside the stream, such as -1 for End on an empty one; MoveCurrentRow clamps
  // them.
  switch (event->key()) {
    case Qt::Key_PageUp: MoveCurrentRow(currentRow_ - visibleRows_); break;
    case Qt::Key_PageDown: MoveCurrentRow(currentRow_ + visibleRows_); break;
    case Qt::Key_Home: MoveCurrentRow(0); break;
    case Qt::Key_End: MoveCurrentRow(rowCount_ - 1); break;
    case Qt::Key_Up: MoveCurrentRow(currentRow_ - 1); break;
    case Qt::Key_Down: MoveCurrentRow(currentRow_ + 1); break;
    default: event->ignore(); return;
  }
  event->accept();
}

void THexDump::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  // A click below the last row selects the last row, and one on the row cut off at the bottom
  // scrolls it into full view.
  if (event->button() == Qt::LeftButton) MoveCurrentRow(static_cast<int64_t>(event->position().y()) / lineHeight_ + topRow_);
  event->accept();
}

QChar THexDump::ByteChar(uint8_t byte) {
  static const std::array<QChar, 256> chars = MakeByteChars();
  return chars[byte];
}

// Both buffers must hold count bytes. A read may return less than asked for, so it is repeated
// until count is reached, nothing more comes or an exception ends it. What arrived before a
// failure stays usable: if 32 of 48 bytes came, the first 32 are flagged as delivered and the
// other 16 are not.
void THexDump::ReadAt(int64_t offset, uint8_t* buffer, uint8_t* delivered, int64_t count) {
  std::fill(buffer, buffer + count, 0);
  std::fill(delivered, delivered + count, 0);
  if (!stream_ || count <= 0) return;
  int64_t done = 0;
  try {
    stream_->Seek(offset, SeekOrigin::Begin);
    while (done < count) {
      const int64_t got = stream_->Read(buffer + done, count - done);
      if (got <= 0) break;
      done += std::min(got, count - done);
    }
  } catch (const std::exception& e) {
    DebugOutput(std::string("THexDump: reading the stream failed: ") + e.what(), 1);
  }
  std::fill(delivered, delivered + done, 1);
}

// Moves the cached window and reads only what the old one lacks. If the cache holds bytes 1000 to
// 1159 and 160 bytes from 1016 on are wanted, 144 are copied and 16 are read at 1160. Flags are
// copied too, so a byte that failed is not read again while it stays in the window.
void THexDump::FillCache(int64_t offset, int64_t count) {
  std::vector<uint8_t> bytes(static_cast<size_t>(count)), delivered(static_cast<size_t>(count));
  const int64_t oldEnd = cacheOffset_ + static_cast<int64_t>(cache_.size());
  const int64_t keepStart = std::max(offset, cacheOffset_), keepEnd = std::min(offset + count, oldEnd);
  if (keepStart < keepEnd) {
    const auto from = static_cast<size_t>(keepStart - cacheOffset_), to = static_cast<size_t>(keepStart - offset);
    const auto n = static_cast<size_t>(keepEnd - keepStart);
    std::copy_n(cache_.begin() + static_cast<ptrdiff_t>(from), n, bytes.begin() + static_cast<ptrdiff_t>(to));
    std::copy_n(cacheDelivered_.begin() + static_cast<ptrdiff_t>(from), n,
                delivered.begin() + static_cast<ptrdiff_t>(to));
    ReadAt(offset, bytes.data(), delivered.data(), keepStart - offset);
    ReadAt(keepEnd, bytes.data() + (keepEnd - offset), delivered.data() + (keepEnd - offset), offset + count - keepEnd);
  } else {
    ReadAt(offset, bytes.data(), delivered.data(), count);
  }
  // Replaced only now, since the overlap was copied out of the old vectors.
  cache_ = std::move(bytes);
  cacheDelivered_ = std::move(delivered);
  cacheOffset_ = offset;
}

// The result points into the cache and holds only until a later call refills it, so use one row
// before asking for the next. A row outside the stream gives the default result.
THexDump::TRowBytes THexDump::ReadRow(int64_t row) {
  TRowBytes result;
  if (!stream_ || row < 0 || row >= rowCount_) return result;
  const int64_t start = row * bytesPerRow_;
  // The last row may be short: with 100 bytes at 16 per row, row 6 starts at 96 and has 4.
  const int64_t count = std::min<int64_t>(bytesPerRow_, size_ - start);
  const int64_t cacheEnd = cacheOffset_ + static_cast<int64_t>(cache_.size());
  if (start < cacheOffset_ || start + count > cacheEnd) {
    // The rows shown, or, for a row outside them, as many rows from it on.
    const int64_t first = row >= topRow_ && row < topRow_ + visibleRows_ ? topRow_ : row;
    const int64_t windowStart = first * bytesPerRow_;
    FillCache(windowStart, std::min<int64_t>(int64_t{visibleRows_} * bytesPerRow_, size_ - windowStart));
  }
  const auto at = static_cast<size_t>(start - cacheOffset_);
  result.data = cache_.data() + at;
  result.delivered = cacheDelivered_.data() + at;
  result.count = static_cast<int>(count);
  return result;
}

// With 16 bytes per row, row 3 starts at 48, so the text is "30h:" with six spaces before it.
QString THexDump::RowAddressText(int64_t row) const {
  if (row < 0 || row >= rowCount_) return {};
  return QString::number(static_cast<qulonglong>(row * bytesPerRow_), 16).toUpper().rightJustified(AddressDigits(), u' ') +
         QStringLiteral("h:");
}

QString THexDump::RowHexText(int64_t row) {
  const TRowBytes bytes = ReadRow(row);
  QString text;
  text.reserve(bytes.count * 3);
  for (int i = 0; i < bytes.count; ++i) {
    if (i > 0) text += u' ';
    if (bytes.delivered[i]) {
      text += QLatin1Char(kHexDigits[bytes.data[i] >> 4]);
      text += QLatin1Char(kHexDigits[bytes.data[i] & 15]);
    } else {
      text += QStringLiteral("??");
    }
  }
  return text;
}

QString THexDump::RowCharText(int64_t row) {
  const TRowBytes bytes = ReadRow(row);
  QString text;
  text.reserve(bytes.count);
  for (int i = 0; i < bytes.count; ++i) text += bytes.delivered[i] ? ByteChar(bytes.data[i]) : QLatin1Char('.');
  return text;
}

void THexDump::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.fillRect(event->rect(), color_);
  painter.setFont(font());
  const int addressWidth = AddressColumnWidth();
  const int hexLeft = 1 + addressWidth;
  // Each byte takes 3 cells of the hex column. With 8 bytes per row, 8-pixel cells and an 80-pixel
  // address column, hex starts at 81 and characters at 81 + 192 = 273.
  const int charLeft = hexLeft + bytesPerRow_ * 3 * charWidth_;
  for (int i = 0; i < visibleRows_; ++i) {
    const int64_t row = topRow_ + i;
    const int y = i * lineHeight_;
    if (row >= rowCount_) break;
    // Rows outside the area to repaint are skipped before ReadRow, so they cause no reading.
    if (y >= event->rect().bottom() + 1 || y + lineHeight_ <= event->rect().top()) continue;
    const int baseline = y + 1 + fontAscent_;
    if (showAddress_) {
      painter.setPen(colors_[0]);
      painter.save();
      // Clipping keeps a wide address from running into the hex column.
      painter.setClipRect(QRect(1, y, addressWidth, lineHeight_));
      painter.drawText(QPoint(1, baseline), RowAddressText(row));
      painter.restore();
    }
    const TRowBytes bytes = ReadRow(row);
    painter.setPen(colors_[1]);
    char digits[2];
    for (int b = 0; b < bytes.count; ++b) {
      // Each pair is placed by its own cell, so differences between the font's real advance and
      // charWidth_ do not add up along the row.
      const int x = hexLeft + 3 * b * charWidth_;
      if (bytes.delivered[b]) {
        digits[0] = kHexDigits[bytes.data[b] >> 4];
        digits[1] = kHexDigits[bytes.data[b] & 15];
        painter.drawText(QPoint(x, baseline), QString::fromLatin1(digits, 2));
      } else {
        painter.drawText(QPoint(x, baseline), QStringLiteral("??"));
      }
    }
    if (showCharacters_) {
      painter.setPen(colors_[2]);
      for (int b = 0; b < bytes.count; ++b) {
        const QChar c = bytes.delivered[b] ? ByteChar(bytes.data[b]) : QLatin1Char('.');
        painter.drawText(QPoint(charLeft + b * charWidth_, baseline), QString(c));
      }
    }
  }
}
