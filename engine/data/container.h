#pragma once

#include <vector>

#include "engine/core/result.h"
#include "engine/data/bin.h"

// Offset-table containers: a u32 entry count, that many u32 file offsets, then the entries.
namespace engine::container {

// The entries in table order, borrowed from `file`. Entry i runs from offset i to offset i + 1;
// the last one runs to the end of the file.
bin::Decoded<std::vector<ByteView>> entries(ByteView file);

}  // namespace engine::container
