#include "engine/model/savecontext.h"

TSaveContext SaveContext;

TSaveBuffer::TSaveBuffer() : buffer_(new uint8_t[kSaveBufferSize]) {
  SaveContext.Buffer = buffer_.get();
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
