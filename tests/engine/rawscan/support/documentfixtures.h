// Pictures and documents for the end-detection tests: JPEG (baseline,
// progressive, with a JPEG thumbnail inside its APP1 segment), PNG and
// animated GIF made by ImageMagick; a PDF with an incremental update and
// HTML pages written here; an MP3 from lame whose ID3 version 2 tag spans
// several sectors. A helper whose tool is missing returns an empty vector.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/rawscan/support/mediafixtures.h"
#include "tests/support/testsupport.h"

namespace rawscantest {

// The file convert writes for args followed by an output named name.
inline std::vector<uint8_t> Convert(std::vector<std::string> args, const std::string& name) {
  if (!testsupport::HaveProgram("convert")) return {};
  testsupport::TempDir dir;
  args.insert(args.begin(), "convert");
  args.push_back(dir.File(name));
  if (testsupport::Run(args) != 0) return {};
  return testsupport::ReadFileBytes(dir.File(name));
}

inline std::vector<uint8_t> BaselineJpeg() {
  return Convert({"-seed", "3", "-size", "96x64", "plasma:fractal", "-quality", "85"}, "a.jpg");
}

inline std::vector<uint8_t> ProgressiveJpeg() {
  return Convert({"-seed", "4", "-size", "96x64", "plasma:fractal", "-interlace", "Plane", "-quality", "80"}, "b.jpg");
}

// A progressive JPEG carrying a small JPEG, with its own end marker, in an
// Exif APP1 segment right after the start marker, as cameras store
// thumbnails.
inline std::vector<uint8_t> JpegWithThumbnail() {
  const std::vector<uint8_t> main = ProgressiveJpeg();
  const std::vector<uint8_t> thumb = Convert({"-seed", "5", "-size", "16x12", "plasma:fractal"}, "t.jpg");
  if (main.size() < 2 || thumb.empty()) return {};
  std::vector<uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
  app1.insert(app1.end(), thumb.begin(), thumb.end());
  const size_t length = app1.size() + 2;
  std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  out.insert(out.end(), app1.begin(), app1.end());
  out.insert(out.end(), main.begin() + 2, main.end());
  return out;
}

inline std::vector<uint8_t> PlasmaPng() { return Convert({"-seed", "6", "-size", "40x30", "plasma:fractal"}, "c.png"); }

// Two frames, so the file holds a loop extension, graphic controls and
// local colour tables.
inline std::vector<uint8_t> AnimatedGif() {
  return Convert({"-delay", "10", "-size", "24x16", "xc:red", "plasma:fractal", "-loop", "0"}, "d.gif");
}

// A PDF saved twice: the first revision ends in "%%EOF", the appended
// update in a second one.
inline std::vector<uint8_t> UpdatedPdf() {
  const std::string first =
      "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
      "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>\nendobj\n"
      "xref\n0 4\n0000000000 65535 f \n0000000015 00000 n \n0000000064 00000 n \n0000000121 00000 n \n"
      "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n196\n%%EOF\n";
  const std::string update =
      "4 0 obj\n<< /Producer (update) >>\nendobj\nxref\n4 1\n0000000999 00000 n \n"
      "trailer\n<< /Size 5 /Root 1 0 R /Info 4 0 R /Prev 196 >>\nstartxref\n1040\n%%EOF\r\n";
  std::string all = first + std::string(700, ' ') + update;
  return std::vector<uint8_t>(all.begin(), all.end());
}

inline std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// lame's tone with an ID3 version 2 tag padded past 4096 bytes (so its
// first frame starts sectors after the tag) and a version 1 tag at the end.
inline std::vector<uint8_t> LameMp3WithId3v2(const std::string& title) {
  if (!testsupport::HaveProgram("lame")) return {};
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File("tone.wav"), ToneWav());
  const int rc = testsupport::Run({"lame", "--quiet", "-b", "64", "--add-id3v2", "--pad-id3v2-size", "5000", "--tt",
                                   title, dir.File("tone.wav"), dir.File("tone.mp3")});
  return rc == 0 ? testsupport::ReadFileBytes(dir.File("tone.mp3")) : std::vector<uint8_t>();
}

}  // namespace rawscantest
