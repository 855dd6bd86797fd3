// Writes CD audio as a RIFF/WAVE file: a 46-byte header (RIFF, WAVE, an
// 18-byte PCM format record of 2 channels, 44100 samples per second, 16
// bits, and the data chunk) followed by the samples as given. The two chunk
// sizes are filled in when the file is finished. The file itself is a saved
// file of the saving engine, created and closed by the caller.
#pragma once

#include <cstdint>

class TSavedFile;

constexpr uint32_t kWavHeaderBytes = 46;

class TWavWriter {
 public:
  // Starts the WAVE data in file (created and empty): writes the header with
  // both sizes 0. False (logged) when it cannot be written.
  bool CreateWaveFile(TSavedFile& file);
  // Appends count sample bytes to the data chunk; returns count, or 0 when
  // the file is not started, the write failed or the data chunk would pass
  // 4 GiB.
  uint32_t Write(const void* buffer, uint32_t count);
  // Fills in the RIFF and data chunk sizes; false (logged) when that fails.
  // Closing the file is the caller's.
  bool FinalizeFileWrite();
  // The data bytes written so far.
  uint32_t DataBytes() const { return dataBytes_; }
  // The 46 header bytes for dataBytes of samples.
  static void MakeHeader(uint32_t dataBytes, uint8_t* header);

 private:
  TSavedFile* file_ = nullptr;
  uint32_t dataBytes_ = 0;
};
