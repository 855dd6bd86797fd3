// Writes the seed inputs of the raw-scan fuzz targets (signature database,
// compound file, camera-file end detection, ZIP end detection) into the
// corpus folder given as the only argument:
//   build/bin/rawscanseeds fuzz/corpus
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/rawscan/support/camerafiles.h"
#include "tests/engine/rawscan/support/cfbwriter.h"
#include "tests/engine/rawscan/support/tiffbuilder.h"
#include "tools/sigdb/sigdbwriter.h"

namespace {

// The folder has to exist: the stream creates the file but no folders, and the result is then
// false. An existing file is replaced.
bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

// Fills the first pattern slot only; WAV adds its second one itself. A literal passed as bytes
// ends at its first zero byte, so a pattern with a zero needs a string built with a length.
TFileSig Sig(const std::string& ext, const std::string& bytes, int32_t offset) {
  TFileSig s;
  s.Extension = ext;
  s.Patterns[0] = TFileSigPattern{std::vector<uint8_t>(bytes.begin(), bytes.end()), offset};
  return s;
}

std::vector<uint8_t> Databases(bool damaged) {
  sigdbwriter::TSigDBBuilder b;
  b.AddSignature(Sig("JPG", "\xFF\xD8\xFF", 0));
  TFileSig wav = Sig("WAV", "RIFF", 0);
  wav.Patterns[1] = TFileSigPattern{{'W', 'A', 'V', 'E'}, 8};
  // The RIFF size field at byte 4 does not count the first eight bytes of the file, so the size is
  // the field times 1 plus 8: a field of 36 means 44 bytes.
  wav.SizeFieldWidth = 4;
  wav.SizeFieldOffset = 4;
  wav.SizeMultiplier = 1;
  wav.SizeAddend = 8;
  b.AddSignature(wav);
  // The damaged records stand between good ones, so a reader has to get past them to reach TAR.
  if (damaged) {
    std::vector<uint8_t> body = sigdbwriter::RecordBody(Sig("BAD", "x", 0));
    body[3] = 0x40;  // the extension's length far beyond the record
    b.AddRecord(body);
    b.AddRecord({}, 0);
  }
  b.AddSignature(Sig("TAR", "ustar", 257));
  return b.Bytes();
}

// Low byte first, as ZIP stores its numbers: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>* v, uint16_t x) {
  v->push_back(static_cast<uint8_t>(x));
  v->push_back(static_cast<uint8_t>(x >> 8));
}
// Low half first, so 0x04034B50 becomes 50 4B 03 04, the "PK" mark of a local header.
void Put32(std::vector<uint8_t>* v, uint32_t x) {
  Put16(v, static_cast<uint16_t>(x));
  Put16(v, static_cast<uint16_t>(x >> 16));
}

// A ZIP of one stored entry "a.txt", with a comment.
std::vector<uint8_t> Zip(const std::string& comment) {
  const std::string name = "a.txt", data = "hello zip";
  std::vector<uint8_t> z;
  Put32(&z, 0x04034B50);
  for (int i = 0; i < 5; ++i) Put16(&z, 0);  // versions, flags, method, time, date... (10 bytes)
  Put32(&z, 0);                               // CRC (not checked)
  // A stored entry is not compressed, so both sizes are the same, here 9.
  Put32(&z, static_cast<uint32_t>(data.size()));
  Put32(&z, static_cast<uint32_t>(data.size()));
  Put16(&z, static_cast<uint16_t>(name.size()));
  Put16(&z, 0);
  z.insert(z.end(), name.begin(), name.end());
  z.insert(z.end(), data.begin(), data.end());
  // The local header's 30 bytes, the name's 5 and the data's 9 put the directory at 44.
  const auto cdStart = static_cast<uint32_t>(z.size());
  Put32(&z, 0x02014B50);
  for (int i = 0; i < 6; ++i) Put16(&z, 0);  // versions, flags, method, time, date
  Put32(&z, 0);
  Put32(&z, static_cast<uint32_t>(data.size()));
  Put32(&z, static_cast<uint32_t>(data.size()));
  Put16(&z, static_cast<uint16_t>(name.size()));
  for (int i = 0; i < 4; ++i) Put16(&z, 0);  // extra, comment, disk, internal attributes
  Put32(&z, 0);                              // external attributes
  Put32(&z, 0);                              // local header offset
  z.insert(z.end(), name.begin(), name.end());
  // Taken before the end record is appended, so it covers the directory alone: 46 + 5 = 51 bytes.
  const auto cdSize = static_cast<uint32_t>(z.size()) - cdStart;
  Put32(&z, 0x06054B50);
  Put16(&z, 0);
  Put16(&z, 0);
  Put16(&z, 1);
  Put16(&z, 1);
  Put32(&z, cdSize);
  Put32(&z, cdStart);
  // Must match the text that follows, so that the end record closes the file. The field has 16
  // bits, which limits a comment to 65535 bytes. "a comment" gives 9 and a file of 126 bytes.
  Put16(&z, static_cast<uint16_t>(comment.size()));
  z.insert(z.end(), comment.begin(), comment.end());
  return z;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  using rawscantest::CfbNode;
  using rawscantest::CfbWriter;

  bool ok = Write(dir + "/filesigdb/three_records.db", Databases(false));
  // &= does not short-circuit, so the other seeds are still written after one fails, and the exit
  // code becomes 1.
  ok &= Write(dir + "/filesigdb/damaged_records.db", Databases(true));
  ok &= Write(dir + "/filesigdb/header_only.db", sigdbwriter::TSigDBBuilder().Bytes());

  ok &= Write(dir + "/storage/word.cfb",
              CfbWriter::Build({CfbNode::Stream(u"WordDocument", 0), CfbNode::Stream(u"1Table", 0)}).bytes);
  ok &= Write(dir + "/storage/sub_storage.cfb",
              CfbWriter::Build({CfbNode::Stream(u"Workbook", 0),
                                CfbNode::Storage(u"Sub", {CfbNode::Stream(u"Contents", 0)})})
                  .bytes);

  rawscantest::TiffBuilder strips(1200);
  strips.SetFirstIfd(100);
  // Three longs do not fit an entry's four value bytes, so 200 and 220 are the offsets of the
  // arrays written below; 300 is the sub-IFD itself.
  strips.WriteIfd(100, {{0x100, 3, 1, 10}, {0x111, 4, 3, 200}, {0x117, 4, 3, 220}, {0x14A, 4, 1, 300}}, 0);
  // The strips are out of order: they end at 500, 1000 and 750, so the last one listed is not the
  // furthest.
  strips.PutLongs(200, {400, 800, 600});
  strips.PutLongs(220, {100, 200, 150});
  // The tile here, at 1000 with 100 bytes, ends at 1100, beyond every strip, so the end is found
  // only by following the sub-IFD.
  strips.WriteIfd(300, {{0x144, 4, 1, 1000}, {0x145, 3, 1, 100}});
  ok &= Write(dir + "/imagedetection/strips_subifd.tif", strips.bytes);
  ok &= Write(dir + "/imagedetection/makernote_jpeg.tif", rawscantest::MakerNoteJpegTiff(1100, 600, 1000).bytes);
  ok &= Write(dir + "/imagedetection/heap.crw", rawscantest::Crw(200, 2));
  ok &= Write(dir + "/imagedetection/sections.x3f", rawscantest::X3f(64, 2));
  ok &= Write(dir + "/imagedetection/header.raf", rawscantest::Raf(200, 120, 50));

  ok &= Write(dir + "/zipfile/one_entry.zip", Zip(""));
  ok &= Write(dir + "/zipfile/with_comment.zip", Zip("a comment"));
  return ok ? 0 : 1;
}
