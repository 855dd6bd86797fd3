// Lays out TIFF structures byte by byte for the end-detection tests: a header,
// IFDs with their entries at chosen offsets, values in either byte order.
#pragma once

#include <cstdint>
#include <vector>

namespace rawscantest {

class TiffBuilder {
 public:
  struct Entry {
    uint16_t tag;
    uint16_t type;  // 3 SHORT, 4 LONG, 7 UNDEFINED
    uint32_t count;
    uint32_t value;  // the value itself when it fits in 4 bytes, else its offset
  };

  TiffBuilder(size_t size, bool bigEndian = false) : bytes(size, 0), big_(bigEndian) {
    bytes[0] = bytes[1] = big_ ? 'M' : 'I';
    Put16(2, 42);
  }

  void SetFirstIfd(uint32_t offset) { Put32(4, offset); }

  // Writes an IFD at offset: the count, the entries, the next IFD's offset.
  void WriteIfd(uint32_t offset, const std::vector<Entry>& entries, uint32_t next = 0) {
    Put16(offset, static_cast<uint16_t>(entries.size()));
    size_t at = offset + 2;
    for (const Entry& e : entries) {
      Put16(at, e.tag);
      Put16(at + 2, e.type);
      Put32(at + 4, e.count);
      // A single SHORT stands in the first two bytes of the value field.
      if (e.type == 3 && e.count == 1) Put16(at + 8, static_cast<uint16_t>(e.value));
      else Put32(at + 8, e.value);
      at += 12;
    }
    Put32(at, next);
  }

  // LONG values written at offset (out-of-line arrays).
  void PutLongs(size_t offset, const std::vector<uint32_t>& values) {
    for (size_t i = 0; i < values.size(); ++i) Put32(offset + 4 * i, values[i]);
  }

  void Put16(size_t at, uint16_t v) {
    bytes[at + (big_ ? 1 : 0)] = static_cast<uint8_t>(v);
    bytes[at + (big_ ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
  }
  void Put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(big_ ? 3 - i : i)] = static_cast<uint8_t>(v >> (8 * i));
  }

  std::vector<uint8_t> bytes;

 private:
  bool big_;
};

// A TIFF whose Canon maker note holds JPEG data: IFD0 (one strip) -> Exif
// IFD -> maker note IFD with tag 0x0081 pointing at jpegAt, where FF D8
// starts the data and FF D9 00 stands at markerAt.
inline TiffBuilder MakerNoteJpegTiff(size_t size, uint32_t jpegAt, uint32_t markerAt) {
  TiffBuilder t(size);
  t.SetFirstIfd(100);
  t.WriteIfd(100, {{0x111, 4, 1, 1000}, {0x117, 4, 1, 500}, {0x8769, 4, 1, 300}});
  t.WriteIfd(300, {{0x927C, 7, 200, 400}});
  t.WriteIfd(400, {{0x0081, 7, 0, jpegAt}});
  t.bytes[jpegAt] = 0xFF;
  t.bytes[jpegAt + 1] = 0xD8;
  for (size_t i = jpegAt + 2; i < markerAt; ++i) t.bytes[i] = static_cast<uint8_t>(0x11 + i % 7);
  t.bytes[markerAt] = 0xFF;
  t.bytes[markerAt + 1] = 0xD9;
  t.bytes[markerAt + 2] = 0x00;
  for (size_t i = markerAt + 3; i < size; ++i) t.bytes[i] = 0x55;
  return t;
}

}  // namespace rawscantest
