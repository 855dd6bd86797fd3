/*
 * Lets the user narrow a cluster range through bars and edits, and hands the result back in the
 * fields it was given. Execute derives the count that the bar positions are scaled by, so it comes
 * before any bar event. Bars write into the edit texts, and the answer is read from those texts,
 * not from the bars.
 */
#include "core/clusterdialog.h"

#include <algorithm>

#include "core/debugbox.h"
#include "core/numbertext.h"
#include "core/prompts.h"
#include "core/rounding.h"
#include "core/sizetext.h"
#include "core/strformat.h"
#include "core/translate.h"

TClusterDialog ClusterDialog;

std::optional<uint32_t> ParseClusterNumber(const std::u16string& text) {
  auto value = ParseWholeNumber(text);
  // The check precedes the narrowing cast, which would turn 4294967296 into 0.
  if (!value || *value < 0 || *value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

bool TClusterDialog::Execute() {
  // Widened to 64 bits because 0 to 4294967295 holds 2^32 clusters, which the clamp cuts to
  // 4294967295; an end before the start clamps to 0.
  int64_t count = static_cast<int64_t>(EndCluster) - StartCluster + 1;
  ClusterCount = static_cast<uint32_t>(std::clamp<int64_t>(count, 0, UINT32_MAX));
  if (!PromptSink || !PromptSink->SelectClusterRange(*this)) return false;
  if (!RangeAcceptable()) {
    DebugOutput(StrFormat("TClusterDialog.Execute: range refused (%u - %u)", EffectiveStart(), EffectiveEnd()), 2);
    return false;
  }
  uint32_t start = EffectiveStart(), end = EffectiveEnd();
  StartCluster = start;
  EndCluster = end;
  return true;
}

void TClusterDialog::FormActivate() {
  startCaption_ = FormatCountText(Translate("Start cluster (min. %D)"), StartCluster);
  endCaption_ = FormatCountText(Translate("End cluster (max. %D)"), EndCluster);
  startText_ = NumberText(StartCluster);
  endText_ = NumberText(EndCluster);
  startBar_ = 0;
  endBar_ = kTrackMax;
  TrackBarStartClusChange(startBar_);
  TrackBarEndClusChange(endBar_);
}

void TClusterDialog::TrackBarStartClusChange(int position) {
  startBar_ = std::clamp(position, 0, kTrackMax);
  BarChanged(startBar_, startText_);
}

void TClusterDialog::TrackBarEndClusChange(int position) {
  endBar_ = std::clamp(position, 0, kTrackMax);
  BarChanged(endBar_, endText_);
}

void TClusterDialog::BarChanged(int position, std::u16string& text) {
  // Crossed bars leave the text and size alone, though the new bar position is already stored.
  if (endBar_ < startBar_) return;
  // One less than the count, so that the last bar position lands on the last cluster and not one
  // past it.
  double span = ClusterCount > 0 ? static_cast<double>(ClusterCount) - 1.0 : 0.0;
  // From StartCluster 100 with 101 clusters, position 25 gives 100 + 25 / 50 * 100 = 150.
  text = NumberText(static_cast<int64_t>(StartCluster) +
                    RoundHalfEven(static_cast<double>(position) / kTrackMax * span));
  UpdateSize();
}

uint32_t TClusterDialog::EffectiveStart() const { return ParseClusterNumber(startText_).value_or(StartCluster); }
uint32_t TClusterDialog::EffectiveEnd() const { return ParseClusterNumber(endText_).value_or(EndCluster); }

// Takes no fallback from the fields, so an edit without a number blanks the size even where OK
// would accept the range.
void TClusterDialog::UpdateSize() {
  auto start = ParseClusterNumber(startText_);
  auto end = ParseClusterNumber(endText_);
  if (!start || !end || *end < *start) {
    sizeText_.clear();
    return;
  }
  sizeText_ = ClusterRangeSizeText(static_cast<int64_t>(*end) - *start + 1, BytesPerCluster);
}
