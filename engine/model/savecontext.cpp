/*
 * Sets parts of the global save state through scoped objects, so that an early return or an
 * exception leaves no stale buffer or folder behind.
 */
#include "engine/model/savecontext.h"

#include <algorithm>
#include <new>

TSaveContext SaveContext;

TSaveBuffer::TSaveBuffer() {
  if (buffer_.Allocate(kSaveBufferSize) != 0) throw std::bad_alloc();
  SaveContext.Buffer = buffer_.Data();
  SaveContext.BufferSize = kSaveBufferSize;
}

TSaveBuffer::~TSaveBuffer() {
  // The body runs before buffer_ is destroyed, so the context lets go of the memory before it is
  // freed.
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

TCopyBuffer::TCopyBuffer(uint32_t minSize, uint32_t ownSize)
    : data_(SaveContext.Buffer), size_(SaveContext.BufferSize) {
  // A zero minSize or ownSize counts as 1, so data() has at least one byte behind it.
  if (!data_ || size_ < std::max<uint32_t>(minSize, 1)) {
    own_.resize(std::max<uint32_t>(ownSize, 1));
    data_ = own_.data();
    size_ = static_cast<uint32_t>(own_.size());
  }
}
