/*
 * Builds the report as a list of text lines, without printing or saving them. Write puts down the
 * title and the drive line, then sets the global folder-reading switches and walks the folder; the
 * walk calls AddItem, which appends to lines_ and uses lastPath_ to see where a new group starts.
 * AddItem's return value carries a cancel from the progress dialog back to the walk. The free
 * functions make the date, drive and footer texts.
 */
#include "engine/model/filelistreport.h"

#include <string>

#include "core/placeholders.h"
#include "core/statusdlg.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/devices/device.h"
#include "engine/model/customdirectory.h"
#include "engine/model/customdrive.h"
#include "engine/model/folderswitches.h"
#include "engine/model/modelswitches.h"

namespace {

// The folder path shown in the progress dialog is cut to this length.
constexpr size_t kProgressPathChars = 30;

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

std::u16string Rule() { return std::u16string(kReportRuleWidth, u'-'); }

std::u16string Number(int64_t value) { return Utf8ToUtf16(std::to_string(value)); }

// path cut to at most length characters, its end kept behind "...".
std::u16string ShortenedPath(const std::u16string& path, size_t length) {
  if (path.size() <= length) return path;
  // The dots count towards the limit: at length 30, a path of 40 characters keeps its last 27
  // (from index 13) behind them. length must be at least 3, or the unsigned subtraction wraps
  // round.
  return u"..." + path.substr(path.size() - (length - 3));
}

}  // namespace

std::string ReportFileDateText(std::time_t t) {
  const std::tm local = LocalTime(t);
  // tm_mon counts from 0 and tm_year from 1900, so 2 and 124 print as 03 and 2024.
  return StrFormat("%02d.%02d.%04d  %02d.%02d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, local.tm_hour,
                   local.tm_min);
}

std::string ReportDateTimeText(std::time_t t) {
  const std::tm local = LocalTime(t);
  return StrFormat("%02d.%02d.%04d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900,
                   local.tm_hour, local.tm_min, local.tm_sec);
}

std::u16string ReportDriveLine(const TCustomDrive& drive) {
  const std::u16string format =
      Translate("( Drive partition offset: %d, Partition sectors: %d, File system: %s, Device: %s )");
  return FillPlaceholders(format, {Number(drive.PartOfs), Number(drive.PartSectors), drive.GetFileSystemName(),
                                   drive.Device ? drive.Device->Name : std::u16string()});
}

std::u16string ReportFooterLine() {
  return Translate("$productnameshort$") + u" - " +
         Translate("This report lists what the program found on the drive; the files themselves are unchanged.");
}

TFileListReport::TFileListReport(bool includeDeleted, bool recursive, std::time_t now, TStatusDialog* progress)
    : includeDeleted_(includeDeleted), recursive_(recursive), now_(now), progress_(progress) {}

std::vector<std::u16string> TFileListReport::Write(TCustomDrive& drive, TCustomDirectory& folder) {
  lines_.clear();
  // Without a last path the first item writes a heading, also when the same object makes a second
  // report.
  lastPath_.reset();
  lines_.push_back(FillPlaceholders(Translate("$productnamelong$ - File List Report of drive: \"%s\""),
                                    {drive.GetName()}));
  lines_.emplace_back();
  lines_.push_back(ReportDriveLine(drive));
  {
    // The switches are global, so the keeper must be built before they are changed; the inner
    // block puts them back before the footer is written.
    TFolderSwitchesKeeper keep;
    DirReadIncludeDeleted = includeDeleted_;
    DirReadOnlyDeleted = false;
    ForEachRecursive = recursive_;
    folder.ForEachChild([this](TCustomItem* item, void*) { return item ? AddItem(*item) : true; }, nullptr);
  }
  lines_.emplace_back();
  lines_.push_back(Rule());
  lines_.push_back(ReportFooterLine());
  lines_.emplace_back();
  lines_.emplace_back();
  return std::move(lines_);
}

bool TFileListReport::AddItem(TCustomItem& item) {
  const std::u16string path = item.GetPath(nullptr);
  // Just the previous path is remembered: items of A, then B, then A again give three headings.
  if (!lastPath_ || *lastPath_ != path) {
    const size_t count = item.Parent ? item.Parent->ChildCount() : 0;
    lines_.emplace_back();
    lines_.emplace_back();
    const std::u16string format = Translate("File content of directory: \"%s\" on %s  ( %u item(s) )");
    lines_.push_back(FillPlaceholders(
        format, {path, Utf8ToUtf16(ReportDateTimeText(now_)), Number(static_cast<int64_t>(count))}));
    lines_.push_back(Rule());
    lines_.push_back(item.Drive ? item.Drive->GetReportHeader() : std::u16string());
    lines_.push_back(Rule());
    lastPath_ = path;
  }
  lines_.push_back(item.GetReportLine());
  if (!progress_) return true;
  // TimeToUpdate limits the text updates alone; Cancel is read for each item.
  if (progress_->TimeToUpdate()) progress_->SetTexts(u"", ShortenedPath(path, kProgressPathChars), u"", u"", u"");
  return !progress_->Cancel;
}
