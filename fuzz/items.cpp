// The item table SKYF.ITM and the .STP system object lists.
#include "engine/data/items.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const engine::ByteView file = fuzz::bytes(data, size);
    (void)engine::bin::read_item_file(file);
    (void)engine::bin::read_counted_table(file);
    return 0;
}
