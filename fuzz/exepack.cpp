// Packed executables: the unpacker and the data segment cut out of T.DAT.
#include "engine/data/exepack.h"
#include "fuzz/fuzz.h"
#include "ks1/machine/memory_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const engine::ByteView file = fuzz::bytes(data, size);
    if (auto unpacked = engine::exepack::unpack(file))
        fuzz::require(unpacked->lowest_write <= unpacked->exe.size());
    (void)ks1::state::data_segment_from_exe(file);
    return 0;
}
