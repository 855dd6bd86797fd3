/*
 * Before each read, seeks the stream to the device's own position; stream exceptions become size 0
 * or a failed read.
 */
#include "ui/streamdevice.h"

#include <exception>

#include "core/stream.h"

TStreamDevice::TStreamDevice(TStream& stream, QObject* parent) : QIODevice(parent), stream_(stream) {
  try {
    size_ = stream_.Size();
  } catch (const std::exception&) {
    size_ = 0;
  }
  // Unbuffered, so Qt keeps no read-ahead copy.
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 TStreamDevice::readData(char* data, qint64 maxSize) {
  try {
    stream_.Seek(pos(), SeekOrigin::Begin);
    const int64_t got = stream_.Read(data, maxSize);
    return got < 0 ? -1 : got;
  } catch (const std::exception&) {
    return -1;
  }
}
