/*
 * Stores a byte image as its differences from a base and rebuilds it in place from that base.
 * make_delta writes a header, then runs of offset, length and new bytes in ascending order, then a
 * hash of everything before it. apply_delta takes the base in image and walks the runs twice,
 * first to check them and then to copy, so a refused delta leaves image unchanged. The header
 * records the base's size but not its content, so the caller has to pair a delta with the base it
 * was made from.
 */
#include "app/play_store/delta.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/fnv.h"

namespace app::play_store {

namespace {

constexpr std::string_view kDeltaMagic = "KS1DELTA";
constexpr std::uint16_t kDeltaVersion = 1;
// Changes are found block by block; neighbouring changed blocks join one run.
constexpr std::size_t kDeltaBlock = 64;
// Magic, version at 8, base size at 10, image size at 18 and run count at 26, where apply_delta
// reads them.
constexpr std::size_t kDeltaHeader = 8 + 2 + 8 + 8 + 4;
constexpr std::size_t kRunHeader = 8 + 4;

void put_le(engine::Bytes& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t get_le(engine::ByteView in, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) value |= std::uint64_t{in[at + i]} << (8 * i);
    return value;
}

void put_run(engine::Bytes& out, engine::ByteView image, std::size_t from, std::size_t to) {
    put_le(out, from, 8);
    put_le(out, to - from, 4);
    out.insert(out.end(), image.begin() + static_cast<std::ptrdiff_t>(from),
               image.begin() + static_cast<std::ptrdiff_t>(to));
}

}  // namespace

engine::Bytes make_delta(engine::ByteView base, engine::ByteView image) {
    engine::Bytes out(kDeltaMagic.begin(), kDeltaMagic.end());
    put_le(out, kDeltaVersion, 2);
    put_le(out, base.size(), 8);
    put_le(out, image.size(), 8);
    const std::size_t count_at = out.size();
    put_le(out, 0, 4);
    std::uint32_t runs = 0;
    const std::size_t shared = std::min(base.size(), image.size());
    std::size_t open = 0;  // the start of the run being gathered
    bool in_run = false;
    for (std::size_t at = 0; at < shared; at += kDeltaBlock) {
        const std::size_t n = std::min(kDeltaBlock, shared - at);
        const bool changed = std::memcmp(base.data() + at, image.data() + at, n) != 0;
        if (changed && !in_run) {
            // The run opens at its first changed block: with only blocks 1 and 2 of four changed,
            // one run covers bytes 64 to 192.
            open = at;
            in_run = true;
        } else if (!changed && in_run) {
            put_run(out, image, open, at);
            ++runs;
            in_run = false;
        }
    }
    // What the image has beyond the base joins the last run.
    if (!in_run) open = shared;
    // An image shorter than its base needs no run for the cut, which the header's size alone
    // expresses.
    if (in_run || image.size() > shared) {
        put_run(out, image, open, image.size());
        ++runs;
    }
    for (int i = 0; i < 4; ++i) out[count_at + i] = static_cast<std::uint8_t>(runs >> (8 * i));
    // Hashed last, once the run count has been filled in.
    put_le(out, engine::fnv::hash(out), 8);
    return out;
}

engine::Result<void> apply_delta(engine::Bytes& image, engine::ByteView delta) {
    const auto bad = [] { return engine::fail(std::string(kBadDelta)); };
    if (delta.size() < kDeltaHeader + 8) return bad();
    const engine::ByteView body = delta.first(delta.size() - 8);
    if (!std::equal(kDeltaMagic.begin(), kDeltaMagic.end(), body.begin()) ||
        get_le(body, 8, 2) != kDeltaVersion ||
        get_le(delta, body.size(), 8) != engine::fnv::hash(body) ||
        get_le(body, 10, 8) != image.size()) {
        return bad();
    }
    const std::uint64_t base = image.size();
    const std::uint64_t size = get_le(body, 18, 8);
    // New length can come only from bytes the delta carries, which bounds the resize below.
    if (size > base + body.size()) return bad();
    std::uint64_t covered = 0;  // runs ascend and never overlap
    std::uint64_t last = 0;     // the start of the last run
    std::size_t at = kDeltaHeader;
    const std::uint64_t count = get_le(body, 26, 4);
    // Checked whole before the image changes.
    for (std::uint64_t runs = count; runs > 0; --runs) {
        if (body.size() - at < kRunHeader) return bad();
        const std::uint64_t offset = get_le(body, at, 8);
        const std::uint64_t length = get_le(body, at + 8, 4);
        at += kRunHeader;
        // offset is tested against size first, so that size - offset cannot wrap.
        if (offset < covered || offset > size || length > size - offset ||
            length > body.size() - at) {
            return bad();
        }
        at += length;
        last = offset;
        covered = offset + length;
    }
    // Bytes past the base come from the last run alone.
    if (at != body.size() || (size > base && (covered != size || last > base))) return bad();
    // Resized before copying, as runs may reach past the base. delta must not view image's own
    // storage, which this may move.
    image.resize(size);
    at = kDeltaHeader;
    for (std::uint64_t runs = count; runs > 0; --runs) {
        const std::uint64_t offset = get_le(body, at, 8);
        const std::uint64_t length = get_le(body, at + 8, 4);
        at += kRunHeader;
        std::memcpy(image.data() + offset, body.data() + at, length);
        at += length;
    }
    return {};
}

}  // namespace app::play_store
