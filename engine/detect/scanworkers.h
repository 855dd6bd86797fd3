// The worker threads of a scan over a device whose reads may run at the
// same time (TDevice::ReadsConcurrently): they read the blocks of a range,
// each with its look-ahead, into a ring of buffers a few blocks ahead of the
// analysis, run a job over every block they read (the analysers' marks),
// and hand the blocks out in their order.
//
// Workers only call the device's ReadRaw; a block whose read failed, or
// that touches a range of sectors known to be bad, comes out with Read
// false, for the owning thread to read with the device's error handling.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/detect/scanloop.h"
#include "engine/devices/badsectors.h"
#include "platform/pagebuffer.h"

class TDevice;

struct TScanBlock {
  // The block's first sector.
  int64_t First = 0;
  // The sectors analysed with this block.
  uint32_t Sectors = 0;
  // The sectors a read fills: the block and its look-ahead, up to the end
  // of the range.
  uint32_t Held = 0;
  // Held sectors of bytes once Read; room for a full block and look-ahead.
  uint8_t* Data = nullptr;
  // Whether the worker read the Held sectors; without, Data and what the
  // job filled in are not to be used.
  bool Read = false;
  // The job's room: one entry per sector of a full block and per analyser.
  std::vector<TScanMarks> Marks;
  // What a worker that failed on the block caught, for the owning thread
  // to log (the log is not the workers').
  std::string Error;
};

class TScanWorkers {
 public:
  // Runs on a worker thread for the sectors [from, to) of a block once
  // they and their look-ahead are read, in ascending pieces while the rest
  // of the block is read (so the bytes are still in the processor's
  // cache). A block whose read fails is left to the owning thread.
  using TJob = std::function<void(TScanBlock&, uint32_t from, uint32_t to)>;

  // Reads [first, end) of device in blocks of block sectors, each with up to
  // lookAhead more, on workers threads (at least one). marks: the entries of
  // each block's Marks. avoid: the ranges no worker reads.
  TScanWorkers(TDevice& device, int64_t first, int64_t end, uint32_t block, uint32_t lookAhead, int workers,
               size_t marks, TJob job, TBadSectorList avoid = {});
  // Stops the workers (a block being read is finished) and waits for them.
  ~TScanWorkers();
  TScanWorkers(const TScanWorkers&) = delete;
  TScanWorkers& operator=(const TScanWorkers&) = delete;

  // False when the buffers could not be had; no worker runs then.
  bool Started() const { return !threads_.empty(); }
  // The next block in order, once its worker is done with it; nullptr after
  // the last. The block stays the caller's until Release.
  TScanBlock* Next();
  // Hands the block of the last Next back to the workers.
  void Release();

 private:
  struct TSlot {
    TScanBlock Block;
    PageBuffer Buffer;
    // The block number whose block the slot holds ready, or -1.
    int64_t Ready = -1;
  };

  void Work();
  void Stop();
  // Reads the block in pieces, running the job behind them.
  bool ReadAndRun(TScanBlock& block, const TJob& job);

  TDevice& device_;
  int64_t first_;
  int64_t end_;
  uint32_t block_;
  uint32_t lookAhead_;
  int64_t blocks_;
  TJob job_;
  TBadSectorList avoid_;
  std::vector<std::unique_ptr<TSlot>> slots_;
  std::vector<std::thread> threads_;
  // On a cache line apart from what the workers only read.
  alignas(64) std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable freed_;
  // Guarded by mutex_: the next block a worker takes, the blocks handed
  // back (and so the block Next hands out next), whether the workers are
  // to stop, and who waits.
  int64_t next_ = 0;
  int64_t released_ = 0;
  bool stop_ = false;
  // Who waits: workers for a free slot, the owner for its block.
  int idleWorkers_ = 0;
  bool ownerWaits_ = false;
};
