// A read-only Qt device over one of the program's streams, so that Qt's
// readers (pictures) read a found file's data where it lies.
#pragma once

#include <QIODevice>

class TStream;

class TStreamDevice : public QIODevice {
 public:
  // Does not own the stream, which must outlive the device. Opened
  // read-only and unbuffered.
  explicit TStreamDevice(TStream& stream, QObject* parent = nullptr);

  bool isSequential() const override { return false; }
  qint64 size() const override { return size_; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  TStream& stream_;
  qint64 size_ = 0;
};
