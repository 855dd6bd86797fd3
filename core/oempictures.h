// The branding pictures as the settings object hands them out, without a
// GUI of its own: the GUI supplies the picture type, the reader of picture
// files (registered in OEMBitmapReader) and wrappers of its controls.
#pragma once

#include <memory>
#include <string>

// A picture read from the resources folder.
class TOEMBitmap {
 public:
  virtual ~TOEMBitmap() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
};

// A GUI control that may show a branding picture.
class TOEMControl {
 public:
  virtual ~TOEMControl() = default;
  // The control's class name, for messages.
  virtual std::string ClassName() const = 0;
  // Whether the control's class takes a picture at all.
  virtual bool TakesPicture() const = 0;
  // Puts a copy of the picture into the control: a picture control shows it
  // at its own size, a button takes it as its glyph, an image list appends
  // it with magenta as the transparent colour. Raises std::exception on
  // failure.
  virtual void SetPicture(const TOEMBitmap& bitmap) = 0;
};

class IOEMBitmapReader {
 public:
  virtual ~IOEMBitmapReader() = default;
  // Reads the picture file at path. Returns nullptr when the file cannot be
  // opened; raises std::exception with the reason when it opens but does not
  // hold a readable picture.
  virtual std::unique_ptr<TOEMBitmap> ReadBitmap(const std::string& path) = 0;
};

// The GUI's reader; nullptr until the GUI registers one (no picture loads
// without it).
extern IOEMBitmapReader* OEMBitmapReader;
