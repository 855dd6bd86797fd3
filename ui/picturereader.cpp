/*
 * Decodes a picture from a stream and shrinks it to fit a given size. ReadPicture chooses by file
 * name: camera RAW names go to LibRaw first, and everything else, including RAW files LibRaw
 * rejects, goes to Qt's readers. Both paths rewind the stream themselves and share FittedSize for
 * the target size.
 */
#include "ui/picturereader.h"

#include <libraw/libraw.h>

#include <QImageReader>
#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "core/stream.h"
#include "ui/streamdevice.h"

namespace {

std::string LowerExtension(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  const size_t dot = fileName.rfind('.');
  // A dot before the last slash belongs to a folder: "a.b/file" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = fileName.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Shrinks but never enlarges: 4000x3000 into 800x800 gives 800x600. An invalid or empty fitInto
// means no limit. A very flat picture such as 10000x1 would scale to height 0, so each side is
// kept at 1 or more.
QSize FittedSize(QSize natural, QSize fitInto) {
  if (!fitInto.isValid() || fitInto.isEmpty() || !natural.isValid()) return natural;
  if (natural.width() <= fitInto.width() && natural.height() <= fitInto.height()) return natural;
  return natural.scaled(fitInto, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// LibRaw decodes from memory; the file is read whole, up to the limit.
QImage ReadCameraRaw(TStream& stream, QSize fitInto, QString* error) {
  const int64_t size = stream.Size();
  if (size <= 0 || size > kMaxCameraRawBytes) {
    *error = QStringLiteral("camera RAW file empty or too large");
    return {};
  }
  std::vector<uint8_t> data(static_cast<size_t>(size));
  stream.SetPosition(0);
  int64_t got = 0;
  while (got < size) {
    const int64_t n = stream.Read(data.data() + got, size - got);
    if (n <= 0) break;
    got += n;
  }
  // A short read is not an error here; the decoder gets the bytes that arrived.
  data.resize(static_cast<size_t>(got));
  auto raw = std::make_unique<LibRaw>();
  // LibRaw reads from this buffer without copying it, so data must outlive raw; being declared
  // earlier, it is destroyed later.
  int rc = raw->open_buffer(data.data(), data.size());
  if (rc == LIBRAW_SUCCESS) {
    const QSize natural(raw->imgdata.sizes.width, raw->imgdata.sizes.height);
    // Half size is four times less work and still larger than a fitted view.
    raw->imgdata.params.half_size =
        fitInto.isValid() && natural.width() >= 2 * fitInto.width() && natural.height() >= 2 * fitInto.height();
    raw->imgdata.params.use_camera_wb = 1;
    rc = raw->unpack();
  }
  if (rc == LIBRAW_SUCCESS) rc = raw->dcraw_process();
  libraw_processed_image_t* processed = nullptr;
  if (rc == LIBRAW_SUCCESS) processed = raw->dcraw_make_mem_image(&rc);
  // The QImage below assumes three 8-bit channels, so any other layout is refused.
  if (!processed || rc != LIBRAW_SUCCESS || processed->type != LIBRAW_IMAGE_BITMAP || processed->colors != 3 ||
      processed->bits != 8) {
    if (processed) LibRaw::dcraw_clear_mem(processed);
    *error = QString::fromUtf8(libraw_strerror(rc == LIBRAW_SUCCESS ? LIBRAW_UNSPECIFIED_ERROR : rc));
    return {};
  }
  QImage image(processed->data, processed->width, processed->height, processed->width * 3, QImage::Format_RGB888);
  // The QImage only wraps LibRaw's memory, which the next line frees, so the pixels are copied
  // first. The row length is given explicitly because these rows are not padded to four bytes.
  image = image.copy();
  LibRaw::dcraw_clear_mem(processed);
  const QSize target = FittedSize(image.size(), fitInto);
  if (target != image.size()) image = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

QImage ReadWithQt(TStream& stream, QSize fitInto, QString* error) {
  stream.SetPosition(0);
  TStreamDevice device(stream);
  QImageReader reader(&device);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  const QSize natural = reader.size();
  const QSize target = FittedSize(natural, fitInto);
  if (natural.isValid() && target != natural && reader.supportsOption(QImageIOHandler::ScaledSize))
    reader.setScaledSize(target);
  QImage image = reader.read();
  if (image.isNull()) {
    *error = reader.errorString();
    return {};
  }
  // A second fit is needed because the first used the size before rotation. A 4000x3000 photo
  // turned by 90 degrees and fitted into 800x600 is read as 800x600, comes out as 600x800, and is
  // reduced here to 450x600. It also covers formats that can't scale while reading.
  if (fitInto.isValid()) {
    const QSize fitted = FittedSize(image.size(), fitInto);
    if (fitted != image.size()) image = image.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

}  // namespace

bool IsCameraRawName(const std::string& fileName) {
  static const char* const kRaw[] = {"crw", "cr2", "cr3", "nef", "nrw", "raw", "pef", "raf", "x3f", "bay", "orf",
                                     "srf", "mrw", "dcr", "sr2", "dng", "arw", "rw2", "kdc", "erf", "3fr", "mos"};
  const std::string ext = LowerExtension(fileName);
  return std::any_of(std::begin(kRaw), std::end(kRaw), [&](const char* r) { return ext == r; });
}

// Judges by the name alone; the content may still fail to decode in ReadPicture.
bool HasPictureReader(const std::string& fileName) {
  const std::string ext = LowerExtension(fileName);
  if (ext.empty()) return false;
  if (IsCameraRawName(fileName)) return true;
  // Qt names JPEG files "jpg" and "jpeg", TIFF files "tif" and "tiff"; the
  // extensions below are those same formats under other names.
  static const char* const kAliases[] = {"jpe", "jfif", "dib", "ico", "cur", "icns", "tga"};
  const QByteArray e = QByteArray::fromStdString(ext);
  if (QImageReader::supportedImageFormats().contains(e)) return true;
  return std::any_of(std::begin(kAliases), std::end(kAliases), [&](const char* a) { return ext == a; }) &&
         !QImageReader::supportedImageFormats().isEmpty();
}

QImage ReadPicture(TStream& stream, const std::string& fileName, QSize fitInto, QString* error) {
  QString ignored;
  if (!error) error = &ignored;
  // The limit applies to every QImageReader in the process, not just to this call.
  if (QImageReader::allocationLimit() != kPictureAllocationLimitMB)
    QImageReader::setAllocationLimit(kPictureAllocationLimitMB);
  if (IsCameraRawName(fileName)) {
    QImage image = ReadCameraRaw(stream, fitInto, error);
    // On failure Qt gets its turn. The RAW reader's message may remain in error even if Qt
    // succeeds, so callers should test the image.
    if (!image.isNull()) return image;
  }
  return ReadWithQt(stream, fitInto, error);
}
