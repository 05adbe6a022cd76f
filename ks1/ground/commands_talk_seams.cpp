#include "ks1/ground/commands_talk_seams.h"

namespace ks1::commands_talk {

std::uint16_t bribe(GroundGame& /*game*/, std::uint16_t /*code*/) {
    return 0xFFFF;
}

void converse(GroundGame& /*game*/) {}

}  // namespace ks1::commands_talk
