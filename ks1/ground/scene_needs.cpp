#include "ks1/ground/scene_needs.h"

#include "ks1/ground/state/state.h"

namespace ks1::orders {

HoverInfo hover_info(const GroundGame& /*game*/, const std::optional<Target>& /*target*/) {
    return {};
}

std::optional<round::Cell> walk_destination(const GroundGame& /*game*/, std::uint8_t /*member*/) {
    return std::nullopt;
}

}  // namespace ks1::orders

namespace ks1::tactics {

std::string target_marker(const GroundGame& /*game*/, std::uint8_t /*member*/) {
    return "hand";
}

}  // namespace ks1::tactics
