#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/result.h"
#include "ks1/save/state.h"

// Save-file fixtures: whole states, and files put together section by section so that a test
// can break one part and leave the rest whole.
namespace kit {

// A ground save with patterned bytes everywhere: a data segment that points at a party block
// in segment 0x9000, one more extra segment, every clock and ground value non-zero and a loop
// state; no squad or play part.
ks1::SaveState machine_save();

// machine_save() with every optional part present: the full squad record and play part.
ks1::SaveState full_save();

// A save file built part by part. `end()` appends the end record with the checksum of what was
// written, `end(checksum)` one with the given value.
class SaveFileBuilder {
public:
    explicit SaveFileBuilder(std::string_view label = "", std::uint16_t version = 1);

    SaveFileBuilder& section(std::string_view tag, engine::ByteView payload);
    SaveFileBuilder& section(std::string_view tag, std::uint8_t byte);
    // Every section that a decoder requires, valid, with the party block at 9000:0000.
    SaveFileBuilder& required();
    // `required()` without the one named section ("CLK ", "GRND", ...).
    SaveFileBuilder& required_except(std::string_view tag);
    SaveFileBuilder& raw(engine::ByteView bytes);

    engine::Bytes end() const;
    engine::Bytes end(std::uint64_t checksum) const;
    // The bytes so far, without an end record.
    const engine::Bytes& bytes() const { return out_; }

private:
    engine::Bytes out_;
};

}  // namespace kit
