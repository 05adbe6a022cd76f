// The palette text MAP.PAL and the registers taken from it.
#include "engine/data/pal.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto values = engine::pal::parse(fuzz::bytes(data, size));
    if (values) {
        fuzz::require(!values->empty());
        (void)engine::pal::ega_registers(*values);
    }
    return 0;
}
