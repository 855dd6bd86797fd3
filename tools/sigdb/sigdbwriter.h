// Writes signature databases in the layout that TFileSigDataBase reads
// (engine/rawscan/filesigdatabase.h): the 49-byte header, then records of a
// plain length and a scrambled body. Used by the sigdb compiler and by tests
// that need databases with exact (also broken) record contents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/rawscan/filesig.h"
#include "engine/rawscan/filesigdatabase.h"
#include "engine/rawscan/filesigstream.h"

namespace sigdbwriter {

inline void PutInt32(std::vector<uint8_t>* out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(u >> (8 * i)));
}

inline void PutText(std::vector<uint8_t>* out, const std::string& text) {
  PutInt32(out, static_cast<int32_t>(text.size()));
  out->insert(out->end(), text.begin(), text.end());
}

inline void PutPattern(std::vector<uint8_t>* out, const TFileSigPattern& p) {
  out->push_back(static_cast<uint8_t>(p.Bytes.size()));
  out->insert(out->end(), p.Bytes.begin(), p.Bytes.end());
  PutInt32(out, p.Offset);
}

// The unscrambled body of sig's record.
inline std::vector<uint8_t> RecordBody(const TFileSig& sig) {
  std::vector<uint8_t> body;
  for (const std::string* t : {&sig.Extension, &sig.Description, &sig.Category, &sig.MimeType, &sig.Note})
    PutText(&body, *t);
  for (const TFileSigPattern& p : sig.Patterns) PutPattern(&body, p);
  for (int32_t v : {sig.DefaultSize, sig.SizeFieldWidth, sig.SizeFieldOffset, sig.SizeMultiplier, sig.SizeAddend})
    PutInt32(&body, v);
  return body;
}

class TSigDBBuilder {
 public:
  explicit TSigDBBuilder(const TFileSigDBHeader& header = TFileSigDBHeader::Make()) {
    const auto h = header.Bytes();
    bytes_.assign(h.begin(), h.end());
  }

  void AddSignature(const TFileSig& sig) { AddRecord(RecordBody(sig)); }

  // A record of the given unscrambled body; the length field holds the
  // body's size unless length says otherwise.
  void AddRecord(const std::vector<uint8_t>& body, std::optional<int32_t> length = std::nullopt) {
    PutInt32(&bytes_, length.value_or(static_cast<int32_t>(body.size())));
    for (uint8_t b : body) bytes_.push_back(filesigscramble::Scramble(b));
  }

  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace sigdbwriter
