// oemscramble: turns the readable branding source file into the scrambled
// oemconfig.ini of the program folder, and back for inspection.
//
//   oemscramble scramble <source.ini> <oemconfig.ini>
//   oemscramble unscramble <oemconfig.ini> <plain.ini>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/cryptedfilestream.h"
#include "core/stream.h"

namespace {

std::vector<uint8_t> ReadAll(TStream& in) {
  std::vector<uint8_t> data;
  uint8_t buf[65536];
  for (;;) {
    int64_t n = in.Read(buf, sizeof buf);
    if (n <= 0) break;
    data.insert(data.end(), buf, buf + n);
  }
  return data;
}

int Usage() {
  std::fprintf(stderr,
               "usage: oemscramble scramble <source.ini> <oemconfig.ini>\n"
               "       oemscramble unscramble <oemconfig.ini> <plain.ini>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  std::string mode = argv[1];
  bool scramble = mode == "scramble";
  if (!scramble && mode != "unscramble") return Usage();
  try {
    std::unique_ptr<TStream> in;
    std::unique_ptr<TStream> out;
    if (scramble) {
      in = std::make_unique<TFileStream>(argv[2], TFileStream::Mode::Read);
      out = std::make_unique<TCryptedFileStream>(argv[3], TFileStream::Mode::Create);
    } else {
      in = std::make_unique<TCryptedFileStream>(argv[2], TFileStream::Mode::Read);
      out = std::make_unique<TFileStream>(argv[3], TFileStream::Mode::Create);
    }
    std::vector<uint8_t> data = ReadAll(*in);
    out->WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "oemscramble: %s\n", e.what());
    return 1;
  }
  // The program folder's files are read by every user of the program.
  if (::chmod(argv[3], 0644) != 0) {
    std::fprintf(stderr, "oemscramble: cannot set the mode of %s: %s\n", argv[3], std::strerror(errno));
    return 1;
  }
  return 0;
}
