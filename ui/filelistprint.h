// Puts the lines of a text report on a printer (or a PDF file through
// QPrinter) in a fixed-pitch font, page after page, and writes them into a
// text file.
#pragma once

#include <string>
#include <vector>

class QPrinter;

// Prints lines on printer, as many per page as fit, in "Courier New" (or
// the system's fixed-pitch font where that is missing) at 8 points. Lines
// wider than the page are cut at its edge. False when the printer could not
// be started.
bool PrintReportLines(QPrinter& printer, const std::vector<std::u16string>& lines);

// Writes lines into the file at path as UTF-8 text, each line ended by "\n".
// False when the file could not be written completely.
bool SaveReportLines(const std::string& path, const std::vector<std::u16string>& lines);
