#include "engine/cdfs/wavwriter.h"

bool TWavWriter::CreateWaveFile(TSavedFile&) { return false; }

uint32_t TWavWriter::Write(const void*, uint32_t) { return 0; }

bool TWavWriter::FinalizeFileWrite() { return false; }

void TWavWriter::MakeHeader(uint32_t, uint8_t*) {}
