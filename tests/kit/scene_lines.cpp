/*
 * Flattens a scene into text lines, so that two scenes can be compared as lists of strings and a
 * mismatch names its field. Expected lists depend on both the wording and the position of each
 * line, so adding, renaming or moving a line changes what tests must hold.
 */
#include "tests/kit/scene_lines.h"

#include <fmt/format.h>

namespace kit {

namespace {

// An empty optional reads "none", which keeps it apart from a present zero, printed as "0".
template <typename T>
std::string optional_text(const std::optional<T>& v) {
    return v ? fmt::format("{}", *v) : "none";
}

}  // namespace

std::vector<std::string> scene_lines(const ks1::scene::Scene& s) {
    // The map is dereferenced unchecked, so the scene must hold one. Only the number of its cells
    // is printed, so two maps that differ just in cell contents give the same lines.
    const ks1::scene::SceneMap& m = *s.map;
    return {
        fmt::format("kind={}", static_cast<int>(s.kind)),
        fmt::format("map={}x{} map_cols={} floor={} letter={} cells={}", m.rows, m.cols, m.map_cols,
                    m.floor, m.map_letter, m.cells.size()),
        fmt::format("ticks={}", optional_text(s.ticks)),
        fmt::format("countdown={}", optional_text(s.countdown)),
        fmt::format("talk_npc={}", optional_text(s.talk_npc)),
        fmt::format("spare={}", optional_text(s.spare)),
        fmt::format("sound_off={}", s.sound_off),
        fmt::format("event={}", s.event),
        fmt::format("view_top={}", s.view_top),
        fmt::format("view_left={}", s.view_left),
        fmt::format("row={}", s.row),
        fmt::format("col={}", s.col),
        fmt::format("facing={}", s.facing),
        fmt::format("walker={}", s.walker),
        fmt::format("broken={}", s.broken),
        fmt::format("level={}", s.level),
        fmt::format("vehicle={}", s.vehicle),
        fmt::format("ds_00e7={}", s.ds_00e7),
        fmt::format("spare_flag={}", s.spare_flag),
        fmt::format("monster_count={}", s.monster_count),
        fmt::format("ds_0285={}", s.ds_0285),
        fmt::format("ds_0287={}", s.ds_0287),
        fmt::format("ds_641a={}", s.ds_641a),
        fmt::format("ds_00e3_set={}", s.ds_00e3_set),
        fmt::format("dark={}", s.dark),
        fmt::format("ds_6c42={}", s.ds_6c42),
        fmt::format("orders_mode={}", s.orders_mode),
        fmt::format("ds_6d11={}", s.ds_6d11),
        fmt::format("text_colour={}", s.text_colour),
        fmt::format("combat={}", s.combat.present),
    };
}

}  // namespace kit
