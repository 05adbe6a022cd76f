/*
 * Fills each index that `entries` lacks with the default inside map; keys at or beyond `count` are
 * ignored.
 */
#include "tests/kit/world_file.h"

#include <vector>

#include "tests/kit/pictures.h"
#include "tests/kit/world.h"

namespace kit {

Bytes world_file(const std::map<std::size_t, Bytes>& entries, std::size_t count) {
    std::vector<Bytes> all;
    for (std::size_t i = 0; i < count; ++i) {
        const auto it = entries.find(i);
        all.push_back(it != entries.end() ? it->second : inside_entry());
    }
    return build_container(all);
}

}  // namespace kit
