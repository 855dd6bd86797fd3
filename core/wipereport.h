// The wipe report as the wipe engine and the main window's wipe command fill
// it: lines collected for the user, a proposed file name and the modal
// showing. The window implements it; tests use a recording fake.
#pragma once

#include <string>

class IWipeReport {
 public:
  virtual ~IWipeReport() = default;
  // Appends one line.
  virtual void AddLine(const std::u16string& line) = 0;
  // Empties the report.
  virtual void Clear() = 0;
  // The file name that saving the report proposes.
  virtual void SetReportFileName(const std::u16string& name) = 0;
  // Shows the report modally.
  virtual void Execute() = 0;
};

// The report of the program; nullptr until the window is created (and in
// tests that set no fake).
extern IWipeReport* WipeReport;

// Appends line to WipeReport when there is one.
void AddWipeReportLine(const std::u16string& line);
