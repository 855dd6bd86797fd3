// Saving a FAT file into a folder as a saved file of the saving engine, and
// the search for the cleared high word of the first cluster of deleted
// FAT32 files, which SaveTo and CreateStream share.
#include <algorithm>
#include <string>
#include <vector>

#include "core/debugbox.h"
#include "core/fileattr.h"
#include "core/mainsurface.h"
#include "core/msgbox.h"
#include "core/osflags.h"
#include "core/pathutil.h"
#include "core/placeholders.h"
#include "core/statusdlg.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/devices/device.h"
#include "engine/devices/deviceoptions.h"
#include "engine/fat/fatdrive.h"
#include "engine/fat/fatfile.h"
#include "engine/fat/fatoptions.h"
#include "engine/model/savecontext.h"
#include "engine/model/savedfile.h"
#include "engine/rawscan/filesigdatabase.h"

namespace {

// Upper limit on what HighWordCandidates returns, so one search tries at most 256 start clusters
// however large the volume is.
constexpr uint32_t kMaxHighWords = 256;

// The placeholders of the messages are filled with UTF-16 text, so even a %d needs its number
// turned into a string first.
std::u16string Number(uint64_t value) { return Utf8ToUtf16(std::to_string(value)); }

// A Yes/No question of saving, after which the progress dialog's time
// estimate starts over; Yes without asking with the option IgnoreAllErrors.
bool Accepted(const std::u16string& text) {
  if (DeviceOptions().IgnoreAllErrors()) return true;
  const bool yes = ShowMessageBox(text, u"", MsgKind::Confirmation, mbYes | mbNo) == mrYes;
  if (SaveContext.StatusDialog) SaveContext.StatusDialog->ResetTimeRemaining();
  return yes;
}

// Without a status dialog nothing can be cancelled, and the loops run to their own end.
bool Cancelled() { return SaveContext.StatusDialog && SaveContext.StatusDialog->Cancel; }

// Lets the tries of one save replace the file that the first try created,
// and gives the save context's reserved name back at the end.
class TReservedNameScope {
 public:
  TReservedNameScope() : previous_(SaveContext.ReservedName) {}
  // Runs on every way out of SaveTo's try block, an exception included, so a reserved name can't
  // leak into the next save.
  ~TReservedNameScope() { SaveContext.ReservedName = previous_; }
  TReservedNameScope(const TReservedNameScope&) = delete;
  TReservedNameScope& operator=(const TReservedNameScope&) = delete;
  // May be called after each try: the name to give back was taken once, in the constructor.
  void Reserve(const std::string& name) { SaveContext.ReservedName = name; }

 private:
  std::string previous_;
};

}  // namespace

TDevice* TFATFile::Device() const { return Drive ? Drive->Device : nullptr; }

// A single try from a given cluster. It drops the created flag and reserves no name, which only
// matters when several tries write the same file.
bool TFATFile::SaveToUsingCluster(const std::string& targetFolder, uint8_t fatCopy, uint32_t startCluster) {
  bool created = false;
  return SaveFromCluster(targetFolder, fatCopy, startCluster, created);
}

// Does one try: refuses a destination on the source, creates the file, copies the chain from
// startCluster block by block and finishes it only when all bytes arrived. The created flag is
// separate from the result because a try can fail after its file was created, and SaveTo must know
// that to reserve the name.
bool TFATFile::SaveFromCluster(const std::string& targetFolder, uint8_t fatCopy, uint32_t startCluster,
                               bool& created) {
  created = false;
  std::string folder = targetFolder;
  // The test for empty must come first, as back() on an empty string is undefined.
  if (folder.empty() || folder.back() != '/') folder += '/';
  const std::string path = folder + SavedFileName(GetName());
  if (SaveContext.StatusDialog)
    SaveContext.StatusDialog->SetTexts(u"", Translate("Saving files..."),
                                       FillPlaceholders(Translate("File: %s"), {ShortenPath(Utf8ToUtf16(path), 30)}), u"",
                                       u"");
  ProcessMainFormMessages();
  // Has to come before Create: writing to the medium that is being read could overwrite the very
  // clusters to be recovered.
  if (Device() && Device()->DestinationOnSource(path)) {
    DebugOutputTimed(StrFormat("TfatFile.SaveToUsingCluster: destination lies on the source: %s", path.c_str()), 1);
    return false;
  }
  TSavedFile out;
  if (!out.Create(folder, *this)) {
    DebugOutputTimed(StrFormat("TfatFile.SaveToUsingCluster: createfile error: %s", path.c_str()), 1);
    return false;
  }
  created = true;
  // FAT stores file sizes in 32 bits, so the size is cut to 4 GiB - 1; a negative one counts as 0,
  // which skips the copying and finishes an empty file.
  const uint64_t size = static_cast<uint64_t>(std::clamp<int64_t>(Size, 0, 0xFFFFFFFFll));
  uint64_t written = 0;
  if (size > 0) {
    const TCopyBuffer copy;
    uint8_t* buffer = copy.data();
    const uint32_t bufferSize = copy.size();
    TFATFilePosition pos = StartPosition(startCluster);
    // The loop never changes pos itself and relies on ReadAt to move it on. A cancel is noticed
    // between two blocks and leaves written below size, so the try fails.
    while (written < size && !Cancelled()) {
      uint32_t read = 0;
      if (!ReadAt(pos, bufferSize, read, fatCopy, buffer)) {
        // The option silences the message only; the copying ends either way.
        if (!SaveContext.IgnoreWriteErrors) {
          const std::string device = Device() ? Utf16ToUtf8(Device()->Name) : std::string();
          ShowMessageBox(FillPlaceholders(Translate("Could not read source file! (device: %s, cluster: %d, size: %d)"),
                                      {Utf8ToUtf16(device), Number(startCluster), Number(size)}),
                         u"", MsgKind::Error, mbOK);
        }
        break;
      }
      // A successful read of no bytes would repeat forever, since written no longer grows.
      if (read == 0) break;
      if (!out.Write(buffer, read)) {
        if (!SaveContext.IgnoreWriteErrors) {
          if (SaveContext.StatusDialog) SaveContext.StatusDialog->ResetTimeRemaining();
          ShowMessageBox(FillPlaceholders(Translate("Could not write to destination file: %s!"), {Utf8ToUtf16(path)}),
                         u"", MsgKind::Warning, mbOK);
        }
        break;
      }
      written += read;
    }
  }
  // A file that is not whole is removed (TSavedFile), never kept as saved.
  if (written < size) return false;
  return out.Finish(*this, FATAttrToFileAttr(Attributes));
}

// Decides whether the stored cluster may be just the low half of the real one. FAT32 keeps the
// number in two 16-bit words, so a value above 0xFFFF still has its high word, and an empty file
// has no contents to tell one start from another.
bool TFATFile::HighWordMayBeCleared() const {
  const TFATdrive* drive = FATDrive();
  return drive && (Flags & ifDeleted) && IsWinNT() && Cluster <= 0xFFFF && drive->CountOfClusters > 0xFFFF && Size > 0;
}

uint32_t TFATFile::HighWordCandidates() const {
  const TFATdrive* drive = FATDrive();
  if (!drive) return 0;
  const uint32_t low = Cluster & 0xFFFF;
  // Keeps the unsigned subtraction below from wrapping around.
  if (low > drive->CountOfClusters) return 0;
  // With 200000 clusters and low word 5, 199995 / 65536 is 3, plus 1 gives 4: high words 0 to 3,
  // the last being cluster 196613.
  return std::min<uint32_t>((drive->CountOfClusters - low) / 0x10000 + 1, kMaxHighWords);
}

// Reads the head of the file at each candidate cluster and returns the first one whose bytes match
// a known signature. 0 can stand for "none found" because data clusters are numbered from 2.
uint32_t TFATFile::FindStartClusterBySignature(uint8_t fatCopy, const char* tag) {
  const TFileSigDataBase* db = MainForm ? MainForm->FileSigDB : nullptr;
  if (!db || db->MatchLength() <= 0) return 0;
  // No more is read than the file holds: a match length of 1024 and a size of 300 give 300 bytes.
  const uint32_t length = static_cast<uint32_t>(
      std::min<int64_t>({db->MatchLength(), std::max<int64_t>(Size, 0), static_cast<int64_t>(kSaveBufferSize)}));
  std::vector<uint8_t> head(length);
  const uint32_t candidates = HighWordCandidates();
  for (uint32_t high = 0; high < candidates; ++high) {
    // High word 2 and low word 5 give 0x20005, which is 131077.
    const uint32_t cluster = (high << 16) | (Cluster & 0xFFFF);
    // The try sits inside the loop so that an exception at one candidate is logged and the next is
    // still examined.
    try {
      TFATFilePosition pos = StartPosition(cluster);
      uint32_t read = 0;
      if (ReadAt(pos, length, read, fatCopy, head.data()) && read > 0 && db->Match(head.data(), read, nullptr))
        return cluster;
    } catch (const std::exception& e) {
      DebugOutput(StrFormat("%s: cluster combination detection EXCEPTION occured: %s at address: %p; name=%s, "
                            "fileclus=%u",
                            tag, e.what(), static_cast<const void*>(&e), Utf16ToUtf8(GetName()).c_str(), cluster),
                  1);
    }
  }
  return 0;
}

// Saves with the stored cluster, or, where the high word may be cleared, first with the cluster
// found by signature and then with the combinations in turn until the user accepts one.
bool TFATFile::SaveTo(const std::string& targetFolder) {
  TFATdrive* drive = FATDrive();
  if (!drive) return false;
  DebugOutputTimed(StrFormat("TFATFile.SaveTo: Saving FAT file %s (cluster: %u, sector: %u, size: %lld) to %s...",
                             Utf16ToUtf8(GetName()).c_str(), Cluster, Sector, static_cast<long long>(Size),
                             targetFolder.c_str()), 2);
  bool result = false;
  try {
    // Limited before the cast, which would otherwise turn 300 into 44.
    const auto fatCopy = static_cast<uint8_t>(std::min<uint32_t>(SaveContext.FATNo, 255));
    TDeviceCacheScope cache(drive->Device);
    // Lives outside the loop, so the name stays reserved from the signature try through all later
    // ones.
    TReservedNameScope reserved;
    const std::string savedName = SavedFileName(GetName());
    std::string folder = targetFolder;
    if (folder.empty() || folder.back() != '/') folder += '/';
    const bool search = HighWordMayBeCleared() && GetFATOptions().tryAllWhenSaving;
    const uint32_t combinations = search ? std::max<uint32_t>(HighWordCandidates(), 1) : 1;
    uint32_t remaining = combinations;
    bool created = false;
    bool accepted = false;
    if (search) {
      DebugOutput("TfatFile.SaveTo: trying possible cluster combinations...", 2);
      const uint32_t found = FindStartClusterBySignature(fatCopy, "TfatFile.SaveTo");
      DebugOutput(StrFormat("TfatFile.SaveTo: isFile=%d", found != 0 ? 1 : 0), 2);
      if (found != 0) {
        DebugOutput(StrFormat("TfatFile.SaveTo: SaveToUsingCluster path=%s, fatno=%u, fileclus=%u",
                              targetFolder.c_str(), fatCopy, found), 2);
        result = SaveFromCluster(targetFolder, fatCopy, found, created);
        if (created) reserved.Reserve(savedName);
        DebugOutput(StrFormat("TfatFile.SaveTo: SaveToUsingCluster res=%d (1=success)", result ? 1 : 0), 2);
        // One literal per text, so that the language files' collector sees it.
        const std::u16string question = Translate("The file '%s' was recovered using automatic data recovery.\nYou should test the file, if the file is restored click YES, if the file is damaged click NO to try the manual recovery.");
        // Only a successful save is asked about. After a No the loop below starts from the stored
        // cluster.
        accepted = result && Accepted(FillPlaceholders(question, {Utf8ToUtf16(folder + savedName)}));
      }
    }
    uint32_t startCluster = Cluster;
    while (remaining > 0 && !accepted && !Cancelled()) {
      DebugOutput(StrFormat("TfatFile.SaveTo: SaveToUsingCluster- restClusCombn=%u, countClusCombn=%u", remaining,
                            combinations), 3);
      result = SaveFromCluster(targetFolder, fatCopy, startCluster, created);
      if (created) reserved.Reserve(savedName);
      --remaining;
      // After the last combination nothing is left to offer, so its result stands without a
      // question; a save without search never asks.
      if (!result || remaining == 0 || !search) continue;
      const std::u16string question = Translate("The file '%s' was recovered using one of %d total multiple cluster combinations.\n\nYou should test the file, if the file is restored click YES, if the file is damaged click NO to try other combinations (of the remaining %d combinations)");
      accepted = Accepted(
          FillPlaceholders(question, {Utf8ToUtf16(folder + savedName), Number(combinations), Number(remaining)}));
      // Raises the high word by one and keeps the low word: 0x00005, 0x10005, 0x20005.
      if (!accepted) startCluster += 0x10000;
    }
  } catch (const std::exception& e) {
    DebugException("TfatFile.SaveTo", e);
    // An earlier try may have set this to true before the exception came.
    result = false;
  }
  DebugOutputTimed("TfatFile.SaveTo: done", 2);
  return result;
}
