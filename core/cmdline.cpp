/*
 * Cuts command lines at blanks outside double quotes and fills in their placeholders. One scan
 * finds the cut for the program, the parameters and the argument list, in templates shared by the
 * 8-bit and 16-bit functions. Environment names are replaced in a single pass over the input,
 * whereas the program's own placeholders are replaced one after another in a working copy, which
 * is returned even when a folder lookup throws.
 */
#include "core/cmdline.h"

#include <cstdlib>
#include <exception>

#include "core/debugbox.h"
#include "core/translate.h"
#include "platform/diskspace.h"
#include "platform/folders.h"
#include "platform/progpath.h"

namespace {

// Position of the first blank outside double quotes; npos when there is none.
template <class Char>
size_t ProgramEnd(std::basic_string_view<Char> cmdLine) {
  // Each quote flips the state, so an unclosed one hides all later blanks. For "a b" c, with the
  // quotes, the result is 5.
  bool quoted = false;
  for (size_t i = 0; i < cmdLine.size(); ++i) {
    if (cmdLine[i] == Char('"'))
      quoted = !quoted;
    else if (cmdLine[i] == Char(' ') && !quoted)
      return i;
  }
  return std::basic_string_view<Char>::npos;
}

template <class Char>
std::basic_string<Char> ProgramPart(std::basic_string_view<Char> cmdLine) {
  return std::basic_string<Char>(cmdLine.substr(0, ProgramEnd(cmdLine)));
}

template <class Char>
std::basic_string<Char> ParamsPart(std::basic_string_view<Char> cmdLine) {
  size_t end = ProgramEnd(cmdLine);
  // Without this test, npos + 1 would wrap to 0 and return the whole line as parameters.
  if (end == std::basic_string_view<Char>::npos) return {};
  return std::basic_string<Char>(cmdLine.substr(end + 1));
}

template <class Char>
std::vector<std::basic_string<Char>> Split(std::basic_string_view<Char> cmdLine) {
  std::vector<std::basic_string<Char>> args;
  while (!cmdLine.empty()) {
    size_t end = ProgramEnd(cmdLine);
    std::basic_string_view<Char> piece = cmdLine.substr(0, end);
    // Adjacent blanks give empty pieces, which are dropped. The test comes before the quotes are
    // removed, so a quoted empty argument still counts.
    if (!piece.empty()) {
      std::basic_string<Char> arg;
      for (Char c : piece)
        if (c != Char('"')) arg += c;
      args.push_back(std::move(arg));
    }
    if (end == std::basic_string_view<Char>::npos) break;
    // Drops the blank too, or the next scan would stop at it again.
    cmdLine.remove_prefix(end + 1);
  }
  return args;
}

// The root folder "/" becomes empty.
std::string WithoutTrailingSlash(std::string p) {
  while (!p.empty() && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

std::u16string ExtractCmdLineProgramW(std::u16string_view cmdLine) { return ProgramPart(cmdLine); }
std::u16string ExtractCmdLineParamsW(std::u16string_view cmdLine) { return ParamsPart(cmdLine); }
std::string ExtractCmdLineProgram(std::string_view cmdLine) { return ProgramPart(cmdLine); }
std::string ExtractCmdLineParams(std::string_view cmdLine) { return ParamsPart(cmdLine); }
std::vector<std::u16string> SplitCommandLineW(std::u16string_view cmdLine) { return Split(cmdLine); }
std::vector<std::string> SplitCommandLine(std::string_view cmdLine) { return Split(cmdLine); }

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  size_t pos = 0;
  // The search resumes behind the match, so inserted text is not searched again. An empty from
  // would match at the same place without end.
  for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
    out.append(text.substr(pos, hit - pos));
    out.append(to);
  }
  out.append(text.substr(pos));
  return out;
}

std::string ReplaceEnvVariables(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t open = text.find('%', pos);
    size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
    // The rest, with any unpaired percent sign, is appended after the loop.
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    std::string name(text.substr(open + 1, close - open - 1));
    // Two adjacent percent signs enclose no name and both vanish: "50%%x" gives "50x".
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value) out += value;
    pos = close + 1;
  }
  out.append(text.substr(pos));
  return out;
}

std::string ReplaceCmdLineVariables(std::string_view text) {
  std::string result(text);
  try {
    // Later steps search the changed text, so a placeholder inside an inserted value can still be
    // replaced by a step below.
    if (const std::string* abbrev = CurrentLangAbbrev()) result = ReplaceAll(result, "%langcode%", *abbrev);
    // The folder is looked up only when its placeholder occurs, so a failing lookup cannot stop
    // the replacements for a text that does not need it.
    if (result.find("%appdrive%") != std::string::npos)
      result = ReplaceAll(result, "%appdrive%", WithoutTrailingSlash(MountPointOf(ProgramFolder())));
    if (result.find("%apppath%") != std::string::npos)
      result = ReplaceAll(result, "%apppath%", WithoutTrailingSlash(ProgramFolder()));
    if (result.find("%homedir%") != std::string::npos)
      result = ReplaceAll(result, "%homedir%", WithoutTrailingSlash(DocumentsFolder()));
    if (result.find("%desktopdir%") != std::string::npos)
      result = ReplaceAll(result, "%desktopdir%", WithoutTrailingSlash(DesktopFolder()));
  } catch (const std::exception& e) {
    // The assignment happens only after a replacement is complete, so result holds the finished
    // earlier steps.
    DebugException("ReplaceCmdLineVariables", e);
  }
  return result;
}
