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
