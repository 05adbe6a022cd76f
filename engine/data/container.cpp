/*
 * Splits a container into views of its entries, checking the whole offset table first so that the
 * slicing loop needs no tests.
 */
#include "engine/data/container.h"

#include <cstdint>

namespace engine::container {

bin::Decoded<std::vector<ByteView>> entries(ByteView file) {
    bin::ByteReader r(file);
    auto count = bin::read_u32(r);
    if (!count) return bin::fail(count.error());
    auto offsets = bin::read_dwords(r, *count);
    if (!offsets) return bin::fail(offsets.error());

    std::vector<ByteView> out;
    // front() and back() below need at least one offset.
    if (offsets->empty()) return out;
    // The first entry must start right behind the table: three entries give 4 * 3 + 4 = 16.
    const std::uint64_t first = 4 * std::uint64_t{*count} + 4;
    if (offsets->front() != first)
        return bin::fail(bin::Value{"container first offset",
                                    static_cast<std::int64_t>(offsets->front()),
                                    static_cast<std::int64_t>(first)});
    for (std::size_t i = 1; i < offsets->size(); ++i)
        if ((*offsets)[i] < (*offsets)[i - 1])
            return bin::fail(bin::Bad{"container offsets not sorted"});
    // With the offsets in ascending order, testing the last one bounds them all. Equal neighbours
    // are allowed and give an empty entry.
    if (offsets->back() > file.size())
        return bin::fail(bin::Short{offsets->back(), 0, file.size()});

    out.reserve(offsets->size());
    for (std::size_t i = 0; i < offsets->size(); ++i) {
        const std::size_t end = i + 1 < offsets->size() ? (*offsets)[i + 1] : file.size();
        out.push_back(file.subspan((*offsets)[i], end - (*offsets)[i]));
    }
    return out;
}

}  // namespace engine::container
