#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ks1/ground/state/state.h"
#include "ks1/machine/memory_access.h"

// The step boundary of a recorded ground run: everything the step produced and the evidence a
// comparison needs of the 1990 program's state, handed to the host as one step record.
namespace ks1::state {

using DumpFile = std::pair<std::string, Bytes>;

// The six named values of a step, read from the data segment.
std::vector<std::pair<std::string, std::int64_t>> step_values(const GroundGame& game);

// The step boundary: hands the host the step's draws, text records, screen, named values and
// files, and empties the step buffers.
void dump_party(GroundGame& game);
// The evidence files: the maps, the message text, the four drawing lists, the dictionary with
// its index and the 19 sound buffers, in that order.
std::vector<DumpFile> dump_buffers(const GroundGame& game);
// Sound buffer n; empty for n above 18 or a null pointer.
Bytes vmf_evidence(const GroundGame& game, std::uint16_t n);

}  // namespace ks1::state
