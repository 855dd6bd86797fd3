/*
 * Turns the chosen data track into the sector limits of the range dialog. Selecting a track runs
 * the activation, which sets the limits, then lets the base dialog work from them, then writes the
 * captions.
 */
#include "core/cdrangedialog.h"

#include "core/numbertext.h"
#include "core/prompts.h"
#include "core/translate.h"

TSecDlgCD SecDlgCD;

void TSecDlgCD::ClearTracks() {
  tracks_.clear();
  // With no selection, activation keeps the limits that were last set.
  selected_ = -1;
}

void TSecDlgCD::AddTrack(const std::u16string& name, int64_t firstSector, int64_t sectorCount) {
  tracks_.push_back({name, firstSector, sectorCount});
}

void TSecDlgCD::SelectTrack(int index) {
  if (index < 0 || index >= static_cast<int>(tracks_.size())) return;
  selected_ = index;
  FormActivate();
}

bool TSecDlgCD::Execute() {
  if (!PromptSink) return false;
  return PromptSink->SelectCDRange(*this);
}

void TSecDlgCD::FormActivate() {
  if (selected_ >= 0) {
    const TTrack& track = tracks_[static_cast<size_t>(selected_)];
    // First sector 100 with 50 sectors gives the range 100 to 149.
    LowestSector = track.FirstSector;
    // A track without sectors leaves an empty range (end before start),
    // which the search refuses.
    HighestSector = track.FirstSector + track.SectorCount - 1;
  }
  TSectorDialog::FormActivate();
  startCaption_ = FormatCountText(Translate("Start sector (min. %d)"), LowestSector);
  endCaption_ = FormatCountText(Translate("End sector (max. %d)"), HighestSector);
}
