// Stand-ins for the chargen screens until they are built: each one that draws or asks stops the
// run with a panic, so nothing can pass for a finished screen. A timed message only logs its
// text for the step, which is what the tables' message printing needs of it.
#include <string>

#include "engine/core/panic.h"
#include "ks1/chargen/context.h"
#include "ks1/chargen/screens.h"

namespace ks1::cg {

namespace {

[[noreturn]] void not_built(std::string_view what) {
    engine::panic("cg: " + std::string(what) + " is not built yet");
}

}  // namespace

std::uint16_t menu(CgContext&, const MenuLayout&, const HighlightFn*, const ResultFn*) {
    not_built("menu");
}

std::uint16_t menu_with(CgContext&, const MenuLayout&, const HighlightFn*, const RepeatFn&) {
    not_built("menu_with");
}

void print_timed(CgContext& cg, std::string_view text) {
    cg.texts.emplace_back(engine::ShownMessage{std::string(text)});
}

std::optional<std::string> input_text(CgContext&, std::uint16_t, std::int16_t, std::int16_t,
                                      std::int16_t, std::uint16_t, std::uint16_t, std::uint16_t) {
    not_built("input_text");
}

bool yes_no(CgContext&, std::string_view, std::string_view) {
    not_built("yes_no");
}

bool confirm(CgContext&, std::string_view) {
    not_built("confirm");
}

std::uint16_t press_key(CgContext&) {
    not_built("press_key");
}

void box_text(CgContext&, std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::uint16_t,
              std::int16_t) {
    not_built("box_text");
}

void show_sheet(CgContext&, engine::ByteView) {
    not_built("show_sheet");
}

}  // namespace ks1::cg
