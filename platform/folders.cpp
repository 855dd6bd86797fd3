/*
 * Works out the user's folders from the environment, the password database and user-dirs.dirs, and
 * keeps one temporary folder for the process. CurrentXdgEnvironment picks whose home counts, and
 * XdgUserDir reads that user's configuration afresh at each call. The temporary folder's path is
 * the only state kept between calls; its mutex covers both making and removing the folder, so
 * threads share one.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string PasswdHome(uid_t uid) {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* res = nullptr;
  // An unknown user is no error to this call: it returns 0 and leaves res null. pw_dir points into
  // buf, so it is copied out before buf goes.
  if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &res) != 0 || !res || !res->pw_dir) return {};
  return res->pw_dir;
}

std::string PasswdHome(const std::string& user) {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* res = nullptr;
  if (getpwnam_r(user.c_str(), &pw, buf.data(), buf.size(), &res) != 0 || !res || !res->pw_dir) return {};
  return res->pw_dir;
}

std::string StripTrailingSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The value of one user-dirs.dirs line `KEY="$HOME/sub"` or `KEY="/abs"`
// with \" \\ \$ escapes; empty when the line is not of that form.
std::string ParseUserDirValue(const std::string& raw, const std::string& home) {
  if (raw.size() < 2 || raw.front() != '"') return {};
  std::string v;
  size_t i = 1;
  for (; i < raw.size() && raw[i] != '"'; ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
    v += raw[i];
  }
  if (i >= raw.size()) return {};
  // $HOME counts only as a whole path part: with home /home/u, "$HOME/Docs" gives /home/u/Docs,
  // while "$HOMEX" falls through and is refused like a relative path.
  if (v.rfind("$HOME", 0) == 0 && (v.size() == 5 || v[5] == '/')) return home + v.substr(5);
  if (!v.empty() && v[0] == '/') return v;
  return {};
}

struct TempFolder {
  std::mutex lock;
  std::string path;
};

TempFolder& Temp() {
  static TempFolder t;
  return t;
}

}  // namespace

XdgEnvironment CurrentXdgEnvironment() {
  XdgEnvironment env;
  const std::string sudoUser = Env("SUDO_USER");
  // Under sudo, HOME and XDG_CONFIG_HOME may be root's, so neither is used here. A name without a
  // home in the password database falls through to the ordinary lookup.
  if (::geteuid() == 0 && !sudoUser.empty()) {
    env.home = PasswdHome(sudoUser);
    if (!env.home.empty()) {
      env.configHome = env.home + "/.config";
      return env;
    }
  }
  env.home = Env("HOME");
  if (env.home.empty()) env.home = PasswdHome(::geteuid());
  env.configHome = Env("XDG_CONFIG_HOME");
  if (env.configHome.empty() || env.configHome[0] != '/') env.configHome = env.home + "/.config";
  return env;
}

bool SudoUserOwner(TFileOwner* owner) {
  if (::geteuid() != 0) return false;
  const std::string uid = Env("SUDO_UID"), gid = Env("SUDO_GID");
  auto number = [](const std::string& text, unsigned long* out) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *out = std::stoul(text);
    // 0xFFFFFFFF is the id -1, which chown takes as "leave unchanged"; 4294967294 is the largest
    // value accepted.
    return *out != 0 && *out < 0xFFFFFFFFul;
  };
  unsigned long u = 0, g = 0;
  if (!number(uid, &u) || !number(gid, &g)) return false;
  owner->uid = static_cast<uid_t>(u);
  owner->gid = static_cast<gid_t>(g);
  return true;
}

std::string XdgUserDir(const std::string& key, const XdgEnvironment& env) {
  const std::string home = StripTrailingSlash(env.home);
  const std::string prefix = "XDG_" + key + "_DIR=";
  std::ifstream in(env.configHome + "/user-dirs.dirs");
  std::string line, found;
  while (std::getline(in, line)) {
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos || line.compare(b, prefix.size(), prefix) != 0) continue;
    std::string v = ParseUserDirValue(line.substr(b + prefix.size()), home);
    // There is no break: the last usable line for the key wins, and a malformed one after it does
    // not undo it.
    if (!v.empty()) found = v;
  }
  if (!found.empty()) return StripTrailingSlash(found);
  return key == "DESKTOP" ? home + "/Desktop" : home;
}

std::string DocumentsFolder() { return XdgUserDir("DOCUMENTS", CurrentXdgEnvironment()); }
std::string DesktopFolder() { return XdgUserDir("DESKTOP", CurrentXdgEnvironment()); }

std::string PrivateTempFolder() {
  TempFolder& t = Temp();
  std::lock_guard<std::mutex> guard(t.lock);
  if (!t.path.empty()) return t.path;
  std::string base = Env("TMPDIR");
  if (base.empty() || base[0] != '/') base = "/tmp";
  std::string tmpl = StripTrailingSlash(base) + "/recovery-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable copy that ends in NUL.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  // mkdtemp makes the folder with mode 0700.
  if (!::mkdtemp(buf.data())) return {};
  t.path = buf.data();
  return t.path;
}

// The lock covers only the stored path. Callers of PrivateTempFolder hold copies of it, so their
// work in the folder has to be over before this runs.
void RemovePrivateTempFolder() {
  TempFolder& t = Temp();
  std::lock_guard<std::mutex> guard(t.lock);
  if (t.path.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(t.path, ec);
  t.path.clear();
}
