#pragma once

// The record types of the lockstep sidecars (seeds, pokes, clock transport) and their readers.
// Each record reads from an object (keys in any order, unknown keys skipped) or from an array
// of its field values in field order. Faults carry no place in the text:
//   missing field `cgReads`        invalid length 2, expected struct SEvent with 6 elements
//   invalid type: map, expected a sequence        invalid value: integer `256`, expected u8
// Sidecar texts are read with repeated keys kept at their first place with their last value.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/json/read.h"
#include "engine/core/result.h"

namespace app::lockstep {

using engine::json::Value;

struct Seed {
    std::uint64_t step = 0;
    std::string prog;
    std::uint16_t seed = 0;
    bool operator==(const Seed&) const = default;
};

struct PokeByte {
    std::string target;
    std::uint8_t value = 0;
    bool operator==(const PokeByte&) const = default;
};

struct Poke {
    std::uint64_t step = 0;
    std::string hex;
    std::vector<PokeByte> bytes;
    bool operator==(const Poke&) const = default;
};

struct SeedTime {
    std::string prog;
    std::uint32_t tick = 0;
    std::uint64_t step = 0;
    bool operator==(const SeedTime&) const = default;
};

struct Mark {
    std::string name;
    std::uint32_t tick = 0;
    bool operator==(const Mark&) const = default;
};

struct ReadTime {
    std::uint32_t tick = 0;
    bool operator==(const ReadTime&) const = default;
};

struct Stop {
    std::uint64_t step = 0;
    std::string reason;
    bool operator==(const Stop&) const = default;
};

struct SEvent {
    std::string k;
    std::uint64_t step = 0;
    std::array<std::uint32_t, 6> at{};
    std::optional<std::uint32_t> minimap_returns;
    std::optional<std::string> phase;
    std::optional<std::uint32_t> tick;
    bool operator==(const SEvent&) const = default;
};

struct STransport {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reads;  // [value, count] runs
    std::vector<SEvent> events;
    bool operator==(const STransport&) const = default;
};

struct Transport {
    std::vector<SeedTime> seeds;
    std::vector<Mark> checkpoints;
    std::vector<ReadTime> cg_reads;
    std::optional<Stop> stop;
    std::optional<STransport> s;
    bool operator==(const Transport&) const = default;
};

engine::Result<Transport> transport_from_value(const Value& value);
engine::Result<STransport> stransport_from_value(const Value& value);
engine::Result<Stop> stop_from_value(const Value& value);
engine::Result<Seed> seed_from_value(const Value& value);
engine::Result<SEvent> sevent_from_value(const Value& value);
engine::Result<Mark> mark_from_value(const Value& value);
engine::Result<Poke> poke_from_value(const Value& value);
engine::Result<PokeByte> poke_byte_from_value(const Value& value);
engine::Result<ReadTime> read_time_from_value(const Value& value);
engine::Result<SeedTime> seed_time_from_value(const Value& value);

// The list under `seeds` / `pokes` of a parsed sidecar; a missing key reads as null (refused).
engine::Result<std::vector<Seed>> seeds_from_value(const Value& sidecar);
engine::Result<std::vector<Poke>> pokes_from_value(const Value& sidecar);

// The reader settings of the sidecar texts.
engine::json::Limits sidecar_limits();

}  // namespace app::lockstep
