/*
 * Hands report lines to WipeReport and drops them while it is null.
 */
#include "core/wipereport.h"

IWipeReport* WipeReport = nullptr;

void AddWipeReportLine(const std::u16string& line) {
  if (WipeReport) WipeReport->AddLine(line);
}
