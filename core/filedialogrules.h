// The rules of the open and save dialogs that do not need a window: the
// option flags, how a filter text becomes the dialog's name filters, how the
// initial folder is stored, which filter is chosen and where the dialog is
// placed. The dialogs themselves are in the user interface.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Options of the open and save dialogs, as bit numbers.
enum TOpenOption : unsigned {
  ofReadOnly,
  ofOverwritePrompt,
  ofHideReadOnly,
  ofNoChangeDir,
  ofShowHelp,
  ofNoValidate,
  ofAllowMultiSelect,
  ofExtensionDifferent,
  ofPathMustExist,
  ofFileMustExist,
  ofCreatePrompt,
  ofShareAware,
  ofNoReadOnlyReturn,
  ofNoTestFileCreate,
  ofNoNetworkButton,
  ofNoLongNames,
  ofOldStyleDialog,
  ofNoDereferenceLinks,
  ofEnableIncludeNotify,
  ofEnableSizing,
  ofDontAddToRecent,
  ofForceShowHidden,
};
enum TOpenOptionEx : unsigned { ofExNoPlacesBar };

// A set of TOpenOption (or TOpenOptionEx) bits.
using TOpenOptions = uint32_t;
constexpr TOpenOptions OpenOptions(std::initializer_list<TOpenOption> options) {
  TOpenOptions set = 0;
  for (TOpenOption o : options) set |= 1u << o;
  return set;
}
constexpr bool HasOption(TOpenOptions set, TOpenOption o) { return (set >> o) & 1u; }
constexpr TOpenOptions kDefaultOpenOptions = OpenOptions({ofHideReadOnly, ofEnableSizing});

// One entry of a filter: its description and its patterns.
struct TFileFilter {
  std::u16string Description;
  std::vector<std::u16string> Patterns;
};

// Splits a filter text of description and pattern pairs separated by "|"
// ("Text files (*.txt)|*.txt|All files|*.*"); patterns within a pair are
// separated by ";". A description without a pattern after it is its own
// pattern; empty patterns are dropped.
std::vector<TFileFilter> ParseFilter(const std::u16string& filter);

// The name filter the dialog shows for an entry: the description followed by
// its patterns in parentheses, separated by blanks ("Text files (*.txt)").
// "*.*" becomes "*", which matches names without an extension as well. A
// description that already ends with its patterns in parentheses is not
// given them twice.
std::u16string NameFilterText(const TFileFilter& filter);

// The stored form of an initial folder: one trailing "/" is dropped, except
// from the root folder "/" and after a drive colon ("C:/").
std::string NormalizeInitialDir(const std::string& dir);

// The 0-based position of the 1-based filter index among count filters; an
// index outside 1..count gives the first.
int FilterPosition(int filterIndex, int count);

// True when defaultExt is set and the extension of fileName (without its
// point) differs from it, ignoring ASCII case.
bool ExtensionDiffers(const std::string& fileName, const std::u16string& defaultExt);

// Where a dialog of the given size goes on a monitor: centred across,
// a third of the free height from the top.
struct TDialogOrigin {
  int Left;
  int Top;
};
TDialogOrigin PlaceDialog(int monitorLeft, int monitorTop, int monitorWidth, int monitorHeight, int dialogWidth,
                          int dialogHeight);
