#include "engine/rawscan/fileend.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/stream.h"

int64_t TFileEndScanner::Feed(const uint8_t* data, size_t n) {
  size_t i = 0;
  while (i < n && end_ < 0 && !damaged_) Consume(data, n, i);
  return damaged_ ? -1 : end_;
}

namespace {

uint32_t BigEndian16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
uint32_t BigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// A walker of length-prefixed structures: each step either asks for a small
// field (up to 16 bytes) or skips a run of bytes, or both (the skip first);
// with neither pending, Scan runs over free-running data.
class TStructScanner : public TFileEndScanner {
 protected:
  void Consume(const uint8_t* data, size_t n, size_t& i) final {
    if (skip_ > 0) {
      const size_t take = static_cast<size_t>(std::min<uint64_t>(skip_, n - i));
      skip_ -= take;
      Advance(i, take);
      return;
    }
    if (want_ > 0) {
      const size_t take = std::min<size_t>(want_ - have_, n - i);
      std::memcpy(field_ + have_, data + i, take);
      have_ += static_cast<uint32_t>(take);
      Advance(i, take);
      if (have_ == want_) {
        want_ = have_ = 0;
        Field(field_);
      }
      return;
    }
    Scan(data, n, i);
  }
  // Handles a field asked for with Want; pos_ lies just behind it.
  virtual void Field(const uint8_t* field) = 0;
  // Runs over data while neither a field nor a skip is pending.
  virtual void Scan(const uint8_t*, size_t, size_t&) { SetDamaged(); }

  void Want(uint32_t bytes) { want_ = bytes; }
  void Skip(uint64_t bytes) { skip_ = bytes; }
  void Advance(size_t& i, size_t bytes) {
    i += bytes;
    pos_ += static_cast<int64_t>(bytes);
  }

 private:
  uint8_t field_[16] = {};
  uint32_t want_ = 0;
  uint32_t have_ = 0;
  uint64_t skip_ = 0;
};

// JPEG: the marker segments from SOI on, each skipped by its length (a
// thumbnail inside APP1 with its own EOI is skipped with it), the entropy-
// coded data after every SOS scanned for the next marker (so progressive
// files with several scans are walked whole), up to EOI.
class TJpegEndScanner : public TStructScanner {
 public:
  TJpegEndScanner() { Want(2); }

 protected:
  void Field(const uint8_t* f) override {
    switch (state_) {
      case kStart:
        if (f[0] != 0xFF || f[1] != 0xD8) return SetDamaged();
        return Expect(kMarker);
      case kMarker:
        if (f[0] != 0xFF) return SetDamaged();
        return Expect(kCode);
      case kCode:
        return Code(f[0]);
      case kLength: {
        const uint32_t length = BigEndian16(f);
        if (length < 2) return SetDamaged();
        Skip(length - 2);
        if (code_ == 0xDA) {
          state_ = kEntropy;
        } else {
          Expect(kMarker);
        }
        return;
      }
      case kEntropyCode:
        if (f[0] == 0x00 || (f[0] >= 0xD0 && f[0] <= 0xD7)) {
          state_ = kEntropy;
          return;
        }
        return Code(f[0]);
      case kEntropy:
        return SetDamaged();
    }
  }

  void Scan(const uint8_t* data, size_t n, size_t& i) override {
    if (state_ != kEntropy) return SetDamaged();
    const void* hit = std::memchr(data + i, 0xFF, n - i);
    if (!hit) {
      Advance(i, n - i);
      return;
    }
    Advance(i, static_cast<const uint8_t*>(hit) - (data + i) + 1);
    Expect(kEntropyCode);
  }

 private:
  enum State { kStart, kMarker, kCode, kLength, kEntropy, kEntropyCode };

  void Expect(State state) {
    state_ = state;
    Want(state == kLength ? 2 : 1);
  }
  void Code(uint8_t code) {
    if (code == 0xFF) return Expect(kCode);  // fill byte
    if (code == 0xD9) return SetEnd(pos_);
    if (code == 0x00 || code == 0xD8) return SetDamaged();
    if ((code >= 0xD0 && code <= 0xD7) || code == 0x01) return Expect(kMarker);
    code_ = code;
    Expect(kLength);
  }

  State state_ = kStart;
  uint8_t code_ = 0;
};

// PNG: the signature, then chunks (length, type, data, CRC) up to IEND and
// its CRC.
class TPngEndScanner : public TStructScanner {
 public:
  TPngEndScanner() { Want(8); }

 protected:
  void Field(const uint8_t* f) override {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    switch (state_) {
      case kSignature_:
        if (std::memcmp(f, kSignature, 8) != 0) return SetDamaged();
        state_ = kChunk;
        return Want(8);
      case kChunk: {
        const uint32_t length = BigEndian32(f);
        if (length > 0x7FFFFFFFu) return SetDamaged();
        for (int k = 4; k < 8; ++k) {
          const uint8_t letter = f[k] | 0x20;
          if (letter < 'a' || letter > 'z') return SetDamaged();
        }
        if (std::memcmp(f + 4, "IEND", 4) == 0) {
          Skip(length);
          state_ = kEndCrc;
          return Want(4);
        }
        Skip(static_cast<uint64_t>(length) + 4);
        return Want(8);
      }
      case kEndCrc:
        return SetEnd(pos_);
    }
  }

 private:
  enum State { kSignature_, kChunk, kEndCrc };
  State state_ = kSignature_;
};

// GIF: header and logical screen with its colour table, then image
// descriptors and extensions with their sub-blocks, up to the trailer.
class TGifEndScanner : public TStructScanner {
 public:
  TGifEndScanner() { Want(13); }

 protected:
  void Field(const uint8_t* f) override {
    switch (state_) {
      case kHeader:
        if (std::memcmp(f, "GIF87a", 6) != 0 && std::memcmp(f, "GIF89a", 6) != 0) return SetDamaged();
        SkipColourTable(f[10]);
        return Expect(kBlock);
      case kBlock:
        if (f[0] == 0x3B) return SetEnd(pos_);
        if (f[0] == 0x2C) {
          state_ = kImage;
          return Want(9);
        }
        if (f[0] == 0x21) return Expect(kPrefix);  // the label, then sub-blocks
        return SetDamaged();
      case kImage:
        SkipColourTable(f[8]);
        return Expect(kPrefix);  // the LZW code size, then sub-blocks
      case kPrefix:
        return Expect(kSubBlock);
      case kSubBlock:
        if (f[0] == 0) return Expect(kBlock);
        Skip(f[0]);
        return Want(1);
    }
  }

 private:
  enum State { kHeader, kBlock, kImage, kPrefix, kSubBlock };

  void Expect(State state) {
    state_ = state;
    Want(1);
  }
  void SkipColourTable(uint8_t packed) {
    if (packed & 0x80) Skip(3u << ((packed & 7) + 1));
  }

  State state_ = kHeader;
};

// MPEG program stream: packs (an MPEG-1 header of 12 bytes, an MPEG-2 header
// of 14 bytes and its stuffing) and the packets between them, each skipped
// by its length, up to the program end code. Muxers often leave the end code
// out: then the stream ends behind its last whole pack or packet, where the
// next bytes are no start code.
class TMpegEndScanner : public TStructScanner {
 public:
  TMpegEndScanner() { Want(4); }

 protected:
  void Field(const uint8_t* f) override {
    switch (state_) {
      case kCode: {
        const uint32_t code = BigEndian32(f);
        codeAt_ = pos_ - 4;
        if (code == kPackStart) {
          state_ = kPackKind;
          return Want(1);
        }
        if (codeAt_ == 0) return SetDamaged();  // a stream begins with a pack
        if (code == kProgramEnd) return SetEnd(pos_);
        // Packets and the system header carry a stream id from 0xBB on.
        if ((code >> 8) != 1 || (code & 0xFF) < 0xBB) return Break();
        state_ = kPacketLength;
        return Want(2);
      }
      case kPackKind:
        if ((f[0] >> 6) == 1) {  // MPEG-2: 9 more bytes, the last with the stuffing length
          state_ = kPack2Rest;
          return Want(9);
        }
        if ((f[0] >> 4) != 2) return Break();
        Skip(7);  // the rest of the MPEG-1 pack header
        return Expect();
      case kPack2Rest:
        Skip(f[8] & 7);
        return Expect();
      case kPacketLength:
        Skip(BigEndian16(f));
        return Expect();
    }
  }

 private:
  static constexpr uint32_t kPackStart = 0x000001BA;
  static constexpr uint32_t kProgramEnd = 0x000001B9;
  enum State { kCode, kPackKind, kPack2Rest, kPacketLength };

  void Expect() {
    state_ = kCode;
    Want(4);
  }
  // The bytes where a start code was due are none (or a pack header is
  // none): the stream ends behind the last whole pack or packet.
  void Break() {
    if (codeAt_ > 0) return SetEnd(codeAt_);
    SetDamaged();
  }

  State state_ = kCode;
  // Where the last start code read begins.
  int64_t codeAt_ = 0;
};

// A text mark and the line end behind it: the first "</html>" (letters in
// any case) ends an HTML file; the last "%%EOF" before the cut ends a PDF
// (files with incremental updates have several).
class TMarkEndScanner : public TFileEndScanner {
 public:
  TMarkEndScanner(std::string mark, bool caseless, bool lastMark)
      : mark_(std::move(mark)), caseless_(caseless), lastMark_(lastMark), failure_(mark_.size(), 0) {
    for (size_t q = 1, k = 0; q < mark_.size(); ++q) {
      while (k > 0 && !Same(mark_[q], mark_[k])) k = failure_[k - 1];
      if (Same(mark_[q], mark_[k])) ++k;
      failure_[q] = k;
    }
  }

  int64_t EndAtCut() const override {
    if (lineEnd_ != kNone) return candidate_;
    return lastMark_ ? lastEnd_ : TFileEndScanner::EndAtCut();
  }

 protected:
  void Consume(const uint8_t* data, size_t n, size_t& i) override {
    if (lineEnd_ != kNone) {
      const uint8_t c = data[i];
      const bool takes = (c == '\r' && lineEnd_ == kAfterMark) || c == '\n';
      if (takes) {
        ++i;
        ++pos_;
        candidate_ = pos_;
      }
      if (takes && c == '\r') {
        lineEnd_ = kAfterCr;
        return;
      }
      lineEnd_ = kNone;
      if (lastMark_) {
        lastEnd_ = candidate_;
      } else {
        SetEnd(candidate_);
      }
      return;
    }
    if (matched_ == 0) {
      const void* hit = std::memchr(data + i, mark_[0], n - i);
      const size_t skipped = hit ? static_cast<const uint8_t*>(hit) - (data + i) : n - i;
      i += skipped;
      pos_ += static_cast<int64_t>(skipped);
      if (!hit) return;
    }
    while (i < n) {
      const char c = static_cast<char>(data[i]);
      ++i;
      ++pos_;
      while (matched_ > 0 && !Same(c, mark_[matched_])) matched_ = failure_[matched_ - 1];
      if (Same(c, mark_[matched_])) ++matched_;
      if (matched_ == mark_.size()) {
        matched_ = 0;
        candidate_ = pos_;
        lineEnd_ = kAfterMark;
        return;
      }
      if (matched_ == 0) return;
    }
  }

 private:
  enum LineEnd { kNone, kAfterMark, kAfterCr };

  bool Same(char a, char b) const {
    if (a == b) return true;
    if (!caseless_) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(a) == lower(b);
  }

  std::string mark_;
  bool caseless_;
  bool lastMark_;
  std::vector<size_t> failure_;
  size_t matched_ = 0;
  LineEnd lineEnd_ = kNone;
  int64_t candidate_ = -1;
  int64_t lastEnd_ = -1;
};

}  // namespace

std::unique_ptr<TFileEndScanner> CreateFileEndScanner(std::string_view extension) {
  if (extension == "JPG") return std::make_unique<TJpegEndScanner>();
  if (extension == "PNG") return std::make_unique<TPngEndScanner>();
  if (extension == "GIF") return std::make_unique<TGifEndScanner>();
  if (extension == "PDF") return std::make_unique<TMarkEndScanner>("%%EOF", false, true);
  if (extension == "HTM") return std::make_unique<TMarkEndScanner>("</html>", true, false);
  if (extension == "MPG") return std::make_unique<TMpegEndScanner>();
  return nullptr;
}

int64_t FindFileEnd(TFileEndScanner& scanner, TStream& stream, int64_t limit) {
  constexpr int64_t kPiece = 256 * 1024;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(std::max<int64_t>(limit, 1), kPiece)));
  for (int64_t fed = 0; fed < limit;) {
    int64_t got = 0;
    try {
      got = stream.Read(buffer.data(), std::min<int64_t>(static_cast<int64_t>(buffer.size()), limit - fed));
    } catch (const EStreamError&) {
      break;
    }
    if (got <= 0) break;
    const int64_t end = scanner.Feed(buffer.data(), static_cast<size_t>(got));
    if (end >= 0) return end;
    fed += got;
  }
  return scanner.EndAtCut();
}
