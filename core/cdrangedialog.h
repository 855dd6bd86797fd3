// The CD range dialog of the CD lost-data search: the user picks one of the
// disc's data tracks and narrows the sectors to search within it with the
// track bars and number edits of the sector-range dialog, whose rules it
// shares; the track sets the lowest and the highest sector allowed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/sectordialog.h"

class TSecDlgCD : public TSectorDialog {
 public:
  // A data track offered in the list "Data track(s)".
  struct TTrack {
    std::u16string Name;
    int64_t FirstSector = 0;
    int64_t SectorCount = 0;
  };

  // Empties the track list; no track is selected then.
  void ClearTracks();
  // Appends a track (its folder's name, first sector and length in sectors).
  void AddTrack(const std::u16string& name, int64_t firstSector, int64_t sectorCount);
  // For 0 <= index < the number of tracks: selects that track and takes its
  // sectors as the range (captions, bars, edits and size follow). Any other
  // index changes nothing.
  void SelectTrack(int index);
  // Shows the dialog through the registered prompt window; true on OK (false
  // without one). GetStartSector and GetEndSector hold the answer.
  bool Execute();

  // Events of the window.
  // Activation: the selected track's range as SelectTrack sets it (the
  // last range when none is selected), captions naming the track's first
  // and last sector.
  void FormActivate() override;
  // The list's current row changed.
  void ListBoxTracksChange(int index) { SelectTrack(index); }

  // What the window shows.
  const std::vector<TTrack>& Tracks() const { return tracks_; }
  // The selected track's index; -1 when none is selected.
  int SelectedTrack() const { return selected_; }
  // The list can be used only while a track is selected.
  bool ListEnabled() const { return selected_ >= 0; }

 private:
  std::vector<TTrack> tracks_;
  int selected_ = -1;
};

// The program's CD range dialog.
extern TSecDlgCD SecDlgCD;
