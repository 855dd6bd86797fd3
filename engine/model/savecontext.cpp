#include "engine/model/savecontext.h"

#include <new>

TSaveContext SaveContext;

TSaveBuffer::TSaveBuffer() {
  if (buffer_.Allocate(kSaveBufferSize) != 0) throw std::bad_alloc();
  SaveContext.Buffer = buffer_.Data();
  SaveContext.BufferSize = kSaveBufferSize;
}

TSaveBuffer::~TSaveBuffer() {
  SaveContext.Buffer = nullptr;
  SaveContext.BufferSize = 0;
}

TContextFolder::TContextFolder(const std::string& path, int fd)
    : path_(SaveContext.FolderPath), fd_(SaveContext.FolderFd) {
  SaveContext.FolderPath = path;
  SaveContext.FolderFd = fd;
}

TContextFolder::~TContextFolder() {
  SaveContext.FolderPath = path_;
  SaveContext.FolderFd = fd_;
}
