// Showing a 24-megapixel photo in the file viewer against Qt's JPEG reader
// decoding the same photo alone at the size the viewer shows it: the viewer
// should add little to the decoding.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>

#include "bench/support/qtbenchmain.h"
#include "core/stream.h"
#include "ui/pictureview.h"
#include "ui/viewerdialog.h"

namespace {

// The viewer's picture box when the dialog is not shown yet.
const QSize kBox(680, 499);

// A 6000 x 4000 photo-like JPEG: smooth gradients with noise, quality 90.
const QByteArray& Photo() {
  static const QByteArray data = [] {
    QImage image(6000, 4000, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const int noise = static_cast<int>(random.bounded(24));
        line[x] = qRgb((x / 24 + noise) & 255, (y / 16 + noise) & 255, ((x + y) / 40) & 255);
      }
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return out;
  }();
  return data;
}

void BM_QImageReaderAlone(benchmark::State& state) {
  const QByteArray& data = Photo();
  for (auto _ : state) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize target = reader.size().scaled(kBox, Qt::KeepAspectRatio);
    reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull()) state.SkipWithError("no picture");
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_ViewerShowsPhoto(benchmark::State& state) {
  const QByteArray& data = Photo();
  TViewerDialog viewer;
  TMemoryStream stream(std::vector<uint8_t>(data.begin(), data.end()));
  viewer.Image()->resize(kBox);
  for (auto _ : state) {
    if (!viewer.LoadPicture(stream, u"photo.jpg")) state.SkipWithError("no picture");
    // The picture as it is painted in the box.
    QImage shown = viewer.Image()->grab().toImage();
    benchmark::DoNotOptimize(shown.constBits());
  }
}

BENCHMARK(BM_QImageReaderAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ViewerShowsPhoto)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) { return qtbench::Run(argc, argv); }
