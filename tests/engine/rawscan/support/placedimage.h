// Building device images for the raw-scan tests: random filler, files placed
// at known offsets, and ZIP files written by python's zipfile.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace rawscantest {

inline std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

// Random filler of the given number of 512-byte sectors whose every sector
// begins with 0x11, so that no signature of the shipped database matches
// the filler by chance and blurs an oracle.
inline std::vector<uint8_t> QuietFiller(size_t sectors, unsigned seed) {
  std::vector<uint8_t> image = RandomBytes(sectors * 512, seed);
  for (size_t s = 0; s < sectors; ++s) image[s * 512] = 0x11;
  return image;
}

inline void Place(std::vector<uint8_t>& image, size_t at, const std::vector<uint8_t>& bytes) {
  ASSERT_LE(at + bytes.size(), image.size());
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

inline void Place(std::vector<uint8_t>& image, size_t at, const std::string& bytes) {
  Place(image, at, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// A ZIP written by python's zipfile with the given entry names, each holding
// 100 bytes.
inline std::vector<uint8_t> PythonZip(const std::vector<std::string>& names) {
  testsupport::TempDir dir;
  std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
  for (const std::string& name : names) script += "z.writestr('" + name + "', 'x' * 100)\n";
  script += "z.close()\n";
  std::string out;
  EXPECT_EQ(testsupport::Run({testsupport::kPython, "-c", script, dir.File("a.zip")}, &out), 0) << out;
  return testsupport::ReadFileBytes(dir.File("a.zip"));
}

// The entry names of a Word document of count entries.
inline std::vector<std::string> OfficeNames(int count) {
  std::vector<std::string> names = {"[Content_Types].xml", "docProps/app.xml", "word/document.xml"};
  for (int i = 3; i < count; ++i) names.push_back("word/part" + std::to_string(i) + ".xml");
  return names;
}

}  // namespace rawscantest
