// A small subset of RTF: writing plain text as an RTF document (the saved
// form of a shown message) and reading the text of an RTF document (the RTF
// bodies of stored messages) so that it can be shown.
#pragma once

#include <string>
#include <string_view>

// An RTF document that holds the UTF-8 text: one paragraph per line ("\r\n",
// "\n" or "\r" ends a line), tabs as \tab, "\", "{" and "}" escaped and
// every character beyond ASCII as \uN with "?" for readers without Unicode.
// Invalid UTF-8 bytes are read as Windows-1252.
std::string TextToRtf(std::string_view utf8);

// The text of an RTF document as UTF-8 with "\n" line ends: \par and \line
// end lines, \tab gives a tab, \'hh is read in the document's ANSI code page
// (\ansicpg, Windows-1252 when missing), \uN gives the character N and skips
// the \ucN replacement characters; font tables, colour tables, style sheets,
// pictures, information groups and every "\*" destination are left out.
// Input that is no RTF is returned as it is. Nesting is followed to 256
// levels; deeper groups are left out. Never fails.
std::string RtfToText(std::string_view rtf);

// The document as an HTML document for a rich-text view, read as RtfToText
// reads it: bold, italic, underlined and struck-out text keep their format,
// table rows and cells become a table, HYPERLINK fields links; line ends and
// tabs are kept (white-space: pre-wrap). Input that is no RTF becomes its
// text, escaped. Never fails.
std::string RtfToHtml(std::string_view rtf);
