// The memory the program has allocated through its memory manager (the C
// library's malloc, which operator new uses as well).
#pragma once

#include <cstdint>

// Bytes in use: the blocks handed out from the heap arenas (mallinfo2
// uordblks) plus the large blocks mapped on their own (hblkhd).
uint64_t AllocatedHeapBytes();
