// rprobe: opens an image as a read-only device, mounts the FAT or NTFS
// volume in it (the kind its boot sector names, as drive detection tells),
// or for an ISO image (whatever its name) the CD drive with its sessions, tracks and
// volumes, and prints one tab-separated line per item, or saves items into
// a folder.
// Every prompt is answered from the options: read errors are ignored (or
// abort the read with --errors abort) and questions are answered No, so no
// file is ever overwritten. Saving goes the way the program saves, through
// its own file save (FAT copy from the chain check, a name that is taken
// already renamed as the save options say, the saving buffer, the
// signature database of the program folder for deleted FAT32 files whose
// high cluster word was cleared, subfolders made and opened through their
// parent's descriptor without following links, files created through their
// open folder, and a file that fails removed again).
//
//   rprobe list IMAGE [--deleted] [--path P] [--offset SECTOR] [--sector-size N]
//   rprobe save IMAGE DEST [--deleted|--all] [--path P] [--offset SECTOR]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/mainsurface.h"
#include "core/msgbox.h"
#include "core/pathutil.h"
#include "core/prompts.h"
#include "core/textconv.h"
#include "engine/cdfs/cdfsdirectory.h"
#include "engine/cdfs/cdfsdrive.h"
#include "engine/cdfs/cdfsfile.h"
#include "engine/detect/volumekind.h"
#include "engine/devices/deviceoptions.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/fat/fatdirectory.h"
#include "engine/fat/fatdrive.h"
#include "engine/fat/fatfile.h"
#include "engine/model/itempool.h"
#include "engine/model/modelswitches.h"
#include "engine/model/savechain.h"
#include "engine/model/savecontext.h"
#include "engine/model/savedfile.h"
#include "engine/model/saveenvironment.h"
#include "engine/model/saveoptions.h"
#include "engine/ntfs/ntfsdeleted.h"
#include "engine/ntfs/ntfsdirectory.h"
#include "engine/ntfs/ntfsfile.h"
#include "engine/rawscan/filesigdatabase.h"
#include "tools/rprobe/autoanswers.h"
#include "tools/rprobe/rprobe.h"

namespace {

struct Options {
  std::string command, image, dest, path;
  bool deleted = false, all = false, abortErrors = false;
  int64_t offset = 0;
  uint16_t sectorSize = 512;
};

int Usage() {
  std::fprintf(stderr,
               "usage: rprobe list IMAGE [--deleted] [--path P] [--offset SECTOR] [--sector-size N] [--errors ignore|abort]\n"
               "       rprobe save IMAGE DEST [--deleted|--all] [--path P] [--offset SECTOR] [--sector-size N]\n");
  return 2;
}

bool ParseArgs(int argc, char** argv, Options& o) {
  // The command, the image and the destination, in that order.
  std::string* const positional[] = {&o.command, &o.image, &o.dest};
  size_t positionals = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--deleted") {
      o.deleted = true;
    } else if (a == "--all") {
      o.all = true;
    } else if (a == "--path") {
      if (!value(o.path)) return false;
    } else if (a == "--offset") {
      if (!value(v)) return false;
      o.offset = std::strtoll(v.c_str(), nullptr, 10);
    } else if (a == "--sector-size") {
      if (!value(v)) return false;
      o.sectorSize = static_cast<uint16_t>(std::strtoul(v.c_str(), nullptr, 10));
      if (!IsAcceptedSectorSize(o.sectorSize)) return false;
    } else if (a == "--errors") {
      if (!value(v) || (v != "ignore" && v != "abort")) return false;
      o.abortErrors = v == "abort";
    } else if (a.rfind("--", 0) == 0) {
      return false;
    } else {
      if (positionals == std::size(positional)) return false;
      *positional[positionals++] = a;
    }
  }
  if (o.command == "list") return positionals == 2;
  return o.command == "save" && positionals == 3;
}

std::string_view ConditionWord(TItemCondition c) {
  switch (c) {
    case icGood: return "good";
    case icPoor: return "poor";
    case icFair: return "fair";
    default: return "unknown";
  }
}

// Appends the item's name to path as one safe path component.
void AppendSafeName(std::string& path, const TCustomItem& item) { AppendSafeFileNameUtf8(path, item.GetName()); }

// The item's name as one safe path component.
std::string SafeName(const TCustomItem& item) {
  std::string name;
  AppendSafeName(name, item);
  return name;
}

// True when inner is outer or lies below it ("outer/...").
bool IsOrBelow(std::string_view inner, std::string_view outer) {
  return inner.starts_with(outer) && (inner.size() == outer.size() || inner[outer.size()] == '/');
}

bool UnderPath(const std::string& path, const std::string& wanted) {
  return wanted.empty() || IsOrBelow(path, wanted);
}

// Whether the folder at path holds the wanted path (or is it): a folder on
// the way to it, or one below it.
bool OnTheWay(const std::string& path, const std::string& wanted) {
  return UnderPath(path, wanted) || (wanted.size() > path.size() && IsOrBelow(wanted, path));
}

// Visits every item below folder that lies under the wanted path (empty:
// everything) with its path, entering only the folders on the way to it;
// path holds the folder's own path (with its "/") on entry and again on
// return; inside tells that it lies under the wanted path already. Folders
// are read from the volume for the walk and freed after it, as the model's
// own walks do, unless they were filled already (a search's deleted or lost
// items, a loaded session).
template <class Visit>
void Walk(TCustomDirectory& folder, std::string& path, int depth, const std::string& wanted, bool inside,
          Visit& visit) {
  if (depth > kMaxDirDepth) return;
  TTemporaryChildren read(folder);
  if (!folder.ChildrenReadWhole()) visit.Unreadable(path, folder.Children != nullptr);
  if (!folder.Children) return;
  const size_t base = path.size();
  for (size_t i = 0; i < folder.ChildCount(); ++i) {
    TCustomItem* child = (*folder.Children)[i].get();
    path.resize(base);
    const auto kind = visit.AppendName(path, *child);
    const bool under = inside || UnderPath(path, wanted);
    if (under) visit(*child, path, kind);
    TCustomDirectory* sub = child->AsDirectory();
    if (sub && (under || OnTheWay(path, wanted))) {
      path.push_back('/');
      Walk(*sub, path, depth + 1, wanted, under, visit);
    }
  }
  path.resize(base);
}

// The item classes the listing tells apart.
enum class TListedKind { Other, NTFSFile, FATFile, CDFSFile, NTFSFolder, FATFolder, CDFSFolder };

TListedKind ListedKindOf(const TCustomItem& item) {
  if (item.AsFile()) {
    if (dynamic_cast<const TNTFSFile*>(&item)) return TListedKind::NTFSFile;
    if (dynamic_cast<const TFATFile*>(&item)) return TListedKind::FATFile;
    if (dynamic_cast<const TCDFSFile*>(&item)) return TListedKind::CDFSFile;
  } else if (item.AsDirectory()) {
    if (dynamic_cast<const TNTFSDirectory*>(&item)) return TListedKind::NTFSFolder;
    if (dynamic_cast<const TFATDirectory*>(&item)) return TListedKind::FATFolder;
    if (dynamic_cast<const TCDFSDirectory*>(&item)) return TListedKind::CDFSFolder;
  }
  return TListedKind::Other;
}

// The classes whose GetName shows the name as stored: their items' names
// are read without a copy.
template <class Item>
constexpr bool kShowsStoredName = std::is_same_v<decltype(&Item::GetName), std::u16string (TCustomItem::*)() const>;
static_assert(kShowsStoredName<TNTFSFile> && kShowsStoredName<TNTFSDirectory> && kShowsStoredName<TCDFSFile> &&
              kShowsStoredName<TCDFSDirectory>);

bool ShowsStoredName(const std::type_info& type) {
  return type == typeid(TNTFSFile) || type == typeid(TNTFSDirectory) || type == typeid(TCDFSFile) ||
         type == typeid(TCDFSDirectory);
}

// ListedKindOf for each dynamic type met, found once per type: a listing
// meets a handful of types, and a failed dynamic_cast compares type names.
class TListedKinds {
 public:
  // Appends the item's name to path as one safe path component; returns
  // the item's kind.
  TListedKind AppendName(std::string& path, const TCustomItem& item) {
    const Type& type = Find(item);
    if (type.storedName)
      AppendSafeFileNameUtf8(path, item.Name);
    else
      AppendSafeFileNameUtf8(path, item.GetName());
    return type.kind;
  }

 private:
  struct Type {
    const std::type_info* type = nullptr;
    TListedKind kind = TListedKind::Other;
    bool storedName = false;
  };
  const Type& Find(const TCustomItem& item) {
    const std::type_info* type = &typeid(item);
    for (size_t i = 0; i < count_; ++i)
      if (types_[i].type == type) return types_[i];
    other_ = Type{type, ListedKindOf(item), ShowsStoredName(*type)};
    if (count_ < types_.size()) types_[count_++] = other_;
    return other_;
  }

  std::array<Type, 8> types_{};
  // The last type found that the table had no room for.
  Type other_;
  size_t count_ = 0;
};

// The number the file list shows in its fourth column: the first cluster
// of a FAT item, the MFT entry of an NTFS one, the first sector of a CD one.
long long ItemNumber(const TCustomItem& item, TListedKind kind) {
  switch (kind) {
    case TListedKind::NTFSFile: return static_cast<const TNTFSFile&>(item).MFTfileRef;
    case TListedKind::FATFile: return static_cast<const TFATFile&>(item).Cluster;
    case TListedKind::CDFSFile: return static_cast<const TCDFSFile&>(item).StartSector;
    case TListedKind::NTFSFolder: return static_cast<const TNTFSDirectory&>(item).MFTfileRef;
    case TListedKind::FATFolder: return static_cast<const TFATDirectory&>(item).Cluster;
    case TListedKind::CDFSFolder: return static_cast<const TCDFSDirectory&>(item).StartSector;
    case TListedKind::Other: break;
  }
  return 0;
}

// The lines of the listing, written out in large blocks.
class ListWriter {
 public:
  // Each line begins with linePrefix.
  explicit ListWriter(const char* linePrefix)
      : linePrefix_(linePrefix), prefixBytes_(std::strlen(linePrefix)), text_(kBlockBytes + kFieldBytes) {}
  ~ListWriter() { Flush(); }
  ListWriter(const ListWriter&) = delete;
  ListWriter& operator=(const ListWriter&) = delete;
  // Adds the line of item at path: path, kind, size, deleted, lost,
  // condition, number and modification time, tab-separated.
  void Add(const TCustomItem& item, const std::string& path, TListedKind kind) {
    const size_t line = prefixBytes_ + path.size() + kFieldBytes;
    if (used_ + line > text_.size()) {
      Flush();
      if (line > text_.size()) text_.resize(line);
    }
    const TCustomFile* file = item.AsFile();
    char* at = text_.data() + used_;
    at = Put(at, linePrefix_, prefixBytes_);
    at = Put(at, path.data(), path.size());
    at = item.AsDirectory() ? Put(at, "\tfolder\t") : Put(at, "\tfile\t");
    at = PutNumber(at, file ? file->Size : 0);
    at = Put(at, (item.Flags & ifDeleted) ? "\t1\t" : "\t0\t");
    at = Put(at, (item.Flags & ifLost) ? "1\t" : "0\t");
    const std::string_view condition = ConditionWord(item.Condition);
    at = Put(at, condition.data(), condition.size());
    *at++ = '\t';
    at = PutNumber(at, ItemNumber(item, kind));
    *at++ = '\t';
    at = PutTime(at, item.ModifiedAt());
    *at++ = '\n';
    used_ = static_cast<size_t>(at - text_.data());
    if (used_ >= kBlockBytes) Flush();
  }
  void Flush() {
    if (used_) std::fwrite(text_.data(), 1, used_, stdout);
    used_ = 0;
  }

 private:
  static char* Put(char* at, const char* text, size_t bytes) {
    if (bytes) std::memcpy(at, text, bytes);
    return at + bytes;
  }
  template <size_t N>
  static char* Put(char* at, const char (&text)[N]) {
    return Put(at, text, N - 1);
  }
  // Decimal digits of value (at most 20 bytes).
  static char* PutNumber(char* at, long long value) { return std::to_chars(at, at + 20, value).ptr; }
  // "YYYY-MM-DD hh:mm:ss" of an item time (years of four digits), or
  // "unknown".
  static char* PutTime(char* at, TItemTime time) {
    if (time == 0) return Put(at, "unknown");
    const TCivilTime c = CivilOfItemTime(time);
    auto put2 = [&at](unsigned value) {
      std::memcpy(at, &kDigitPairs[2 * (value % 100)], 2);
      at += 2;
    };
    const auto year = static_cast<unsigned>(c.Year);
    put2(year / 100);
    put2(year % 100);
    *at++ = '-';
    put2(c.Month);
    *at++ = '-';
    put2(c.Day);
    *at++ = ' ';
    put2(c.Hour);
    *at++ = ':';
    put2(c.Minute);
    *at++ = ':';
    put2(c.Second);
    return at;
  }

  // The two digits of each number below 100.
  static constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (size_t i = 0; i < 100; ++i) {
      pairs[2 * i] = static_cast<char>('0' + i / 10);
      pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
  }();
  static constexpr size_t kBlockBytes = 64 * 1024;
  // The bytes of a line besides its prefix and path, at most: two numbers
  // of 20, the time of 19, the words and the tabs.
  static constexpr size_t kFieldBytes = 128;
  const char* linePrefix_;
  size_t prefixBytes_;
  std::vector<char> text_;
  size_t used_ = 0;
};

// True when the drive is an NTFS drive whose deleted items were searched
// for (they are then in its "Deleted" folder).
bool DeletedSearched(TCustomDrive& drive) {
  return AsNTFSDrive(&drive) && drive.DeletedDir && drive.DeletedDir->Children;
}

// Tells that nothing of the volume lies at the path --path asked for.
void TellPathNotFound(const std::string& path) {
  std::fprintf(stderr, "rprobe: the path %s was not found\n", path.c_str());
}

// Each line begins with linePrefix. 1 when a folder could not be read or
// nothing lies at the wanted path.
int List(TCustomDrive& drive, const char* linePrefix = "", const std::string& wanted = "") {
  // An NTFS drive keeps its deleted items apart, in copies of the folders
  // they were in: with --deleted those are listed, with the same paths.
  size_t listed = 0;
  const int unreadable =
      PrintFolderItems(DeletedSearched(drive) ? *drive.DeletedDir : *drive.RootDir, "", linePrefix, wanted, &listed);
  if (!wanted.empty() && listed == 0 && unreadable == 0) {
    TellPathNotFound(wanted);
    return 1;
  }
  return unreadable > 0 ? 1 : 0;
}

}  // namespace

void TellUnreadableFolder(const std::string& path, bool inPart) {
  const std::string folder = path.ends_with('/') && path.size() > 1 ? path.substr(0, path.size() - 1) : path;
  if (inPart)
    std::fprintf(stderr, "rprobe: the folder %s could be read only in part\n", folder.empty() ? "/" : folder.c_str());
  else if (folder.empty())
    std::fprintf(stderr, "rprobe: the folder tree could not be read\n");
  else
    std::fprintf(stderr, "rprobe: the folder %s could not be read\n", folder.c_str());
}

namespace {

// Saves what the folder holds into the open target folder, as the program
// saves: every subfolder is made and opened through its parent's descriptor
// without following a link, and every file is created through the open
// folder it goes into (the save context's folder).
class VolumeSaver {
 public:
  VolumeSaver(TCustomDrive& drive, const Options& o) : drive_(drive), o_(o) {}
  void SaveFolder(TCustomDirectory& folder, const std::string& prefix, const std::string& target, int targetFd,
                  int depth) {
    if (depth > kMaxDirDepth) return;
    if (!folder.Children) folder.TryReadChildren();
    // What a folder read in part holds is saved; the folder still counts
    // as a failure.
    if (!folder.ChildrenReadWhole()) {
      TellUnreadableFolder(prefix, folder.Children != nullptr);
      ++failures;
    }
    if (!folder.Children) return;
    for (size_t i = 0; i < folder.ChildCount(); ++i) {
      TCustomItem* child = folder.Child(i);
      const std::string path = prefix + SafeName(*child);
      if (TCustomDirectory* sub = child->AsDirectory()) {
        if (!OnTheWay(path, o_.path)) continue;
        if (UnderPath(path, o_.path)) found = true;
        const std::string name = SavedFileName(sub->GetName());
        TFolderHandle opened(OpenSaveFolder(targetFd, name, true));
        if (opened.fd() < 0)
          std::fprintf(stderr, "rprobe: cannot create or open %s%s: %s\n", target.c_str(), name.c_str(),
                       std::strerror(errno));
        SaveFolder(*sub, path + "/", target + name + "/", opened.fd(), depth + 1);
        continue;
      }
      TCustomFile* file = child->AsFile();
      const bool deleted = (child->Flags & ifDeleted) != 0;
      if (UnderPath(path, o_.path)) found = true;
      if (!file || !UnderPath(path, o_.path) || (!o_.all && deleted != o_.deleted)) continue;
      TContextFolder current(target, targetFd);
      // The program's own file save: FAT copy, free space, and a name that
      // is taken already renamed as the save options say.
      const bool ok = targetFd >= 0 && drive_.SaveFile(file, target) == 1;
      std::printf("%s\t%s\n", path.c_str(), ok ? "saved" : "failed");
      if (!ok) ++failures;
    }
  }

  int failures = 0;
  // True when an item lies at or below the wanted path.
  bool found = false;

 private:
  TCustomDrive& drive_;
  const Options& o_;
};

int Save(TCustomDrive& drive, const Options& o) {
  // The program's destination guard: nothing is saved into the image or a
  // mount of it.
  if (DriveOnDiskOf(drive, o.dest)) {
    std::fprintf(stderr, "rprobe: %s: NOTICE: Do NOT save to a drive you wish to recover data from! %s\n",
                 o.dest.c_str(), Utf16ToUtf8(drive.Device->DestinationOnSourceReason()).c_str());
    return 1;
  }
  TFileSigDataBase db;
  ToolSurface surface;
  if (LoadSignatureDatabase(db)) surface.FileSigDB = &db;
  MainForm = &surface;
  TSaveBuffer buffer;
  SaveContext.ReplaceAll = false;
  SaveContext.IgnoreWriteErrors = false;
  SaveContext.AutoRename = GetSaveOptions().AutoRenameDuplicates;
  // The destination itself is the user's choice and may be a link; what is
  // made below it never follows one.
  TFolderHandle destination(::open(o.dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int result = 1;
  if (destination.fd() < 0) {
    std::fprintf(stderr, "rprobe: cannot open %s: %s\n", o.dest.c_str(), std::strerror(errno));
  } else {
    VolumeSaver saver(drive, o);
    std::string target = o.dest;
    if (target.empty() || target.back() != '/') target += '/';
    // The live tree of an NTFS drive holds no deleted files.
    if (!DeletedSearched(drive) || o.all || !o.deleted)
      saver.SaveFolder(*drive.RootDir, "", target, destination.fd(), 0);
    if (DeletedSearched(drive)) saver.SaveFolder(*drive.DeletedDir, "", target, destination.fd(), 0);
    result = saver.failures ? 1 : 0;
    if (!o.path.empty() && !saver.found && !saver.failures) {
      TellPathNotFound(o.path);
      result = 1;
    }
  }
  MainForm = nullptr;
  return result;
}

}  // namespace

int PrintFolderItems(TCustomDirectory& folder, const std::string& prefix, const char* linePrefix,
                     const std::string& wanted, size_t* listed) {
  ListWriter writer(linePrefix);
  TListedKinds kinds;
  struct Visit {
    TListedKinds& kinds;
    ListWriter& writer;
    int unreadable = 0;
    size_t lines = 0;
    TListedKind AppendName(std::string& path, const TCustomItem& item) { return kinds.AppendName(path, item); }
    void operator()(TCustomItem& item, const std::string& path, TListedKind kind) {
      if (kind == TListedKind::FATFile) static_cast<TFATFile&>(item).UpdateCondition();
      writer.Add(item, path, kind);
      ++lines;
    }
    void Unreadable(const std::string& path, bool inPart) {
      ++unreadable;
      TellUnreadableFolder(path, inPart);
    }
  } visit{kinds, writer};
  std::string path = prefix;
  Walk(folder, path, 0, wanted, false, visit);
  if (listed) *listed = visit.lines;
  return visit.unreadable;
}

namespace {

// The kind the boot-sector tests give the sector at offset; Unknown when it
// cannot be read.
TVolumeKind BootSectorKind(TDevice& device, int64_t offset) {
  std::vector<uint8_t> sector(std::max<size_t>(2048, device.BytesPerSector));
  if (offset < 0 || offset >= device.TotalSec || !device.ReadSec(1, sector.data(), false, offset))
    return TVolumeKind::Unknown;
  return VolumeKindOfBootSector(sector.data(), device.BytesPerSector);
}

// Mounts the volume of the image and lists or saves it; the exit code.
int RunOnImage(const Options& o) {
  TImageFileDevice device;
  device.BytesPerSector = o.sectorSize;
  if (!device.OpenImageFile(o.image)) {
    std::fprintf(stderr, "rprobe: cannot open %s\n", o.image.c_str());
    return 1;
  }
  std::unique_ptr<TCustomDrive> drive = MountImageVolume(device, o.offset);
  if (!drive) return 1;
  DirReadIncludeDeleted = o.command == "list" ? o.deleted : (o.deleted || o.all);
  DirReadOnlyDeleted = false;
  ForEachRecursive = false;
  if (TNTFSdrive* ntfs = AsNTFSDrive(drive.get()); ntfs && DirReadIncludeDeleted) FindDeleted(*ntfs, nullptr);
  if (o.command != "list") return Save(*drive, o);
  const int result = List(*drive, "", o.path);
  // The process ends now: freeing the items of a large volume one by one
  // would take longer than the system takes to drop them with it. Where a
  // checker counts every object (the pool is off there), they are freed.
  if (TItemPool::Enabled()) static_cast<void>(drive.release());
  return result;
}

}  // namespace

std::unique_ptr<TCustomDrive> MountImageVolume(TDevice& device, int64_t offset) {
  // An ISO image is a disc: its drive is the CD drive over the whole image.
  const bool disc = device.DeviceType == dtCDROM;
  std::unique_ptr<TCustomDrive> drive = CreateDriveOfKind(disc ? TVolumeKind::CDFS : BootSectorKind(device, offset));
  if (!drive) drive = std::make_unique<TFATdrive>();
  drive->Device = &device;
  drive->PosBootSec = drive->PartOfs = disc ? 0 : offset;
  if (!drive->MountDrive(true, true)) {
    if (disc)
      std::fprintf(stderr, "rprobe: the disc image cannot be read\n");
    else
      std::fprintf(stderr, "rprobe: no FAT or NTFS volume at sector %lld\n", static_cast<long long>(offset));
    return nullptr;
  }
  if (auto* cd = dynamic_cast<TCDFSDrive*>(drive.get())) cd->BuildTrackFolders();
  return drive;
}

int RunVolumeCommand(int argc, char** argv) {
  Options o;
  if (!ParseArgs(argc, argv, o)) return Usage();
  ToolAnswersScope answers(o.abortErrors);
  return RunOnImage(o);
}

int ListDriveItems(TCustomDrive& drive, bool deleted, const char* prefix) {
  DirReadIncludeDeleted = deleted;
  DirReadOnlyDeleted = false;
  ForEachRecursive = false;
  return List(drive, prefix);
}
