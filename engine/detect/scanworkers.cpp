#include "engine/detect/scanworkers.h"

#include <algorithm>
#include <exception>

#include "core/debugbox.h"
#include "core/strformat.h"
#include "engine/devices/device.h"

TScanWorkers::TScanWorkers(TDevice& device, int64_t first, int64_t end, uint32_t block, uint32_t lookAhead, int workers,
                           size_t marks, TJob job, TBadSectorList avoid)
    : device_(device),
      first_(first),
      end_(std::max(first, end)),
      block_(std::max<uint32_t>(block, 1)),
      lookAhead_(lookAhead),
      blocks_((end_ - first_ + block_ - 1) / block_),
      job_(std::move(job)),
      avoid_(std::move(avoid)) {
  workers = std::max(workers, 1);
  // Two blocks per worker keep every worker busy while the owning thread
  // analyses; no more than the range needs.
  const auto count = static_cast<size_t>(std::min<int64_t>(int64_t{workers} * 2, std::max<int64_t>(blocks_, 1)));
  const size_t bytes = (size_t{block_} + lookAhead_) * device_.BytesPerSector;
  for (size_t i = 0; i < count; ++i) {
    auto slot = std::make_unique<TSlot>();
    if (slot->Buffer.Allocate(bytes) != 0) {
      DebugOutput("TScanWorkers: no memory for the read buffers", 1);
      slots_.clear();
      return;
    }
    slot->Block.Data = slot->Buffer.Data();
    slot->Block.Marks.resize(marks);
    slots_.push_back(std::move(slot));
  }
  workers = static_cast<int>(std::min<size_t>(static_cast<size_t>(workers), count));
  try {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  } catch (const std::exception& e) {
    // Fewer threads than asked still read every block; none at all leaves
    // the scan to the owning thread.
    DebugOutput(StrFormat("TScanWorkers: %zu of %d threads started: %s", threads_.size(), workers, e.what()), 1);
  }
}

TScanWorkers::~TScanWorkers() { Stop(); }

void TScanWorkers::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  freed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void TScanWorkers::Work() {
  // A copy of its own, off the owner's cache lines.
  const TJob job = job_;
  const auto slots = static_cast<int64_t>(slots_.size());
  for (;;) {
    int64_t number = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Block n goes into the slot of block n - slots, once that is back.
      ++idleWorkers_;
      freed_.wait(lock, [&] { return stop_ || next_ >= blocks_ || next_ < released_ + slots; });
      --idleWorkers_;
      if (stop_ || next_ >= blocks_) return;
      number = next_++;
    }
    TSlot& slot = *slots_[static_cast<size_t>(number % slots)];
    TScanBlock& block = slot.Block;
    block.First = first_ + number * block_;
    block.Sectors = static_cast<uint32_t>(std::min<int64_t>(block_, end_ - block.First));
    block.Held = static_cast<uint32_t>(std::min<int64_t>(int64_t{block_} + lookAhead_, end_ - block.First));
    const int64_t last = block.First + block.Held - 1;
    const TBadSectorLookup known = FindBadSectorRange(avoid_, block.First, last);
    block.Error.clear();
    try {
      block.Read = !known.skip && block.First + known.count > last && ReadAndRun(block, job);
    } catch (const std::exception& e) {
      block.Error = e.what();
      block.Read = false;
    }
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot.Ready = number;
      wake = ownerWaits_;
    }
    if (wake) ready_.notify_one();
  }
}

bool TScanWorkers::ReadAndRun(TScanBlock& block, const TJob& job) {
  // A piece fits the processor's second-level cache with room for the
  // piece before, which the job reads meanwhile.
  constexpr uint32_t kPieceBytes = 128 * 1024;
  const uint32_t bps = device_.BytesPerSector;
  const uint32_t piece = std::max<uint32_t>(kPieceBytes / bps, 1);
  uint32_t read = 0, done = 0;
  while (read < block.Held) {
    const uint32_t n = std::min(piece, block.Held - read);
    if (!device_.ReadRaw(n, block.Data + static_cast<size_t>(read) * bps, block.First + read)) return false;
    read += n;
    // The sectors whose look-ahead is in.
    const uint32_t ready =
        read == block.Held ? block.Sectors : std::min(block.Sectors, read > lookAhead_ ? read - lookAhead_ : 0);
    if (job && ready > done) job(block, done, ready);
    done = std::max(done, ready);
  }
  return true;
}

TScanBlock* TScanWorkers::Next() {
  // Only this thread changes released_: it reads it without the lock.
  const int64_t number = released_;
  if (number >= blocks_ || slots_.empty()) return nullptr;
  TSlot& slot = *slots_[static_cast<size_t>(number % static_cast<int64_t>(slots_.size()))];
  std::unique_lock<std::mutex> lock(mutex_);
  ownerWaits_ = true;
  ready_.wait(lock, [&] { return slot.Ready == number; });
  ownerWaits_ = false;
  return &slot.Block;
}

void TScanWorkers::Release() {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++released_;
    wake = idleWorkers_ > 0;
  }
  // One slot came free: one worker can use it.
  if (wake) freed_.notify_one();
}
