#include "postvane/commandline.h"

#include <sys/stat.h>

#include "postvane/activitylog.h"
#include "postvane/mailsearch.h"

namespace {

// True when path names an existing regular file (following links). Folders,
// missing paths and special files (a FIFO would block the reader) are no
// files.
bool IsExistingFile(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The extension of the last component of path, with its point; empty when
// it has none.
std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

}  // namespace

std::string CannotOpenText(const std::string& path) {
  return "Cannot open " + path +
         ": it is no mail store postvane reads. Stores are .dbx, .pst, .mbx, .bmf and .eml files, and mbox files "
         "that begin with a \"From \" line.";
}

bool IsLanguageName(const std::string& language) {
  if (language.empty()) return false;
  for (const char c : language) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

CommandLineResult ReadCommandLine(const std::vector<std::string>& args, StartupSurface& surface) {
  CommandLineResult result;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "/?") {
      surface.ShowUsage();
      result.quit = true;
    } else if (arg == "-showremovableonly") {
      surface.ShowRemovableOnly();
    } else if (arg == "-lang") {
      if (i + 1 >= args.size()) continue;
      const std::string& value = args[++i];
      if (IsLanguageName(value))
        surface.SetLanguage(value);
      else
        LogText("Warning: ignoring language that names no language file: " + value);
    } else if (arg == "-mailbox") {
      if (i + 1 >= args.size()) continue;
      const std::string& path = args[++i];
      result.mailboxRead = true;
      surface.AddMailFile(path);
      if (IsExistingFile(path)) {
        std::optional<MailClientType> type = MailClientTypeForExtension(ExtensionOf(path));
        // Netscape and Mozilla name their mailboxes without an extension.
        if (!type && MailSearch::IsMboxFile(path)) type = MailClientType::NetscapeMozilla;
        if (!type) {
          surface.ShowCannotOpen(CannotOpenText(path));
          result.quit = true;
          return result;
        }
        surface.OpenStores(*type);
      } else {
        surface.ShowChooserLockedAt(path);
      }
    }
  }
  return result;
}
