// The sector-range dialog: the user picks the first and last sector of a
// range (for the device scans) with two track bars and two number edits.
// This class holds the dialog's fields and rules; the window forwards its
// events here and shows the state, which keeps the rules testable.
#pragma once

#include <cstdint>
#include <string>

class TSectorDialog {
 public:
  static constexpr int kTrackMax = 100;
  // Positions this close to the ends snap to them while dragging.
  static constexpr int kSnap = 3;

  virtual ~TSectorDialog() = default;
  TSectorDialog() = default;
  TSectorDialog(const TSectorDialog&) = default;
  TSectorDialog& operator=(const TSectorDialog&) = default;

  // Set by the caller before Execute.
  int64_t TotalSectors = 0;
  int64_t LowestSector = 0;
  int64_t HighestSector = 0;
  uint16_t BytesPerSector = 512;
  std::u16string InfoText;

  // Shows the dialog through the registered prompt window; true on OK (false
  // without one).
  bool Execute();
  // The range chosen (the last accepted edit values).
  int64_t GetStartSector() const { return start_; }
  int64_t GetEndSector() const { return end_; }

  // Events of the window.
  // Activation: group captions, both bars and edits from the lowest and the
  // highest sector, and the size.
  virtual void FormActivate();
  // An edit's new text. An empty text is ignored; a value in the allowed
  // range and below the end (above the start) is taken, moves its bar and
  // shows the size; anything else puts the last accepted value back.
  void EditStartSecChange(const std::u16string& text);
  void EditEndSecChange(const std::u16string& text);
  // A bar being dragged to position: snapped near the ends, turned into a
  // sector and taken under the edits' rules; otherwise the bar goes back to
  // its last accepted position.
  void TrackBarStartSecChanging(int position);
  void TrackBarEndSecChanging(int position);
  // "Apply": shows the size again.
  void ApplyClick() { UpdateSize(); }

  // What the window shows.
  const std::u16string& StartCaption() const { return startCaption_; }
  const std::u16string& EndCaption() const { return endCaption_; }
  const std::u16string& SizeText() const { return sizeText_; }
  std::u16string StartText() const;
  std::u16string EndText() const;
  int StartBarPosition() const { return startBar_; }
  int EndBarPosition() const { return endBar_; }

 protected:
  std::u16string startCaption_;
  std::u16string endCaption_;

 private:
  bool StartAcceptable(int64_t value) const;
  bool EndAcceptable(int64_t value) const;
  int BarForSector(int64_t sector) const;
  int64_t SectorForBar(int position) const;
  void UpdateSize();

  int64_t start_ = 0;
  int64_t end_ = 0;
  int startBar_ = 0;
  int endBar_ = kTrackMax;
  std::u16string sizeText_;
};

// The program's sector-range dialog.
extern TSectorDialog SectorDialog;
