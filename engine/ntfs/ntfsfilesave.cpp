// Saving an NTFS file into a folder as a saved file of the saving engine:
// its data (decompressed, or as the stored bytes of a compressed file with
// ".$compressed" added when no decompression is available), or the raw EFS
// backup of an encrypted file with ".$efs" added.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/debugbox.h"
#include "core/fileattr.h"
#include "core/mainsurface.h"
#include "core/msgbox.h"
#include "core/pathutil.h"
#include "core/placeholders.h"
#include "core/statusdlg.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/devices/device.h"
#include "engine/model/savecontext.h"
#include "engine/model/savedfile.h"
#include "engine/ntfs/ntfsefs.h"
#include "engine/ntfs/ntfsfile.h"

namespace {

// Bits of the Windows file attributes, tested against Attributes.
constexpr uint32_t kCompressedAttribute = 0x800;
constexpr uint32_t kEncryptedAttribute = 0x4000;
// A "$EFS" value larger than this is not metadata of any real file.
constexpr size_t kMaxEfsValueBytes = 1 << 20;

// Without a status dialog a save cannot be cancelled.
bool Cancelled() { return SaveContext.StatusDialog && SaveContext.StatusDialog->Cancel; }

// An empty folder becomes "/", the root, and not the current directory; "out" becomes "out/".
std::string WithSlash(const std::string& folder) {
  return folder.empty() || folder.back() != '/' ? folder + '/' : folder;
}

void ShowSavingTexts(const std::string& path) {
  if (SaveContext.StatusDialog)
    SaveContext.StatusDialog->SetTexts(u"", Translate("Saving files..."),
                                       FillPlaceholders(Translate("File: %s"), {ShortenPath(Utf8ToUtf16(path), 30)}),
                                       u"", u"");
}

void ShowWriteFailed(const std::string& path) {
  if (SaveContext.StatusDialog) SaveContext.StatusDialog->ResetTimeRemaining();
  ShowMessageBox(FillPlaceholders(Translate("Could not write to destination file: %s!"), {Utf8ToUtf16(path)}), u"",
                 MsgKind::Warning, mbOK);
}

}  // namespace

// The values are filled in by position, so each text passed here must name device, file reference
// and size in that order. All three arrive as strings, and a missing device gives an empty name.
void TNTFSFile::ShowSaveMessage(const std::u16string& text) const {
  const std::u16string device = Drive && Drive->Device ? Drive->Device->Name : std::u16string();
  ShowMessageBox(
      FillPlaceholders(text, {device, Utf8ToUtf16(std::to_string(MFTfileRef)), Utf8ToUtf16(std::to_string(Size))}), u"",
      MsgKind::Warning, mbOK);
}

bool TNTFSFile::SaveTo(const std::string& targetFolder) {
  TNTFSdrive* drive = NTFSDrive();
  if (!drive) return false;
  DebugOutputTimed(
      StrFormat("TNTFSfile.SaveTo: Saving NTFS file %s (MFT: %lld, MFTsec: %lld, RawClus: %lld, size: "
                "%lld) to %s...",
                Utf16ToUtf8(GetName()).c_str(), static_cast<long long>(MFTfileRef), static_cast<long long>(MFTsec),
                static_cast<long long>(RawClus), static_cast<long long>(Size), targetFolder.c_str()),
      1);
  try {
    // Must stay a named local that lives until the return, so that it spans the whole save.
    TDeviceCacheScope cache(drive->Device);
    if (Attributes & kCompressedAttribute) DebugOutput("TNTFSfile.SaveTo: Saving compressed file", 1);
    // Tested before any handling of compression: a file with both flags is saved as an EFS backup.
    if (Attributes & kEncryptedAttribute) {
      DebugOutput("TNTFSfile.SaveTo: Saving encrypted file", 1);
      return SaveToEncrypted(targetFolder);
    }
    return SaveData(*drive, WithSlash(targetFolder));
  } catch (const std::exception& e) {
    DebugOutputTimed(
        StrFormat("TNTFSfile.SaveTo: error saving NTFS file %s %s", Utf16ToUtf8(GetName()).c_str(), e.what()), 1);
    return false;
  }
}

// Nothing is created until the destination and the source have both been checked. From then on a
// failure or a cancel leaves total below size, and the file is not finished.
bool TNTFSFile::SaveData(TNTFSdrive& drive, const std::string& folder) {
  const std::string path = folder + SavedFileName(GetName());
  TNTFSReadContext ctx;
  const bool open = OpenCtx(ctx);
  ShowSavingTexts(path);
  ProcessMainFormMessages();
  // Has to come before Create: writing to the volume being read could overwrite the very clusters
  // that are to be saved.
  if (drive.Device && drive.Device->DestinationOnSource(path)) {
    DebugOutputTimed(StrFormat("TNTFSfile.SaveTo: destination lies on the source: %s", path.c_str()), 1);
    return false;
  }
  // Data that cannot be found is not an empty file, unless the record says
  // so soundly (a file without a data attribute).
  if (!open && (Size > 0 || !RecordSoundWithoutData())) {
    if (!SaveContext.IgnoreWriteErrors)
      ShowSaveMessage(Translate("Could not read source file! (device: %s, MFT file ref: %d, size: %d)"));
    return false;
  }
  // Without decompression the stored bytes of a compressed file are kept
  // under a name that says so.
  bool stored = (Attributes & kCompressedAttribute) && !drive.DecompressAvailable && RawClus == 0;
  TSavedFile out;
  // If the marked name cannot be created, stored is cleared: the next line tries the ordinary
  // name, and CtxRead is then asked to decompress.
  if (stored && !out.Create(folder, GetName() + u".$compressed")) stored = false;
  if (!stored && !out.Create(folder, *this)) {
    DebugOutputTimed(
        StrFormat("TNTFSFile.SaveTo: createfile error %d: %s %s", errno, std::strerror(errno), path.c_str()), 1);
    return false;
  }
  const int64_t size = std::max<int64_t>(Size, 0);
  int64_t total = 0;
  if (size > 0) {
    TCopyBuffer buffer;
    while (total < size && !Cancelled()) {
      int64_t read = 0;
      // Each pass asks for a full buffer; the read methods cut the last one at the file's end and
      // advance the position in ctx themselves.
      const bool ok = RawClus != 0 ? CtxReadRaw(ctx, buffer.size(), read, buffer.data())
                                   : CtxRead(ctx, buffer.size(), !stored, read, buffer.data());
      // The whole pass is dropped, including bytes delivered before the error, so zeros standing
      // in for unreadable data are never written.
      if (!ok) {
        if (!SaveContext.IgnoreWriteErrors)
          ShowSaveMessage(Translate("Could not read source file! (device: %s, MFT file ref: %d, size: %d)"));
        break;
      }
      // A read at the end succeeds with 0 bytes; without this test the loop could spin forever.
      if (read <= 0) break;
      if (!out.Write(buffer.data(), static_cast<size_t>(read))) {
        // Reports the path from out, since the file may have been created under the ".$compressed"
        // name.
        if (!SaveContext.IgnoreWriteErrors) ShowWriteFailed(out.Path());
        break;
      }
      total += read;
      ProcessMainFormMessages();
    }
  }
  // A file that is not whole is removed (TSavedFile), never kept as saved.
  if (total < size) return false;
  return out.Finish(*this, Attributes);
}

// Writes the prologue once, then a header and the undecrypted bytes for each chunk. The "$EFS"
// value is fetched before the output is created, because without it the data could not be
// decrypted after an import.
bool TNTFSFile::SaveToEncrypted(const std::string& targetFolder) {
  TNTFSdrive* drive = NTFSDrive();
  if (!drive || !(Attributes & kEncryptedAttribute)) return false;
  const std::string folder = WithSlash(targetFolder);
  try {
    TNTFSReadContext ctx;
    // The result is not tested here: HaveData is looked at further down, since an empty file
    // without data still gets a backup consisting of the prologue alone.
    OpenCtx(ctx);
    const std::u16string backupName = GetName() + u".$efs";
    const std::string path = folder + SavedFileName(backupName);
    ShowSavingTexts(folder + SavedFileName(GetName()));
    ProcessMainFormMessages();
    std::vector<uint8_t> record;
    // Also fails for a file known only by RawClus, which has no record to take the "$EFS" value
    // from.
    if (!ReadOwnRecord(record)) {
      ShowSaveMessage(Translate("Could not find MFT-entry to file (device: %s, MFT file ref: %d, size: %d)"));
      return false;
    }
    TNTFSAttrData efsData;
    std::vector<uint8_t> efs;
    if (!drive->OpenAttribute(record, atLoggedUtilityStream, u"$EFS", efsData) ||
        !drive->ReadAttribute(efsData, efs, kMaxEfsValueBytes)) {
      ShowSaveMessage(
          Translate("File has encryption flag, but attribute not found (device: %s, MFT file ref: %d, size: %d)"));
      return false;
    }
    if (drive->Device && drive->Device->DestinationOnSource(path)) {
      DebugOutputTimed(StrFormat("TNTFSfile.SaveTo: destination lies on the source: %s", path.c_str()), 1);
      return false;
    }
    TSavedFile out;
    if (!out.Create(folder, backupName)) {
      DebugOutputTimed(
          StrFormat("TNTFSFile.SaveToEncrypted: createfile error %d: %s %s", errno, std::strerror(errno), path.c_str()),
          1);
      return false;
    }
    const std::vector<uint8_t> prologue = EfsBackupPrologue(efs);
    if (!out.Write(prologue.data(), prologue.size())) {
      ShowWriteFailed(path);
      return false;
    }
    // The data is still encrypted in whole cipher blocks: the stored bytes
    // reach the next block boundary past the size, within the allocation.
    const int64_t size = std::max<int64_t>(Size, 0);
    // A size of 70000 rounds up to 137 blocks, 70144 bytes; with 73728 bytes allocated, 70144 are
    // stored. An allocation smaller than the size is not allowed to cut the data below the size.
    int64_t stored = ctx.HaveData ? std::min<int64_t>(
                                        (size + kEfsCipherBlockBytes - 1) / kEfsCipherBlockBytes * kEfsCipherBlockBytes,
                                        std::max<int64_t>(ctx.Data.AllocSize(), size))
                                  : 0;
    // Resident data lies inside the record and has no clusters to hold padding, so it ends at the
    // smaller of the two lengths.
    if (ctx.HaveData && !ctx.Data.NonResident()) stored = std::min<int64_t>(size, ctx.Data.DataSize());
    std::vector<uint8_t> chunk(kEfsChunkBytes);
    bool ok = ctx.HaveData || size == 0;
    if (!ok) ShowSaveMessage(Translate("Could not read source file! (device: %s, MFT file ref: %d, size: %d)"));
    // With 70144 stored bytes, chunk 0 takes 65536, chunk 1 the remaining 4608, and index 2 ends
    // the loop.
    for (uint64_t index = 0; ok && static_cast<int64_t>(index * kEfsChunkBytes) < stored && !Cancelled(); ++index) {
      const int64_t offset = static_cast<int64_t>(index * kEfsChunkBytes);
      const int64_t wanted = std::min<int64_t>(kEfsChunkBytes, stored - offset);
      bool readError = false;
      // Goes to the drive directly because CtxRead would stop at Size and put zeros past the valid
      // data length; either would spoil the last cipher blocks, which are needed whole.
      const int64_t read = drive->BlockReadAttribute(ctx.Data, false, true, wanted, offset, chunk.data(), &readError);
      if (read != wanted || readError) {
        ok = false;
        ShowSaveMessage(Translate("Could not read source file! (device: %s, MFT file ref: %d, size: %d)"));
        break;
      }
      // Gets the real size, not the stored length, so that the header can tell valid bytes from
      // padding: 4464 of 4608 in the last chunk of a 70000-byte file.
      const std::vector<uint8_t> header = EfsBlockHeader(static_cast<uint32_t>(read), index, size);
      if (!out.Write(header.data(), header.size()) || !out.Write(chunk.data(), static_cast<size_t>(read))) {
        ok = false;
        ShowWriteFailed(path);
        break;
      }
      ProcessMainFormMessages();
    }
    // The loop also ends quietly on a cancel, so this is asked again before an incomplete backup
    // could be finished.
    if (!ok || Cancelled()) return false;
    // Only logged: the bytes are complete, so the backup is kept all the same.
    if (!IsSoundEfsValue(efs))
      DebugOutput(StrFormat("TNTFSFile.SaveToEncrypted: the $EFS value of %s does not begin with its size; the "
                            "backup %s cannot be imported",
                            Utf16ToUtf8(GetName()).c_str(), path.c_str()),
                  1);
    // This system has no raw EFS import: the backup is the saved file.
    return out.Finish(*this, faNormal);
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TNTFSfile.SaveToEncrypted: EXCEPTION occured: %s at address: %p (file %s, MFTfileRef "
                          "%lld, destination %s)",
                          e.what(), static_cast<const void*>(&e), Utf16ToUtf8(GetName()).c_str(),
                          static_cast<long long>(MFTfileRef), targetFolder.c_str()),
                1);
    return false;
  }
}
