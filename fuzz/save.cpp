// Save files and resume anchors, and the summary the save list shows of a readable one.
#include "fuzz/fuzz.h"
#include "ks1/ground/anchors.h"
#include "ks1/save/file.h"
#include "ks1/save/list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const engine::ByteView file = fuzz::bytes(data, size);
    if (auto state = ks1::save::decode(file)) {
        (void)ks1::save::summarize(*state);
        (void)ks1::save::check_party_block(*state);
        // A state read back encodes to bytes that read back as the same state.
        auto again = ks1::save::decode(ks1::save::encode(*state));
        fuzz::require(again && *again == *state);
    }
    // Read as the bytes before an end record: a state read so encodes to the same body.
    if (auto state = ks1::save::decode_body(file)) {
        auto again = ks1::save::decode_body(ks1::save::encode_body(*state));
        fuzz::require(again && *again == *state);
    }
    (void)ks1::anchors::decode_anchor(file, 7, 3);
    (void)ks1::save::decode_loop_section(file);
    return 0;
}
