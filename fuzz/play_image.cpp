// The typed save sections: the play image (PLAY) and the party-combat record (SQD ).
#include "fuzz/fuzz.h"
#include "ks1/save/image/image_play.h"
#include "ks1/save/image/image_squad.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const engine::ByteView payload = fuzz::bytes(data, size);
    if (auto play = ks1::image::decode_play(payload)) {
        auto again = ks1::image::decode_play(ks1::image::encode_play(*play));
        fuzz::require(again && *again == *play);
    }
    if (auto squad = ks1::image::decode_sqd(payload)) {
        auto again = ks1::image::decode_sqd(ks1::image::encode_sqd(*squad));
        fuzz::require(again && *again == *squad);
    }
    return 0;
}
