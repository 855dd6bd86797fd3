// The lost-data search of a CD drive: the raw signature scan over a range of
// the disc's sectors (a data track and sectors the user picks in the CD
// range dialog, or the whole disc), its finds filed by type below the
// drive's "Other Lost" folder.
#include <algorithm>
#include <exception>

#include "core/cdrangedialog.h"
#include "core/debugbox.h"
#include "core/numbertext.h"
#include "core/placeholders.h"
#include "core/statusdlg.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/cdfs/cdfsdirectory.h"
#include "engine/cdfs/cdfsdrive.h"
#include "engine/detect/scanloop.h"
#include "engine/devices/device.h"
#include "engine/model/modelswitches.h"
#include "engine/rawscan/rawanalyser.h"
#include "engine/rawscan/rawdirectory.h"
#include "engine/rawscan/rawscananalyser.h"

namespace {

// Offers the data-track folders below folder (a session folder or "Root")
// in the dialog.
void AddDataTracks(TSecDlgCD& dialog, const TCustomDirectory& folder) {
  for (size_t i = 0; i < folder.ChildCount(); ++i) {
    const auto* track = dynamic_cast<const TCDFSDirectory*>(folder.Child(i));
    if (track && track->Kind == kCDTrackFolder && (track->RecordOffset & 4))
      dialog.AddTrack(track->GetName(), track->StartSector, track->DataLength);
  }
}

// The progress of the search in the progress dialog: the bar after every
// block, the texts when the dialog's interval has passed, and its Cancel
// button, which ends the search after the current block.
class TLostDataProgress : public TScanProgress {
 public:
  TLostDataProgress(TStatusDialog& dialog, const TRawAnalyser& analyser, int64_t first, int64_t last)
      : dialog_(dialog), analyser_(analyser), blockFirst_(first), last_(last) {}

  bool Continue(int64_t nextSector) override {
    dialog_.AddProgress(nextSector - blockFirst_);
    if (dialog_.TimeToUpdate())
      dialog_.SetTexts(
          Caption(),
          FillPlaceholders(Translate("Physical sector %d of %d"), {NumberText(blockFirst_), NumberText(last_)}),
          FormatCountText(Translate("Files found: %d"), analyser_.FilesFound), u"", u"");
    blockFirst_ = nextSector;
    return !dialog_.Cancel;
  }

  static std::u16string Caption() { return Translate("Find lost CD/DVD data - Please wait..."); }
  int64_t NextSector() const { return blockFirst_; }

 private:
  TStatusDialog& dialog_;
  const TRawAnalyser& analyser_;
  int64_t blockFirst_;
  int64_t last_;
};

}  // namespace

bool TCDFSDrive::FindLostData() {
  DebugOutput("TCDFSDrive.FindLostData: entered ---------------------------------------------------------------------",
              1);
  if (!Device || (Flags & dfImageNotOpened) || !OtherLostDir) {
    DebugOutput("TCDFSDrive.FindLostData: no device or drive not mounted, exiting", 1);
    return false;
  }
  int64_t start = 0;
  int64_t end = Device->TotalSec - 1;
  if (AskClusterRange) {
    // The track folders exist once the drive has been shown; a search
    // started before that builds them here.
    BuildTrackFolders();
    SecDlgCD.BytesPerSector = static_cast<uint16_t>(SectorBytes());
    SecDlgCD.TotalSectors = Device->TotalSec;
    SecDlgCD.ClearTracks();
    if (RootDir) {
      if (Sessions > 0) {
        for (size_t i = 0; i < RootDir->ChildCount(); ++i)
          if (const TCustomDirectory* session = RootDir->Child(i)->AsDirectory()) AddDataTracks(SecDlgCD, *session);
      } else if (Tracks > 0) {
        AddDataTracks(SecDlgCD, *RootDir);
      }
    }
    SecDlgCD.SelectTrack(0);
    if (!SecDlgCD.Execute()) {
      DebugOutput("TCDFSDrive.FindLostData: user canceled CDFSSectorDialog", 3);
      return false;
    }
    start = SecDlgCD.GetStartSector();
    end = SecDlgCD.GetEndSector();
  }
  DebugOutput(
      StrFormat("TCDFSDrive.FindLostData: user selected device: %s, startsec: %lld, endsec: %lld, findRawData: %d",
                Utf16ToUtf8(Device->Name).c_str(), static_cast<long long>(start), static_cast<long long>(end), 1),
      1);
  // The scan never reads outside the device.
  start = std::max<int64_t>(start, 0);
  end = std::min<int64_t>(end, Device->TotalSec - 1);
  if (end <= start) {
    DebugOutput("TCDFSDrive.FindLostData: endsec<=startsec => error, exiting", 1);
    return false;
  }

  TDeviceCacheScope cacheOff(Device, false);
  // The finds go into a folder of their own first and join "Other Lost"
  // at the end, so that a repeated search adds no second copy of a find.
  TRawDirectory finds;
  TRawAnalyser analyser;
  analyser.AnalyseSecStart(this, &finds);

  TStatusDialog& dialog = LostDataDialog ? *LostDataDialog : StatusDialog;
  dialog.Init(TLostDataProgress::Caption(), u"", u"", u"", u"", true, true, true);
  dialog.Total = end - start + 1;
  dialog.Step = 1;
  dialog.UpdateInterval = 500;
  dialog.Show();
  dialog.SetTexts(TLostDataProgress::Caption(), u"", u"", u"", u"");
  try {
    TLostDataProgress progress(dialog, analyser, start, end);
    TRawScanAnalyser step(analyser);
    const bool completed = RunScanLoop(*Device, {start, end - start + 1}, {&step}, &progress);
    DebugOutput("TCDFSDrive.FindLostData: ...done", 1);
    if (!completed)
      DebugOutput(StrFormat("TCDFSDrive.FindLostData: User Canceled at sector: %lld",
                            static_cast<long long>(progress.NextSector())),
                  1);
  } catch (const std::exception& e) {
    // What was found so far is kept.
    DebugException("TCDFSDrive.FindLostData", e);
  }
  analyser.AnalyseSecStop(false);
  const int64_t added = MergeFoundFiles(finds, *OtherLostDir);
  DebugOutput(StrFormat("TCDFSDrive.FindLostData: %lld of %lld files found are new", static_cast<long long>(added),
                        static_cast<long long>(analyser.FilesFound)),
              2);
  dialog.Hide();
  return true;
}
