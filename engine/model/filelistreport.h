// The file-list report: a text listing of a folder's items (and, when asked,
// of every folder below it), grouped by folder, each group headed by the
// folder's path, the time of the report, its item count and the drive's
// column titles. The main window prints it or saves it as a text file; the
// lines are built here so that both get the same text.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

class TCustomDirectory;
class TCustomDrive;
class TCustomItem;
class TStatusDialog;

// The width of the report's rules.
constexpr size_t kReportRuleWidth = 140;

// The local time t as "dd.mm.yyyy  hh.nn" (two blanks), as report and file
// names carry it.
std::string ReportFileDateText(std::time_t t);
// The local time t as "dd.mm.yyyy hh:nn:ss", as the report's folder headings
// carry it.
std::string ReportDateTimeText(std::time_t t);

// "( Drive partition offset: ..., Partition sectors: ..., File system: ...,
// Device: ... )", translated, for drive.
std::u16string ReportDriveLine(const TCustomDrive& drive);
// The last line of a report: the short product name and the maker's notice.
std::u16string ReportFooterLine();

class TFileListReport {
 public:
  // includeDeleted: deleted items are listed (the folder lies in the Deleted
  // folder); recursive: the folders below are listed too. now is the time the
  // report shows. progress (optional) shows the folder being listed and
  // stops the walk when cancelled.
  TFileListReport(bool includeDeleted, bool recursive, std::time_t now, TStatusDialog* progress);

  // The report of folder on drive: the title lines, a group per folder and
  // the footer. A walk that was cancelled ends where it stopped, the footer
  // still written.
  std::vector<std::u16string> Write(TCustomDrive& drive, TCustomDirectory& folder);

 private:
  // One item: a new group heading when the item's folder differs from the
  // last one, then the item's report line. False stops the walk.
  bool AddItem(TCustomItem& item);

  bool includeDeleted_;
  bool recursive_;
  std::time_t now_;
  TStatusDialog* progress_;
  std::vector<std::u16string> lines_;
  std::optional<std::u16string> lastPath_;
};
