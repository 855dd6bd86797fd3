// Audio and video files made by real encoders for the raw-scan tests: an MP3
// from lame with an ID3 version 1 tag, and MPEG-1 and MPEG-2 program streams
// from ffmpeg. Each helper returns an empty vector when its tool is missing
// or fails, so a test can skip itself.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace rawscantest {

// A second of a 440 Hz tone as a WAV file of 16-bit mono PCM at 22050 Hz.
inline std::vector<uint8_t> ToneWav() {
  constexpr uint32_t kRate = 22050, kSamples = 22050;
  std::vector<uint8_t> wav;
  auto text = [&wav](const char* four) {
    for (int i = 0; i < 4; ++i) wav.push_back(static_cast<uint8_t>(four[i]));
  };
  auto le = [&wav](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  text("RIFF");
  le(36 + 2 * kSamples, 4);
  text("WAVE");
  text("fmt ");
  le(16, 4);           // format chunk size
  le(1, 2);            // PCM
  le(1, 2);            // mono
  le(kRate, 4);        // samples per second
  le(2 * kRate, 4);    // bytes per second
  le(2, 2);            // block align
  le(16, 2);           // bits per sample
  text("data");
  le(2 * kSamples, 4);
  for (uint32_t i = 0; i < kSamples; ++i)
    le(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(2 * 3.14159265358979 * 440 * i / kRate))), 2);
  return wav;
}

// The tone encoded by lame at 64 kbit/s (MPEG-2 layer III, frames of 208 or
// 209 bytes) with an ID3v1 tag holding title.
inline std::vector<uint8_t> LameMp3(const std::string& title) {
  if (!testsupport::HaveProgram("lame")) return {};
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File("tone.wav"), ToneWav());
  const int rc = testsupport::Run({"lame", "--quiet", "-b", "64", "--id3v1-only", "--tt", title, dir.File("tone.wav"),
                                   dir.File("tone.mp3")});
  return rc == 0 ? testsupport::ReadFileBytes(dir.File("tone.mp3")) : std::vector<uint8_t>();
}

struct MpegStreams {
  std::vector<uint8_t> mpeg1;  // MPEG-1 system stream ("-f mpeg")
  std::vector<uint8_t> mpeg2;  // MPEG-2 program stream ("-f vob")
};

// A second of ffmpeg's 64x48 test picture (the source ends it, so it holds
// for both outputs), muxed both ways in one run of ffmpeg, which writes no
// program end code.
inline MpegStreams FfmpegStreams() {
  if (!testsupport::HaveProgram("ffmpeg")) return {};
  testsupport::TempDir dir;
  const int rc = testsupport::Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-f", "lavfi", "-i",
                                   "testsrc=size=64x48:rate=25:duration=1", "-f", "mpeg", "-c:v", "mpeg1video",
                                   dir.File("a.mpg"), "-f", "vob", "-c:v", "mpeg2video", dir.File("b.vob")});
  if (rc != 0) return {};
  return {testsupport::ReadFileBytes(dir.File("a.mpg")), testsupport::ReadFileBytes(dir.File("b.vob"))};
}

}  // namespace rawscantest
