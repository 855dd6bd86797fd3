// The viewer's hex dump: a stream of any length shown as rows of hexadecimal
// bytes, with an optional address column on the left and an optional column
// of the same bytes as 8-bit characters on the right. The control reads the
// stream itself, only the rows it shows, so files of any size can be shown
// without loading them.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <cstdint>
#include <vector>

class TStream;

class THexDump : public QAbstractScrollArea {
  Q_OBJECT

 public:
  enum class TBorderStyle { bsNone, bsSingle };
  // Columns of the address text beside each row ("%8Xh:" and a gap).
  static constexpr int kAddressColumns = 10;
  static constexpr int kMaxBytesPerRow = 16;

  explicit THexDump(QWidget* parent = nullptr);

  // Shows stream from its start: takes its size, moves the current and the
  // top row to 0 and repaints. The stream is not owned and must live until
  // the next SetStream; SetStream(nullptr) lets the caller free it.
  void SetStream(TStream* stream);
  bool HasStream() const { return stream_ != nullptr; }

  TBorderStyle Border() const { return border_; }
  void SetBorder(TBorderStyle border);
  // The background.
  QColor Color() const { return color_; }
  void SetColor(const QColor& color);
  bool ShowAddress() const { return showAddress_; }
  void SetShowAddress(bool show);
  bool ShowCharacters() const { return showCharacters_; }
  void SetShowCharacters(bool show);
  QColor AddressColor() const { return colors_[0]; }
  void SetAddressColor(const QColor& color) { SetTextColor(0, color); }
  QColor HexDataColor() const { return colors_[1]; }
  void SetHexDataColor(const QColor& color) { SetTextColor(1, color); }
  QColor AnsiCharColor() const { return colors_[2]; }
  void SetAnsiCharColor(const QColor& color) { SetTextColor(2, color); }

  // The layout: pixel height of a row, pixel width of a character column,
  // rows in the window (the last may be cut), bytes per row (1 ... 16).
  int LineHeight() const { return lineHeight_; }
  int CharWidth() const { return charWidth_; }
  int VisibleRows() const { return visibleRows_; }
  int BytesPerRow() const { return bytesPerRow_; }
  // Rows of the stream; 0 without a stream.
  int64_t RowCount() const { return rowCount_; }
  int64_t Size() const { return size_; }
  // The first row shown and the row that keys and clicks move.
  int64_t TopRow() const { return topRow_; }
  int64_t CurrentRow() const { return currentRow_; }
  // Scrolls so that row is the first one shown (limited to the rows).
  void SetTopRow(int64_t row);

  // The texts of row as painted. The address is the row's offset in at least
  // eight upper-case hexadecimal digits padded with blanks, then "h:". The
  // hex text holds two digits per byte with blanks between them, "??" for a
  // byte the stream could not deliver; the character text shows bytes of 31
  // or less, and those without a character, as ".". Rows past the end give
  // empty texts. The hex and character texts read the stream when the row is
  // not cached.
  QString RowAddressText(int64_t row) const;
  QString RowHexText(int64_t row);
  QString RowCharText(int64_t row);

  // The character a byte shows as in the character column.
  static QChar ByteChar(uint8_t byte);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // The bytes of one row: pointers into the cache, with a flag per byte
  // that says whether the stream delivered it.
  struct TRowBytes {
    const uint8_t* data = nullptr;
    const uint8_t* delivered = nullptr;
    int count = 0;
  };

  void SetTextColor(int index, const QColor& color);
  void MeasureFont();
  void Layout();
  void UpdateScrollBar();
  // The scroll bar value of a top row and the top row of a value; the bar
  // counts rows one to one while they fit its int range, else scales.
  int ValueForRow(int64_t row) const;
  int64_t RowForValue(int value) const;
  int ScrollMaximum() const;
  void OnScrollAction(int action);
  // Scrolls to row (limited to the rows); the scroll bar follows unless
  // the move comes from it.
  void MoveTopRow(int64_t row, bool moveScrollBar = true);
  void MoveCurrentRow(int64_t row);
  // Width in columns of the address text.
  int AddressDigits() const;
  int AddressColumnWidth() const;
  // The bytes of row, reading the rows shown from the stream when they are
  // not cached.
  TRowBytes ReadRow(int64_t row);
  // Fills the cache with the bytes from offset to offset + count, keeping
  // what it already holds of them.
  void FillCache(int64_t offset, int64_t count);
  // Reads count bytes at offset into buffer and sets their delivered flags;
  // a short read or a failing stream leaves the rest undelivered.
  void ReadAt(int64_t offset, uint8_t* buffer, uint8_t* delivered, int64_t count);

  TStream* stream_ = nullptr;
  int64_t size_ = 0;
  TBorderStyle border_ = TBorderStyle::bsSingle;
  QColor color_ = Qt::white;
  QColor colors_[3] = {Qt::black, Qt::black, Qt::black};
  bool showAddress_ = true;
  bool showCharacters_ = true;

  int lineHeight_ = 1;
  int charWidth_ = 1;
  int visibleRows_ = 1;
  int bytesPerRow_ = 1;
  int64_t rowCount_ = 0;
  int64_t topRow_ = 0;
  int64_t currentRow_ = 0;
  int fontAscent_ = 0;
  // Set while the control moves the scroll bar itself.
  bool settingScrollBar_ = false;

  // The cached bytes of the stream from cacheOffset_, each with its
  // delivered flag.
  std::vector<uint8_t> cache_;
  std::vector<uint8_t> cacheDelivered_;
  int64_t cacheOffset_ = 0;
};
