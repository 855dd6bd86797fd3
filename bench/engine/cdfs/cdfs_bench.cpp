// The hot paths of the CD drive: turning a directory's records into items
// (Joliet names, as a folder of many files is opened; a folder read and
// freed again, as a listing walks a volume) and reading a file's data
// through the drive in the chunks saving uses. The comparison with
// isoinfo, fls and cat over whole images is compare_isoinfo.sh.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/cdfs/cdfsdirectory.h"
#include "engine/cdfs/cdfsdrive.h"
#include "engine/cdfs/cdfsfile.h"
#include "engine/cdfs/isorecord.h"
#include "engine/devices/isoimage.h"
#include "tests/support/memorydevice.h"

namespace {

void PutBoth32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<uint8_t>(v >> (8 * i));
    p[7 - i] = static_cast<uint8_t>(v >> (8 * i));
  }
}

// count Joliet file records named "fileNNNNN.txt;1".
std::vector<uint8_t> Records(int count) {
  std::vector<uint8_t> data;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "file%05d.txt;1", i);
    const size_t idLength = std::strlen(name) * 2;
    std::vector<uint8_t> r(33 + idLength + (idLength % 2 ? 0 : 1), 0);
    r[0] = static_cast<uint8_t>(r.size());
    PutBoth32(&r[2], 100 + i);
    PutBoth32(&r[10], 1000 + i);
    const uint8_t date[7] = {121, 3, 4, 5, 6, 7, 0};
    std::memcpy(&r[18], date, 7);
    r[28] = r[31] = 1;
    r[32] = static_cast<uint8_t>(idLength);
    for (size_t k = 0; name[k]; ++k) r[34 + 2 * k] = static_cast<uint8_t>(name[k]);
    // Records do not cross sector boundaries.
    if (data.size() / 2048 != (data.size() + r.size() - 1) / 2048) data.resize((data.size() / 2048 + 1) * 2048, 0);
    data.insert(data.end(), r.begin(), r.end());
  }
  return data;
}

void BM_DirectoryRecords(benchmark::State& state) {
  const std::vector<uint8_t> data = Records(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TCDFSDirectory folder;
    benchmark::DoNotOptimize(folder.AddRecords(data.data(), data.size()));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DirectoryRecords)->Arg(1000)->Arg(10000);

// The names of a Joliet volume's records, as a folder's reading decodes
// them ("file00000.txt;1", the version cut off).
void BM_JolietNames(benchmark::State& state) {
  const std::vector<uint8_t> data = Records(1000);
  std::vector<TIsoDirRecord> records;
  for (size_t offset = 0; offset < data.size();) {
    TIsoDirRecord record;
    if (data[offset] == 0 || !ReadDirectoryRecord(data.data() + offset, data.size() - offset, record)) {
      ++offset;
      continue;
    }
    records.push_back(record);
    offset += record.Length;
  }
  for (auto _ : state)
    for (const TIsoDirRecord& record : records)
      benchmark::DoNotOptimize(IsoIdentifierName(record.Identifier, record.IdLength, true));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(records.size()));
}
BENCHMARK(BM_JolietNames);

// A folder of a Joliet volume read from the drive and freed again, as a
// listing opens folder after folder: the sectors read, the records turned
// into items (their memory from the item pool, reused), the items freed.
void BM_JolietFolderReadAndFree(benchmark::State& state) {
  const std::vector<uint8_t> records = Records(static_cast<int>(state.range(0)));
  constexpr uint32_t kFirstSector = 32;
  const uint32_t sectors = static_cast<uint32_t>((records.size() + 2047) / 2048) + kFirstSector + 1;
  std::vector<uint8_t> image(size_t{sectors} * 2048, 0);
  std::memcpy(image.data() + size_t{kFirstSector} * 2048, records.data(), records.size());
  testsupport::MemoryDevice device(std::move(image), 2048);
  FillSingleTrackToc(device, sectors);
  TCDFSDrive drive;
  drive.Device = &device;
  drive.MountDrive(true, true);
  // A Joliet supplementary descriptor: the names are read as UCS-2.
  auto descriptor = std::make_unique<TVolumeDescriptor>();
  std::memcpy(descriptor->data(), "\2CD001\1", 7);
  std::memcpy(descriptor->data() + 88, "%/E", 3);
  drive.VolumeDescriptors.push_back(std::move(descriptor));
  TCDFSDirectory folder;
  folder.Drive = &drive;
  folder.Kind = 0;
  folder.Descriptor = drive.Descriptor(0);
  folder.StartSector = kFirstSector;
  folder.DataLength = static_cast<uint32_t>(records.size());
  for (auto _ : state) {
    TTemporaryChildren read(folder);
    benchmark::DoNotOptimize(folder.ChildCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JolietFolderReadAndFree)->Arg(1000);

void BM_FileRead(benchmark::State& state) {
  constexpr uint32_t kSectors = 16384;  // 32 MiB
  testsupport::MemoryDevice device(std::vector<uint8_t>(size_t{kSectors} * 2048, 0x5A), 2048);
  FillSingleTrackToc(device, kSectors);
  TCDFSDrive drive;
  drive.Device = &device;
  drive.MountDrive(true, true);
  TCDFSFile file;
  file.Drive = &drive;
  file.StartSector = 1;
  file.Size = int64_t{kSectors - 2} * 2048 + 1000;
  std::vector<uint8_t> buffer(2 << 20);
  for (auto _ : state) {
    uint64_t position = 0, copied = 0;
    while (position < static_cast<uint64_t>(file.Size) &&
           file.ReadChunk(position, buffer.size(), buffer.data(), buffer.size(), copied) && copied > 0)
      position += copied;
    benchmark::DoNotOptimize(position);
  }
  state.SetBytesProcessed(state.iterations() * file.Size);
}
BENCHMARK(BM_FileRead);

}  // namespace

BENCHMARK_MAIN();
