#include "engine/cdfs/wavwriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/debugbox.h"
#include "core/strformat.h"
#include "engine/model/savedfile.h"

namespace {

// Offsets of the two sizes in the header.
constexpr off_t kRiffSizeAt = 4;
constexpr off_t kDataSizeAt = 42;
// The RIFF size counts everything after its own field: "WAVE", the format
// chunk (8 + 18 bytes) and the data chunk's header (8 bytes).
constexpr uint32_t kRiffOverhead = 4 + 8 + 18 + 8;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool PutAt(int fd, off_t at, uint32_t value) {
  uint8_t b[4];
  Put32(b, value);
  return ::pwrite(fd, b, 4, at) == 4;
}

}  // namespace

void TWavWriter::MakeHeader(uint32_t dataBytes, uint8_t* h) {
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, dataBytes + kRiffOverhead);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  Put32(h + 16, 18);
  Put16(h + 20, 1);       // PCM
  Put16(h + 22, 2);       // channels
  Put32(h + 24, 44100);   // samples per second
  Put32(h + 28, 176400);  // average bytes per second
  Put16(h + 32, 4);       // block alignment
  Put16(h + 34, 16);      // bits per sample
  Put16(h + 36, 0);       // extra format bytes
  std::memcpy(h + 38, "data", 4);
  Put32(h + 42, dataBytes);
}

bool TWavWriter::CreateWaveFile(TSavedFile& file) {
  file_ = nullptr;
  dataBytes_ = 0;
  uint8_t header[kWavHeaderBytes];
  MakeHeader(0, header);
  if (file.Fd() < 0 || !file.Write(header, sizeof(header))) {
    DebugOutput(StrFormat("TWavWriter.CreateWaveFile: could not write the header of %s", file.Path().c_str()), 1);
    return false;
  }
  file_ = &file;
  return true;
}

uint32_t TWavWriter::Write(const void* buffer, uint32_t count) {
  if (!file_ || count > UINT32_MAX - kRiffOverhead - dataBytes_) return 0;
  if (!file_->Write(buffer, count)) return 0;
  dataBytes_ += count;
  return count;
}

bool TWavWriter::FinalizeFileWrite() {
  if (!file_) return false;
  if (!PutAt(file_->Fd(), kDataSizeAt, dataBytes_)) {
    DebugOutput(StrFormat("TWavWriter.FinalizeFileWrite: data chunk size error %d", errno), 1);
    return false;
  }
  if (!PutAt(file_->Fd(), kRiffSizeAt, dataBytes_ + kRiffOverhead)) {
    DebugOutput(StrFormat("TWavWriter.FinalizeFileWrite: riff chunk size error %d", errno), 1);
    return false;
  }
  return true;
}
