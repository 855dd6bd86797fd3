// The cluster-range dialog of the FAT and NTFS lost-data searches: the user
// narrows the range of clusters to search with two track bars and two text
// edits. This class holds the dialog's fields and rules; the window forwards
// its events here and shows the state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class TClusterDialog {
 public:
  static constexpr int kTrackMax = 50;

  // Set by the caller; StartCluster and EndCluster receive the answer.
  uint32_t StartCluster = 0;
  uint32_t EndCluster = 0;
  uint16_t BytesPerCluster = 0;
  // EndCluster - StartCluster + 1 as Execute found them (0 for an empty range).
  uint32_t ClusterCount = 0;

  // Shows the dialog through the registered prompt window. On OK each edit
  // that holds a cluster number replaces its field (an edit with anything
  // else keeps the old value) and the answer is true; Cancel, or a range
  // whose end would lie before its start, answers false and changes nothing.
  bool Execute();

  // Events of the window.
  // Activation: group captions, the start bar to 0 and the end bar to the
  // maximum, both with their change handlers.
  void FormActivate();
  // A bar moved: unless the end bar lies left of the start bar, its edit
  // gets StartCluster + the position's share of the range, and the size is
  // shown.
  void TrackBarStartClusChange(int position);
  void TrackBarEndClusChange(int position);
  // The user edited a text.
  void EditStartClusChange(const std::u16string& text) { startText_ = text; }
  void EditEndClusChange(const std::u16string& text) { endText_ = text; }
  // "Apply": shows the size again.
  void ApplyClick() { UpdateSize(); }
  // The range OK would take: each edit's number, or the field's value when
  // the edit holds none. OK is refused while its end lies before its start.
  uint32_t EffectiveStart() const;
  uint32_t EffectiveEnd() const;
  bool RangeAcceptable() const { return EffectiveEnd() >= EffectiveStart(); }

  // What the window shows.
  const std::u16string& StartCaption() const { return startCaption_; }
  const std::u16string& EndCaption() const { return endCaption_; }
  const std::u16string& SizeText() const { return sizeText_; }
  const std::u16string& StartText() const { return startText_; }
  const std::u16string& EndText() const { return endText_; }
  int StartBarPosition() const { return startBar_; }
  int EndBarPosition() const { return endBar_; }

 private:
  void BarChanged(int position, std::u16string& text);
  void UpdateSize();

  int startBar_ = 0;
  int endBar_ = kTrackMax;
  std::u16string startText_;
  std::u16string endText_;
  std::u16string startCaption_;
  std::u16string endCaption_;
  std::u16string sizeText_;
};

// Reads a cluster number (a whole number from 0 to 2^32 - 1) from an edit.
std::optional<uint32_t> ParseClusterNumber(const std::u16string& text);

// The program's cluster-range dialog.
extern TClusterDialog ClusterDialog;
