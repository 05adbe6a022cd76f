#include "ks1/ground/combat/orders_seams.h"

namespace ks1::fire {

PlanResult check_throw(const GroundGame& /*game*/, std::uint8_t /*m*/, round::Cell /*cell*/) {
    return std::unexpected<std::string>("not yet");
}

PlanResult check_launch(const GroundGame& /*game*/, std::uint8_t /*m*/, round::Cell /*cell*/) {
    return std::unexpected<std::string>("not yet");
}

PlanResult check_melee(const GroundGame& /*game*/, std::uint8_t /*m*/, std::uint8_t /*n*/) {
    return std::unexpected<std::string>("not yet");
}

}  // namespace ks1::fire

namespace ks1::orders {

std::vector<std::string> plan_modifiers(const FirePlan& /*plan*/) {
    return {};
}

}  // namespace ks1::orders

namespace ks1::round {

void after_action(GroundGame& /*game*/, bool /*attacked*/) {}

}  // namespace ks1::round
