// External document and picture converters: the list read from the
// converters configuration files, the question whether one serves a file's
// extension, and the run of the first one that converts a file.
//
// Each section of a configuration file is one converter:
//   [name]
//   program=/usr/bin/antiword      absolute path of the program
//   arguments=-w 0 %in             split at blanks; %in, %out and %dir filled
//   extensions=doc, dot            commas and blanks separate, no dots
//   output=text                    rtf, text, html or image
//   result=in.rtf                  file the program writes in the work folder;
//                                  empty: its standard output
//   timeout=30                     seconds, 1 to 600 (default 30)
// A converter runs without a shell, in its own work folder, with its own
// copy of the input file there (%in), which is all it is given to read. It
// never runs as root: a program started as root runs it as the user who
// started the program through sudo, else as "nobody". Its memory, processor
// time and the size of what it writes are limited, and it is killed with
// every process of its group when it runs past its time or is cancelled.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TConverterOutput { Rtf, Text, Html, Image };

struct TConverterInfo {
  std::string name;
  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::string> extensions;  // lower case, without dot
  TConverterOutput output = TConverterOutput::Text;
  std::string result;  // a plain file name in the work folder; empty: standard output
  int timeoutSeconds = 30;

  // The program exists and may be run, at least one extension is listed and
  // the arguments name the input file.
  bool Usable() const;
  // Whether ext (without dot, any case) is among the extensions.
  bool Serves(std::string_view ext) const;
};

// What a conversion gave: the output of the first converter that ended well,
// or, when none did, what the first failing one wrote before it failed
// (complete false). Empty data: nothing was written.
struct TConversionResult {
  TConverterOutput output = TConverterOutput::Text;
  std::vector<uint8_t> data;
  bool complete = false;
  // The conversion was cancelled; data is empty.
  bool cancelled = false;
  // The program of the first converter that failed or wrote nothing; empty
  // when the result is complete or no converter ran.
  std::string failedProgram;
};

// The largest output read from a converter; a larger one counts as failed.
constexpr int64_t kMaxConverterOutput = 64 * 1024 * 1024;
// The address space a converter may use.
constexpr int64_t kConverterMemoryLimit = int64_t{2} << 30;

// How a conversion is run from another thread than the caller's.
struct TConversionControl {
  // Set from another thread: ends the running converter and the conversion.
  const std::atomic<bool>* cancel = nullptr;
  // Log lines go here instead of to the debug log, which belongs to the
  // user-interface thread; the caller logs them.
  std::vector<std::string>* log = nullptr;
};

class TConverterList {
 public:
  // Adds the usable converters of an ini text in its order; an unusable
  // one is logged (with origin, the file it came from) and skipped.
  void AddText(std::string_view text, const std::string& origin);
  // AddText of a file; false when it cannot be read (nothing added).
  bool AddFile(const std::string& path);
  // Adds an entry as it is, usable or not. For tests.
  void Add(TConverterInfo info) { items_.push_back(std::move(info)); }
  const std::vector<TConverterInfo>& Items() const { return items_; }

  // Whether a converter to rich text, text or HTML serves the extension of
  // fileName (UTF-8).
  bool HasTextConverter(std::string_view fileName) const;
  // Whether a converter to a picture serves it.
  bool HasGraphicsFilter(std::string_view fileName) const;

  // Runs the text converters that serve path's extension, in list order,
  // until one ends well; each in a new folder under workRoot, which the
  // converter's user must be able to pass through (the system's temporary
  // folder). Returns empty data when none serves it or none wrote anything.
  TConversionResult ConvertToRtf(const std::string& path, const std::string& workRoot,
                                 const TConversionControl& control = {}) const;
  // The same for the picture converters.
  TConversionResult ImportGraphic(const std::string& path, const std::string& workRoot,
                                  const TConversionControl& control = {}) const;

 private:
  bool HasKind(std::string_view fileName, bool pictures) const;
  TConversionResult Convert(const std::string& path, const std::string& workRoot, bool pictures,
                            const TConversionControl& control) const;

  std::vector<TConverterInfo> items_;
};

// The converters configuration files in the order they are read: the
// user's ($XDG_CONFIG_HOME/<product>/converters.ini, beside the settings)
// and then the one in the program folder.
std::vector<std::string> ConverterFiles(const std::string& product, const std::string& programFolder);

// The lower-case extension of a file name (UTF-8) without its dot, when it
// is 1 to 10 ASCII letters and digits; empty otherwise, so that such an
// extension can name a temporary copy safely.
std::string SafeExtension(std::string_view fileName);

// A folder of its own for one conversion, made (mode 0700) under root and
// removed with everything in it when the object goes; the removal follows
// no symbolic link that a converter may have left.
class TConversionFolder {
 public:
  // A failed removal is logged, into log when given.
  explicit TConversionFolder(const std::string& root, std::vector<std::string>* log = nullptr);
  ~TConversionFolder();
  TConversionFolder(const TConversionFolder&) = delete;
  TConversionFolder& operator=(const TConversionFolder&) = delete;
  // Empty when the folder could not be made.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string>* log_;
};
