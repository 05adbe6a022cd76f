// W.DAT: one entry through every entry reader, and the whole file through both loaders.
#include "engine/data/world.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const engine::ByteView file = fuzz::bytes(data, size);
    (void)engine::world::read_entry(file);
    (void)engine::world::read_outdoor(file);
    (void)engine::world::read_inside(file);
    auto entries = engine::container::load_entries(file);
    auto world = engine::world::load_world(file);
    // What the game loads, the structured loader reads the same.
    if (world) fuzz::require(entries && *entries == *world);
    return 0;
}
