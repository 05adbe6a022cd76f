#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/data/world.h"
#include "tests/kit/bytes.h"

// W.DAT entries for fixtures, written with the engine's record writers.
namespace kit {

// Run-length codes map words: repeats for three or more equal words, literals between.
Bytes encode_map_words(std::span<const std::uint16_t> words);

engine::world::AreaHeader area_header(std::uint8_t rows, std::uint8_t cols, std::string_view name);

// A x B x 240 words, word i of the map being `base` + i / 7 (runs of seven equal words).
std::vector<std::uint16_t> map_words(const engine::world::AreaHeader& header,
                                     std::uint16_t base = 0);

// The header followed by the encoded words, or by `runs` exactly as given.
Bytes area_bytes(const engine::world::AreaHeader& header, std::span<const std::uint16_t> words);
Bytes area_runs(const engine::world::AreaHeader& header, ByteView runs);

struct OutdoorPlan {
    engine::world::LevelRecord level;
    std::array<std::uint16_t, 5> words{};
    std::vector<Bytes> areas;  // from area_bytes or area_runs
    std::vector<engine::world::ObjectRecord> objects;
    std::vector<engine::world::ExtraRecord> extras;
    std::optional<std::uint16_t> object_list_offset;  // default: right after the areas
    Bytes tail;                                       // bytes after the extra records
};

Bytes outdoor_entry(const OutdoorPlan& plan);

// A 1 x 1 INSIDE area of 240 words.
Bytes inside_entry(std::uint16_t base = 0);

// A level record with a recognisable value in every field.
engine::world::LevelRecord sample_level();
engine::world::ObjectRecord sample_object(std::uint8_t n);

}  // namespace kit
