// Offset-table containers.
#include "engine/data/container.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const engine::ByteView file = fuzz::bytes(data, size);
    // Input that gives no entries passes unchecked; otherwise each view must point into the
    // input's own bytes, not past their end.
    if (auto entries = engine::container::entries(file)) {
        for (engine::ByteView e : *entries)
            fuzz::require(e.data() >= file.data() && e.data() + e.size() <= file.data() + size);
    }
    return 0;
}
