/*
 * Builds a list of external converters from ini text and runs them on a private copy of a document
 * or picture. AddText keeps a section only when Usable accepts it, and list order is the order of
 * trial. HasKind and Convert select by the same two tests, kind of output and extension. For an
 * entry it tries, Convert makes a folder, copies the input, spawns the program and reads the
 * result before the folder's destructor wipes everything.
 */
#include "core/converters.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/debugbox.h"
#include "core/iniregistryfile.h"
#include "core/memini.h"
#include "core/strformat.h"
#include "platform/launcher.h"

namespace {

constexpr int kMaxTimeoutSeconds = 600;
constexpr size_t kMaxArguments = 64;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

// Splits at the separators, trims and drops empty pieces.
std::vector<std::string> Split(std::string_view text, std::string_view separators) {
  std::vector<std::string> out;
  size_t start = 0;
  // For "doc, dot" split at comma and blank the pieces are "doc", "" and "dot"; the empty one is
  // dropped. The loop ends once end + 1 passes the text's size.
  while (start <= text.size()) {
    size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    std::string piece = Trim(text.substr(start, end - start));
    if (!piece.empty()) out.push_back(std::move(piece));
    start = end + 1;
  }
  return out;
}

bool ParseOutput(const std::string& text, TConverterOutput* out) {
  const std::string t = Lower(text);
  if (t == "rtf") *out = TConverterOutput::Rtf;
  else if (t == "text") *out = TConverterOutput::Text;
  else if (t == "html") *out = TConverterOutput::Html;
  else if (t == "image") *out = TConverterOutput::Image;
  else return false;
  return true;
}

bool IsPictureOutput(TConverterOutput o) { return o == TConverterOutput::Image; }

// A plain name of a file in the work folder: no folders, not "." or "..".
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A log line, into log when given, else into the debug log.
void Log(std::vector<std::string>* log, const std::string& line, uint8_t level) {
  if (log)
    log->push_back(line);
  else
    DebugOutput(line, level);
}

// An empty from would match at every position, so callers must pass some text. Stepping pos past
// the inserted text keeps a replacement that itself contains from from being expanded again.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
  return text;
}

// Reads a regular file of at most kMaxConverterOutput bytes that the
// converter wrote; false when it is missing, not a regular file of its own
// (a symbolic link, a pipe, a second name of another file) or too large.
bool ReadOutputFile(const std::string& path, std::vector<uint8_t>* data) {
  data->clear();
  // O_NONBLOCK keeps the open from hanging on a pipe without a writer, and O_NOFOLLOW makes it
  // fail on a link. The checks use fstat on the open descriptor, so they concern the very file
  // that is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_size <= kMaxConverterOutput;
  if (ok) {
    data->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < data->size()) {
      const ssize_t n = ::read(fd, data->data() + got, data->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    data->resize(got);
  }
  ::close(fd);
  return ok;
}

// Copies the file at from into a new file at to (never an existing one or a
// link), given to user when this process may give it away. False on failure.
bool CopyForConverter(const std::string& from, const std::string& to, const RunAsUser& user) {
  const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool ok = out >= 0;
  std::vector<char> buffer(1 << 20);
  while (ok) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // write may take fewer bytes than asked, so the rest of the block is offered again from done
    // on.
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      if (ok) done += w;
    }
  }
  // The copy has mode 0600, so the converter's user must own it to read it. Only root can give a
  // file away; otherwise the owner stays as it is.
  if (ok && ::geteuid() == 0) ok = ::fchown(out, user.uid, user.gid) == 0;
  if (out >= 0) ::close(out);
  ::close(in);
  return ok;
}

// Gives the work folder to the converter's user.
bool GiveFolder(const std::string& path, const RunAsUser& user) {
  if (::geteuid() != 0) return true;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fchown(fd, user.uid, user.gid) == 0;
  ::close(fd);
  return ok;
}

// Removes everything in the folder open as fd, never following a link;
// depth bounds the nesting a converter may have made. Takes fd.
bool RemoveContents(int fd, int depth) {
  // fdopendir takes over fd, so closedir closes it; only when it fails must fd be closed by hand.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  bool ok = true;
  // The names are gathered first, because removing entries while readdir still walks the folder
  // can affect which ones it reports.
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  for (const std::string& name : names) {
    if (::unlinkat(fd, name.c_str(), 0) == 0) continue;
    // unlinkat without AT_REMOVEDIR refuses a folder with EISDIR on Linux and EPERM in POSIX. Any
    // other error makes the result false, yet the remaining names are still tried.
    if (errno != EISDIR && errno != EPERM) {
      ok = false;
      continue;
    }
    // At depth 0 a subfolder is not entered and counts as a failure. The recursive call closes
    // sub, and it must come before AT_REMOVEDIR, which takes only an empty folder.
    const int sub = depth > 0 ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (sub < 0 || !RemoveContents(sub, depth - 1) || ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) ok = false;
  }
  ::closedir(dir);
  return ok;
}

}  // namespace

bool TConverterInfo::Usable() const {
  if (name.empty() || program.empty() || program[0] != '/' || extensions.empty()) return false;
  // Convert joins result to the work folder's path, so a name with a slash or ".." could point
  // outside it.
  if (!result.empty() && !IsPlainName(result)) return false;
  const bool namesInput = std::any_of(arguments.begin(), arguments.end(),
                                      [](const std::string& a) { return a.find("%in") != std::string::npos; });
  return namesInput && !FindProgram(program).empty();
}

bool TConverterInfo::Serves(std::string_view ext) const {
  // Only ext is lowered here; the list must already be in lower case, which AddText ensures and
  // Add leaves to its caller. An empty ext matches nothing.
  const std::string e = Lower(ext);
  return !e.empty() && std::find(extensions.begin(), extensions.end(), e) != extensions.end();
}

void TConverterList::AddText(std::string_view text, const std::string& origin) {
  TMemIni ini(text);
  for (const std::string& section : ini.ReadSections()) {
    TConverterInfo info;
    info.name = Trim(section);
    info.program = Trim(ini.ReadString(section, "program", ""));
    // There is no quoting: "-w 0 %in" becomes three arguments. Convert fills the placeholders
    // after this split, so an input path with blanks still stays one argument.
    info.arguments = Split(ini.ReadString(section, "arguments", ""), " \t");
    info.extensions = Split(Lower(ini.ReadString(section, "extensions", "")), ", \t");
    // ".doc" becomes "doc" and a lone "." becomes empty. Empty strings are then erased, so Usable
    // refuses an entry that lists nothing else.
    for (std::string& e : info.extensions)
      if (!e.empty() && e[0] == '.') e.erase(0, 1);
    info.extensions.erase(std::remove(info.extensions.begin(), info.extensions.end(), std::string()),
                          info.extensions.end());
    info.result = Trim(ini.ReadString(section, "result", ""));
    info.timeoutSeconds = std::clamp(ini.ReadInteger(section, "timeout", 30), 1, kMaxTimeoutSeconds);
    // A missing or unknown output word makes ParseOutput return false and leave info.output at its
    // default, so the flag must be tested or the entry would pass as a text converter.
    const bool outputKnown = ParseOutput(Trim(ini.ReadString(section, "output", "")), &info.output);
    if (!outputKnown || info.arguments.size() > kMaxArguments || !info.Usable()) {
      DebugOutput(StrFormat("Converters: %s: entry [%s] skipped (program missing or entry incomplete)",
                            origin.c_str(), info.name.c_str()),
                  2);
      continue;
    }
    items_.push_back(std::move(info));
  }
}

bool TConverterList::AddFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // A configuration file is a few lines; anything past 1 MiB is not one.
  std::string text(1024 * 1024, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer puts the stream in its fail state, which is normal here; gcount
  // tells how much arrived.
  text.resize(static_cast<size_t>(in.gcount()));
  AddText(text, path);
  return true;
}

bool TConverterList::HasKind(std::string_view fileName, bool pictures) const {
  const size_t slash = fileName.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = base.substr(dot + 1);
  return std::any_of(items_.begin(), items_.end(), [&](const TConverterInfo& c) {
    return IsPictureOutput(c.output) == pictures && c.Serves(ext);
  });
}

bool TConverterList::HasTextConverter(std::string_view fileName) const { return HasKind(fileName, false); }

bool TConverterList::HasGraphicsFilter(std::string_view fileName) const { return HasKind(fileName, true); }

TConversionResult TConverterList::ConvertToRtf(const std::string& path, const std::string& workRoot,
                                               const TConversionControl& control) const {
  return Convert(path, workRoot, false, control);
}

TConversionResult TConverterList::ImportGraphic(const std::string& path, const std::string& workRoot,
                                                const TConversionControl& control) const {
  return Convert(path, workRoot, true, control);
}

TConversionResult TConverterList::Convert(const std::string& path, const std::string& workRoot, bool pictures,
                                          const TConversionControl& control) const {
  const std::atomic<bool>* cancel = control.cancel;
  TConversionResult partial;
  std::string failedProgram;
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // In "/a.b/readme" the last dot is at 2 and the last slash at 4, so the dot belongs to a folder
  // and no converter is run.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return partial;
  const std::string ext = path.substr(dot + 1);
  const RunAsUser user = UnprivilegedUser();
  for (const TConverterInfo& c : items_) {
    if (IsPictureOutput(c.output) != pictures || !c.Serves(ext)) continue;
    if (cancel && cancel->load()) break;
    // Lives for one pass of the loop: the folder goes on continue, break and return alike, so the
    // output must be in memory before the pass ends.
    TConversionFolder folder(workRoot, control.log);
    if (folder.Path().empty()) {
      Log(control.log, StrFormat("Converters: cannot make a work folder in %s: %s", workRoot.c_str(), strerror(errno)),
          1);
      break;
    }
    // The converter reads its own copy, in its own folder, as its own user.
    const std::string safeExt = SafeExtension(path);
    // An extension that SafeExtension refuses can still be served: for "x.c++" the copy is named
    // just "in", for "x.DOC" it is "in.doc".
    const std::string copy = folder.Path() + "/in" + (safeExt.empty() ? "" : "." + safeExt);
    // The copy is made while the folder still belongs to this process; only then is the folder,
    // which mkdtemp made private to its owner, handed over.
    if (!CopyForConverter(path, copy, user) || !GiveFolder(folder.Path(), user)) {
      Log(control.log, StrFormat("Converters: cannot prepare %s: %s", folder.Path().c_str(), strerror(errno)), 1);
      break;
    }
    // %out stands for this path in both cases; without a result name it is the file that standard
    // output is sent to.
    const std::string out = c.result.empty() ? folder.Path() + "/stdout" : folder.Path() + "/" + c.result;
    SpawnRequest req;
    for (const std::string& a : c.arguments)
      req.argv.push_back(ReplaceAll(ReplaceAll(ReplaceAll(a, "%in", copy), "%out", out), "%dir", folder.Path()));
    req.argv.insert(req.argv.begin(), c.program);
    req.workDir = folder.Path();
    req.wait = true;
    req.timeoutMs = c.timeoutSeconds * 1000;
    req.cancel = cancel;
    req.runAs = user;
    req.limits.memoryBytes = kConverterMemoryLimit;
    req.limits.cpuSeconds = c.timeoutSeconds;
    req.limits.fileBytes = kMaxConverterOutput;
    if (c.result.empty()) req.stdoutPath = out;
    SpawnResult run;
    const int err = SpawnProgram(req, &run);
    // Tested before the exit code and the output, so a cancelled run is not taken for a failed one
    // and no further converter is tried.
    if (run.cancelled) {
      Log(control.log, StrFormat("Converters: %s on %s: cancelled", c.name.c_str(), path.c_str()), 1);
      TConversionResult cancelled;
      cancelled.cancelled = true;
      return cancelled;
    }
    TConversionResult got;
    got.output = c.output;
    const bool read = err == 0 && ReadOutputFile(out, &got.data);
    // Exit code 0 alone is not enough: a program that ends well but leaves no readable output, or
    // an empty one, counts as failed and the next entry gets its turn.
    got.complete = err == 0 && !run.timedOut && run.exitCode == 0 && read && !got.data.empty();
    Log(control.log,
        StrFormat("Converters: %s on %s: start %d, exit %d%s, %zu bytes", c.name.c_str(), path.c_str(), err,
                  run.exitCode, run.timedOut ? " (timed out)" : "", got.data.size()),
        1);
    if (got.complete) return got;
    if (failedProgram.empty()) failedProgram = c.program;
    // The two may come from different converters. If the first writes nothing and the second
    // writes 10 bytes and exits with 1, failedProgram names the first while the data is the
    // second's.
    if (partial.data.empty() && !got.data.empty()) partial = std::move(got);
  }
  partial.complete = false;
  partial.failedProgram = failedProgram;
  return partial;
}

std::vector<std::string> ConverterFiles(const std::string& product, const std::string& programFolder) {
  const std::filesystem::path settings(DefaultSettingsFile(product));
  // "/opt/app" and "/opt/app/" both give "/opt/app/converters.ini"; an empty folder gives the
  // relative name "converters.ini".
  std::string shipped = programFolder;
  if (!shipped.empty() && shipped.back() != '/') shipped += '/';
  return {(settings.parent_path() / "converters.ini").string(), shipped + "converters.ini"};
}

std::string SafeExtension(std::string_view fileName) {
  const size_t slash = fileName.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return {};
  // Only the part after the last dot counts: "a.tar.GZ" gives "gz".
  const std::string_view ext = base.substr(dot + 1);
  if (ext.empty() || ext.size() > 10) return {};
  for (char c : ext)
    if (!std::isalnum(static_cast<unsigned char>(c))) return {};
  return Lower(ext);
}

TConversionFolder::TConversionFolder(const std::string& root, std::vector<std::string>* log) : log_(log) {
  if (root.empty()) return;
  // mkdtemp replaces the six X in place, so pattern holds the real name afterwards. path_ is set
  // only on success, and the destructor relies on that to know whether there is a folder to
  // remove.
  std::string pattern = root + "/convXXXXXX";
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

TConversionFolder::~TConversionFolder() {
  if (path_.empty()) return;
  constexpr int kMaxDepth = 64;
  const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // The order matters: rmdir takes only an empty folder, so it is tried only after RemoveContents
  // has succeeded.
  const bool ok = fd >= 0 && RemoveContents(fd, kMaxDepth) && ::rmdir(path_.c_str()) == 0;
  if (!ok) Log(log_, StrFormat("Converters: cannot remove %s: %s", path_.c_str(), strerror(errno)), 1);
}
