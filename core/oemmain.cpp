/*
 * Start-up runs as a chain in which each step needs the one before: the settings are read, they
 * name the library, the library is opened, its exports are resolved and its hook runs. Result
 * codes travel back up the chain, and InitOEMSystem turns them into go on or end. The settings,
 * the library object and the library handle are process-wide state, and teardown releases them in
 * the reverse order, because the library borrows the settings.
 */
#include "core/oemmain.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "core/debugbox.h"
#include "core/msgbox.h"
#include "core/oemini.h"
#include "core/oemkeys.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/version.h"

TOEMIni* OEMIni = nullptr;
TOEMLibAbstract* OEMLib = nullptr;

namespace {

void* libHandle = nullptr;

constexpr const char* kMinimumLibVersion = "2.0.1.3";
constexpr int kBindingException = 255;

void ShowError(const std::string& text) { ShowMessageBox(Utf8ToUtf16(text), u"Error", MsgKind::Error, mbOK); }

void ShowVersionError() { ShowError("Please use oem.dll fileversion >= 2.0.1.3."); }

// A name without folders: no "/" and no "..".
bool IsPlainFileName(const std::string& name) {
  // The name is appended to the folder, so refusing separators keeps the load inside it. The test
  // for two dots is a plain substring match, so "a..b" is refused too.
  return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos;
}

void UnloadLibrary() {
  // The object belongs to the library, so the pointer is dropped before the code behind it is
  // unmapped.
  OEMLib = nullptr;
  if (libHandle) dlclose(libHandle);
  libHandle = nullptr;
}

// Opens the library file. Returns 0, or the error code of the failure.
int OpenLibrary(const std::string& name, const std::string& folder) {
  if (name.empty()) return ENOENT;
  if (!IsPlainFileName(name)) return EINVAL;
  std::string path = folder + name;
  // dlopen reports only text, so this trial open supplies the errno: a missing file gives ENOENT,
  // while a file that opens but does not load gives ELIBBAD.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  libHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!libHandle) {
    const char* why = dlerror();
    DebugOutputTimed(StrFormat("LoadOemLib: cannot load %s: %s", path.c_str(), why ? why : ""), 1);
    return ELIBBAD;
  }
  return 0;
}

template <typename F>
F Resolve(const char* name) {
  return reinterpret_cast<F>(dlsym(libHandle, name));
}

// Steps after loading; raises on a failure that ends the binding with 255.
int BindLibrary() {
  auto getVersion = Resolve<TGetOemLibVersionFunc>(kGetOemLibVersionName);
  if (!getVersion) {
    ShowVersionError();
    return kOemLibEndProgram;
  }
  auto getLib = Resolve<TGetOemLibFunc>(kGetOemLibName);
  auto setIni = Resolve<TSetOemIniClassFunc>(kSetOemIniClassName);
  if (!getLib || !setIni) {
    DebugOutputTimed(StrFormat("LoadOemLib: the library lacks %s", getLib ? kSetOemIniClassName : kGetOemLibName), 1);
    return ENOSYS;
  }
  setIni(OEMIni);
  OEMLib = getLib();
  if (!OEMLib) throw std::runtime_error("The branding library returned no library object.");
  char version[256] = {};
  getVersion(version, sizeof version);
  version[sizeof version - 1] = '\0';
  OEMLib->Version = version;
  if (CompareVersions(version, kMinimumLibVersion) == -1) {
    ShowVersionError();
    return kOemLibEndProgram;
  }
  if (OEMLib->RunAfterLibIsLoaded() == -1) return kOemLibEndProgram;
  return 0;
}

}  // namespace

int LoadOemLib(const std::string& name, const std::string& folder) {
  UnloadLibrary();
  int rc = OpenLibrary(name, folder);
  if (rc != 0) return rc;
  try {
    rc = BindLibrary();
  } catch (const std::exception& e) {
    ShowError(e.what());
    rc = kBindingException;
  } catch (...) {
    ShowError("Unknown exception while binding the branding library.");
    rc = kBindingException;
  }
  // Covers the end-program result as well, so OEMLib is null after every nonzero return.
  if (rc != 0) UnloadLibrary();
  return rc;
}

bool InitOEMSystem(const std::string& folder) {
  DoneOEMSystem();
  OEMIni = new TOEMIni(folder);
  if (!OEMIni->GetIniFile()) {
    ShowError(StrFormat("Cannot read the branding settings file %s: %s", OEMIni->FileName().c_str(),
                        OEMIni->OpenError().c_str()));
    return false;
  }
  OEMIni->Load();
  if (Translation) Translation->SetBranding(OEMIni);
  // Copied at once, because the returned text lasts only until the next ReadString, and the
  // library can call that once it holds the settings.
  std::string name = ReadOEMKey(*OEMIni, oemkeys::oemlibname);
  int rc = LoadOemLib(name, folder);
  if (rc == kOemLibEndProgram) return false;
  if (rc != 0) {
    ShowMessageBox(Utf8ToUtf16("Error loading " + name + "."), Utf8ToUtf16(StrFormat("DLL Error %d", rc)),
                   MsgKind::Error, mbOK);
    return false;
  }
  return true;
}

void DoneOEMSystem() {
  UnloadLibrary();
  if (Translation) Translation->SetBranding(nullptr);
  delete OEMIni;
  OEMIni = nullptr;
}
