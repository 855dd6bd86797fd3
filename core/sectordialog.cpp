/*
 * Keeps a start and an end sector in step with two bars that run from 0 to kTrackMax. FormActivate
 * loads the state from the public fields, so these must be set before it runs. After that, an edit
 * or bar event turns its input into a sector and checks it against the limits and the opposite
 * end. If it passes, the sector and bar position are stored and the size text is rebuilt; a
 * refused input changes nothing.
 */
#include "core/sectordialog.h"

#include <algorithm>

#include "core/numbertext.h"
#include "core/prompts.h"
#include "core/rounding.h"
#include "core/sizetext.h"
#include "core/translate.h"

TSectorDialog SectorDialog;

namespace {

int ClampBar(int64_t position) { return static_cast<int>(std::clamp<int64_t>(position, 0, TSectorDialog::kTrackMax)); }

}  // namespace

bool TSectorDialog::Execute() {
  if (!PromptSink) return false;
  return PromptSink->SelectSectorRange(*this);
}

void TSectorDialog::FormActivate() {
  startCaption_ = Translate("Start sector (min. 0)");
  endCaption_ = FormatCountText(Translate("End sector (max. %D)"), TotalSectors - 1);
  auto activationBar = [&](int64_t sector) {
    if (TotalSectors <= 0) return 0;
    return ClampBar(RoundHalfEven(static_cast<double>(sector) / static_cast<double>(TotalSectors) * kTrackMax));
  };
  startBar_ = activationBar(LowestSector);
  endBar_ = activationBar(HighestSector);
  start_ = LowestSector;
  end_ = HighestSector;
  UpdateSize();
}

bool TSectorDialog::StartAcceptable(int64_t value) const {
  // The strict comparison with end_ means that an accepted start leaves a range of at least two
  // sectors.
  return value >= LowestSector && value <= HighestSector && value < end_;
}

bool TSectorDialog::EndAcceptable(int64_t value) const {
  return value >= LowestSector && value <= HighestSector && value > start_;
}

int TSectorDialog::BarForSector(int64_t sector) const {
  if (TotalSectors <= 1) return 0;
  return ClampBar(RoundHalfEven(static_cast<double>(sector) * kTrackMax / static_cast<double>(TotalSectors - 1)));
}

int64_t TSectorDialog::SectorForBar(int position) const {
  if (TotalSectors <= 1) return 0;
  // With 1001 sectors position 50 gives sector 500. On large totals one bar step skips many
  // sectors, which the edits can still reach.
  return RoundHalfEven(static_cast<double>(position) / kTrackMax * static_cast<double>(TotalSectors - 1));
}

void TSectorDialog::EditStartSecChange(const std::u16string& text) {
  if (text.empty()) return;
  auto value = ParseWholeNumber(text);
  if (!value || !StartAcceptable(*value)) return;  // the edit shows start_ again
  start_ = *value;
  startBar_ = BarForSector(start_);
  UpdateSize();
}

void TSectorDialog::EditEndSecChange(const std::u16string& text) {
  if (text.empty()) return;
  auto value = ParseWholeNumber(text);
  if (!value || !EndAcceptable(*value)) return;
  end_ = *value;
  endBar_ = BarForSector(end_);
  UpdateSize();
}

void TSectorDialog::TrackBarStartSecChanging(int position) {
  position = ClampBar(position);
  if (position < kSnap) position = 0;
  int64_t sector = SectorForBar(position);
  if (!StartAcceptable(sector)) return;  // the bar goes back to startBar_
  // Keeps the dragged position instead of recomputing it: with 3 sectors position 30 gives sector
  // 1, which BarForSector would place at 50.
  startBar_ = position;
  start_ = sector;
  UpdateSize();
}

void TSectorDialog::TrackBarEndSecChanging(int position) {
  position = ClampBar(position);
  // 98 and 99 become 100, while 97 stays.
  if (position > kTrackMax - kSnap) position = kTrackMax;
  int64_t sector = SectorForBar(position);
  if (!EndAcceptable(sector)) return;
  endBar_ = position;
  end_ = sector;
  UpdateSize();
}

std::u16string TSectorDialog::StartText() const { return NumberText(start_); }
std::u16string TSectorDialog::EndText() const { return NumberText(end_); }

// Both ends belong to the range, hence the + 1: sectors 0 to 2047 of 512 bytes give "1.00 MB".
void TSectorDialog::UpdateSize() { sizeText_ = SectorRangeSizeText(end_ - start_ + 1, BytesPerSector); }
