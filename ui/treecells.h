// The cells of tree nodes, each node's cells packed into one block of a
// shared store: a header with the number of cells, their end offsets, then
// the texts back to back, one byte per character when every character of the
// node fits in Latin-1. Blocks are carved from large chunks, so a node costs
// no allocation of its own, and a whole tree's cells are freed at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/treechunks.h"

class TCellStore {
 public:
  // The most cells one block holds; further columns are dropped.
  static constexpr size_t kMaxCells = 255;

  TCellStore() = default;
  TCellStore(const TCellStore&) = delete;
  TCellStore& operator=(const TCellStore&) = delete;
  TCellStore(TCellStore&&) noexcept = default;
  TCellStore& operator=(TCellStore&&) noexcept = default;

  // A new block holding cells[0..count) (trailing empty cells are left out);
  // nullptr when every cell is empty.
  const uint32_t* Pack(const std::vector<std::u16string>& cells, size_t count);
  // A copy of a block of another store (or of this one); nullptr for nullptr.
  const uint32_t* Copy(const uint32_t* block);
  // The block is no longer used; its bytes count as waste until the store is
  // compacted or reset.
  void Release(const uint32_t* block);
  // Frees every block.
  void Reset();

  // Bytes of blocks in use, of released blocks, and reserved in chunks.
  size_t LiveBytes() const { return live_; }
  size_t WastedBytes() const { return wasted_; }
  size_t ReservedBytes() const;
  // Whether enough blocks were released that copying the live ones into a
  // fresh store pays off.
  bool WantsCompaction() const { return wasted_ > (1u << 22) && wasted_ > live_; }

  // Reading a block (nullptr reads as no cells).
  static size_t Count(const uint32_t* block);
  // The text of cell column; empty when the block has no such cell.
  static std::u16string Get(const uint32_t* block, int column);
  // The block's cells into cells[0..n), reusing the strings' storage;
  // returns n.
  static size_t Unpack(const uint32_t* block, std::vector<std::u16string>& cells);
  // The bytes a block takes.
  static size_t Bytes(const uint32_t* block);

 private:
  uint32_t* Allocate(size_t bytes);

  std::vector<TTreeChunk> chunks_;
  size_t used_ = 0;  // words used in the last chunk
  size_t live_ = 0;
  size_t wasted_ = 0;
};
