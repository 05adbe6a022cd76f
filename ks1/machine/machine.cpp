#include "ks1/machine/machine.h"

namespace ks1::state {

std::optional<Bytes> read_game_file(const Machine& machine, std::string_view name) {
    if (machine.overlay) return machine.overlay->read(name);
    return machine.files->read(name);
}

std::optional<std::uint64_t> game_file_stamp(const Machine& machine, std::string_view name) {
    if (machine.overlay) return machine.overlay->stamp(name);
    return machine.files ? machine.files->stamp(name) : std::nullopt;
}

}  // namespace ks1::state
