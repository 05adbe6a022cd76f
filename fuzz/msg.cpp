// The dictionary SKYF.DAT and the messages SKYF.MSG.
#include "engine/data/msg.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const engine::ByteView file = fuzz::bytes(data, size);
    (void)engine::bin::read_dictionary(file);
    (void)engine::msg::read_messages(file);
    return 0;
}
