// The base of every found file: a TCustomItem with a size, a read-only stream
// over its data and the saving of its data into a folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/model/customitem.h"

class TStream;

class TCustomFile : public TCustomItem {
 public:
  // As TCustomItem, size 0.
  TCustomFile() = default;
  ~TCustomFile() override = default;

  // Copies the item fields and Size from another file; nothing when source is
  // not a file.
  void Assign(const TCustomItem* source) override;
  // The base record followed by the size.
  bool LoadFromStream(TStream& stream) override;
  bool SaveToStream(TStream& stream) override;

  // Sets Size. A lost file (ifLost) takes the size reduced to LostMaxSize
  // when limitLostMaxSize is on, then raised to LostMinSize when
  // limitLostMinSize is on.
  virtual void SetSize(int64_t size);
  // A read-only stream over the file's data (the viewer); nullptr when none
  // can be opened. withoutQuestion opens it without asking the user.
  virtual std::unique_ptr<TStream> CreateStream(bool withoutQuestion) = 0;
  // Writes the file into targetFolder (a UTF-8 path ending in "/"), reading
  // the saving engine's process-wide context. True when the file was written
  // completely.
  virtual bool SaveTo(const std::string& targetFolder) = 0;
  // The inode number under which a mounted volume shows this file, when the
  // file system fixes it (the MFT record number on NTFS); -1 when it is not
  // known. The wipe checks it before it writes.
  virtual int64_t VolumeFileId() const { return -1; }

  TCustomFile* AsFile() override { return this; }
  const TCustomFile* AsFile() const override { return this; }

  // Bytes.
  int64_t Size = 0;
};
