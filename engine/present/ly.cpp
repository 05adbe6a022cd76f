#include "engine/present/ly.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "engine/present/prim.h"
#include "engine/present/textlog.h"

namespace engine::ly {

namespace {

constexpr std::size_t kPrimitiveBytes = 10;

std::int16_t signed16(std::uint16_t v) {
    return static_cast<std::int16_t>(v);
}

// One exact 10-byte record: op, argument, then the four coordinates.
bin::Decoded<Primitive> read_primitive(bin::ByteReader& r) {
    auto head = bin::read_array<2>(r);
    if (!head) return bin::fail(head.error());
    std::uint16_t coords[4];
    for (auto& c : coords) {
        auto v = bin::read_u16(r);
        if (!v) return bin::fail(v.error());
        c = *v;
    }
    return Primitive{signed16(coords[0]), signed16(coords[1]), signed16(coords[2]),
                     signed16(coords[3]), (*head)[0],          (*head)[1]};
}

}  // namespace

bin::Decoded<Drawing> read_drawing(bin::ByteReader& r) {
    auto count = bin::read_u8(r);
    if (!count) return bin::fail(count.error());
    return bin::read_records(r, *count, kPrimitiveBytes, read_primitive);
}

bin::Decoded<Drawings> parse(ByteView file) {
    return bin::parse_exact(file, [](bin::ByteReader& r) -> bin::Decoded<Drawings> {
        auto count = bin::read_u8(r);
        if (!count) return bin::fail(count.error());
        return bin::collect<Drawing>(*count, [&] { return read_drawing(r); });
    });
}

}  // namespace engine::ly

namespace engine::ly {

namespace {

// b - a + 1 in 32-bit wrap-around arithmetic.
std::int32_t span(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(a) +
                                     1u);
}

// A whole file holds at most 255 x 255 primitives: a call that takes more is a nest that draws
// drawings over and over (exponentially many times), and ends there.
constexpr std::size_t kMaxSteps = 65536;

struct Nest {
    const Drawing* drawing;
    std::size_t next;
    std::int64_t row;
    std::int64_t x;
};

// The nests of one call: the first few in place (a glyph is one level, a layout a few), deeper
// ones on the heap.
class NestStack {
public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    Nest& back() { return size_ <= kInPlace ? in_place_[size_ - 1] : deeper_.back(); }
    void push_back(const Nest& nest) {
        if (size_ < kInPlace)
            in_place_[size_] = nest;
        else
            deeper_.push_back(nest);
        ++size_;
    }
    void pop_back() {
        if (size_ > kInPlace) deeper_.pop_back();
        --size_;
    }

private:
    static constexpr std::size_t kInPlace = 8;
    std::array<Nest, kInPlace> in_place_{};
    std::vector<Nest> deeper_;
    std::size_t size_ = 0;
};

}  // namespace

std::int32_t position(std::uint8_t clip, std::int64_t v) {
    if (clip == 0)
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(
            v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

void draw_image(fb::Framebuffer& screen, std::uint8_t clip, std::uint32_t page,
                const Drawings& drawings, std::size_t index, std::int32_t row, std::int32_t x,
                DrawStyle& style) {
    if (index >= drawings.size()) return;
    NestStack stack;
    stack.push_back({&drawings[index], 0, row, x});
    std::size_t steps = 0;
    while (!stack.empty()) {
        Nest& top = stack.back();
        if (top.next >= top.drawing->size() || (*top.drawing)[top.next].op == 0) {
            stack.pop_back();
            continue;
        }
        if (++steps > kMaxSteps) return;
        const Primitive& p = (*top.drawing)[top.next++];
        switch (p.op) {
            case 5:
                if (p.arg <= 3) style.mode = style.modes[p.arg];
                continue;
            case 6:
                if (p.arg >= drawings.size()) continue;
                // A nest deeper than the list is long can only be a loop: end the drawing.
                if (stack.size() > drawings.size()) return;
                stack.push_back(Nest{&drawings[p.arg], 0, top.row + p.row1, top.x + p.x1});
                continue;
            case 1:
            case 2:
            case 3:
            case 4:
                break;
            default:
                continue;
        }
        if (p.arg != 16) style.colour = p.arg;
        const std::int32_t r1 = position(clip, top.row + p.row1), x1 = position(clip, top.x + p.x1);
        const std::int32_t r2 = position(clip, top.row + p.row2), x2 = position(clip, top.x + p.x2);
        switch (p.op) {
            case 1:
                prim::draw_frame(screen, clip, page, r1, x1, r2, x2, style.colour, style.mode);
                break;
            case 2:
                prim::fill_rect(screen, clip, page, r1, x1, span(r1, r2), span(x1, x2),
                                style.colour, style.mode);
                break;
            case 3:
                prim::draw_line_logged(screen, clip, page, r1, x1, r2, x2, style.colour,
                                       style.mode);
                break;
            default:
                if (textlog::enabled_flag())
                    textlog::erase_small_rect(screen, clip == 1, page, r1, x1, 1, 1);
                prim::put_pixel(screen.view(), clip, page, r1, x1, style.colour, style.mode);
        }
    }
}

}  // namespace engine::ly

namespace engine::textlog {

void draw_glyph(fb::Framebuffer& screen, std::uint8_t clip, std::uint32_t page,
                const ly::Drawings& drawings, std::uint32_t code, std::int32_t row, std::int32_t x,
                ly::DrawStyle& style) {
    std::optional<OpenRun> run;
    if (enabled_flag() && !muted_flag() && code <= 255) {
        if (auto font = font_of_image({drawings.data(), drawings.size()}))
            run = begin_text_run(screen, *font, page, code,
                                 row - 2 * std::int64_t{font->lowered[code]}, x, style.colour,
                                 false, 0);
    }
    style.mode = prim::kReplace;
    ly::draw_image(screen, clip, page, drawings, code, row, x, style);
    if (run) end_text_run(screen, std::move(*run), style.colour);
}

}  // namespace engine::textlog
