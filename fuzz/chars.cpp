// The roster files UCHARS.DAT and DCHARS.DAT: a count byte and 256-byte records; every record
// read writes back as the bytes it came from.
#include "engine/data/chars.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::bin::ByteReader r(fuzz::bytes(data, size));
    auto count = engine::bin::read_u8(r);
    if (!count) return 0;
    for (unsigned i = 0; i < *count; ++i) {
        const std::size_t at = r.position();
        auto record = engine::chars::read_record(r);
        if (!record) return 0;
        engine::Bytes out;
        engine::chars::write_record(*record, out);
        fuzz::require(out.size() == r.position() - at &&
                      std::equal(out.begin(), out.end(), data + at));
    }
    return 0;
}
