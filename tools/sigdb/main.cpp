// sigdb: compiles the readable source of the file-signature database into the
// database file that the program reads, and dumps a database back to source.
//
//   sigdb compile SOURCE.tsv OUTPUT.db   write the database of a source file
//   sigdb dump DATABASE.db               print a database's records as source
//
// The source format is described in sigdbsource.h. The database file is a
// 49-byte header ("FILESIGDB") followed by records of a plain little-endian
// int32 length and a body whose bytes are each stored as
//   stored = rotate_left_3(byte XOR 0x5C) + 0xA7   (mod 256)
// (engine/rawscan/filesigstream.h). A dump lists the records in file order;
// records the program would reject are reported on standard error.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "core/debugbox.h"
#include "engine/rawscan/filesigdatabase.h"
#include "tools/sigdb/sigdbsource.h"
#include "tools/sigdb/sigdbwriter.h"

namespace {

// Shows the loader's log lines (rejected records) on standard error.
class TStderrWindow : public IDebugBoxWindow {
 public:
  void AddLine(const std::string& line) override { std::cerr << line << "\n"; }
  void SetCaption(const std::string&) override {}
  void SetSize(int, int) override {}
  void MoveToCorner(TPositions) override {}
  void SetShown(bool) override {}
};

int Compile(const std::string& sourcePath, const std::string& outputPath) {
  std::ifstream in(sourcePath);
  if (!in) {
    std::cerr << sourcePath << ": cannot open\n";
    return 1;
  }
  sigdbwriter::TSigDBBuilder builder;
  std::string line;
  int lineNumber = 0;
  int errors = 0;
  int records = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (sigdbsource::IsComment(line)) continue;
    TFileSig sig;
    const std::string why = sigdbsource::ParseLine(line, &sig);
    if (!why.empty()) {
      std::cerr << sourcePath << ":" << lineNumber << ": " << why << "\n";
      ++errors;
      continue;
    }
    builder.AddSignature(sig);
    ++records;
  }
  if (errors > 0) return 1;
  std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(builder.Bytes().data()), static_cast<std::streamsize>(builder.Bytes().size()));
  out.close();
  if (!out) {
    std::cerr << outputPath << ": cannot write\n";
    return 1;
  }
  std::cerr << outputPath << ": " << records << " signatures\n";
  return 0;
}

int Dump(const std::string& path) {
  TDebugBox log;
  TStderrWindow window;
  log.SetWindow(&window);
  DebugBox = &log;
  TFileSigDataBase db;
  const TFileSigLoadResult result = db.LoadFromFile(path);
  DebugBox = nullptr;
  if (result == TFileSigLoadResult::NotFound || result == TFileSigLoadResult::BadFormat) {
    std::cerr << path << ": " << (result == TFileSigLoadResult::NotFound ? "cannot open" : "not a signature database")
              << "\n";
    return 1;
  }
  for (const TFileSig& sig : db.Signatures) std::cout << sigdbsource::FormatLine(sig) << "\n";
  return result == TFileSigLoadResult::Loaded ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "compile" && argc == 4) return Compile(argv[2], argv[3]);
  if (command == "dump" && argc == 3) return Dump(argv[2]);
  std::fprintf(stderr, "usage: %s compile SOURCE.tsv OUTPUT.db\n       %s dump DATABASE.db\n", argv[0], argv[0]);
  return 2;
}
