// Reading a found file as a picture: Qt's image readers (the format found
// from the content) and LibRaw for camera RAW files.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <string>

class TStream;

// The most memory, in MiB, one picture may take when it is decoded; larger
// pictures are refused rather than decoded.
constexpr int kPictureAllocationLimitMB = 1024;
// The largest camera RAW file that is read into memory for decoding.
constexpr int64_t kMaxCameraRawBytes = 512LL * 1024 * 1024;

// Whether the extension of the file name (UTF-8) is one a camera writes its
// RAW pictures with.
bool IsCameraRawName(const std::string& fileName);
// Whether a picture reader is known for the file name's extension.
bool HasPictureReader(const std::string& fileName);

// Decodes the picture in stream (from its start). With a valid fitInto, a
// picture larger than it is decoded at the largest size that fits within it
// with its proportions kept, which readers that can scale while decoding
// (JPEG) do much faster; readers that cannot are scaled afterwards. Camera
// RAW names go to LibRaw first. A null image when nothing could read it,
// with the reason in *error.
QImage ReadPicture(TStream& stream, const std::string& fileName, QSize fitInto, QString* error);
