/*
 * Turns encounter definition objects into the round::Def records that the ground combat keeps.
 * encounter_def fills one record by calling a small reader for each part, and each reader falls
 * back to a default instead of reporting an error, so a bad key never stops the conversion.
 * read_rect supplies rectangles to the start, end and boundary readers. set_scripted_triggers
 * converts a whole list and puts it in place of the one in the party-combat state.
 */
#include <array>
#include <string>

#include "app/scenario/assets_values.h"
#include "app/scenario/sections_values.h"
#include "app/scenario/squad.h"

namespace app::squad {
namespace {

namespace round = ks1::round;
using assets::as_int;
using assets::member;

constexpr std::uint16_t kDefaultRounds = 1;
constexpr std::int32_t kDefaultRadius = 29;
constexpr std::uint16_t kDefsDefaultAlert = 10;

std::optional<std::string> text(const Value& object, std::string_view key) {
    const Value* v = member(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// An integer outside 0..65535 wraps instead of failing: 65537 gives 1 and -1 gives 65535.
std::optional<std::uint16_t> low16(const Value& object, std::string_view key) {
    const Value* v = member(object, key);
    if (!v) return std::nullopt;
    const auto n = as_int(*v);
    if (!n) return std::nullopt;
    return static_cast<std::uint16_t>(*n);
}

// A scripted start needs both the kind "area_entry" and a readable rect. When either fails, the
// kind text is kept in Unsupported, so "area_entry" itself ends up there if its rect is bad.
round::EncounterStart start_of(const Value& d) {
    // An empty optional is unequal to every text, so a missing or non-text start also means Sight.
    if (text(d, "start") != "scripted") return round::start::Sight{};
    const Value& trigger = assets::member_or_null(d, "trigger");
    const std::string kind = text(trigger, "kind").value_or("");
    const auto rect = scenario::read_rect(assets::member_or_null(trigger, "rect"));
    if (kind == "area_entry" && rect) return round::start::Area{*rect};
    return round::start::Unsupported{kind};
}

round::EncounterEnd end_of(const Value& d) {
    if (text(d, "end") == "locked") {
        round::ending::Locked locked;
        // An unreadable zone leaves the ending locked, with the empty result of read_rect as its
        // escape.
        if (const Value* zone = member(d, "escape_zone"))
            locked.escape = scenario::read_rect(*zone);
        return locked;
    }
    // An explicit 0 is kept; the default replaces only a missing or non-integer count.
    return round::ending::Open{low16(d, "n_rounds").value_or(kDefaultRounds)};
}

// An area without a readable rect widens to the whole level, while an unknown word falls through
// to the radius case.
round::EncounterBoundary boundary_of(const Value& d) {
    const std::string b = text(d, "boundary").value_or("radius");
    if (b == "area") {
        if (const auto rect = scenario::read_rect(assets::member_or_null(d, "rect")))
            return round::boundary::Area{*rect};
        return round::boundary::Level{};
    }
    if (b == "screen") return round::boundary::Screen{};
    if (b == "level") return round::boundary::Level{};
    const Value* radius = member(d, "radius");
    const auto cells = radius ? as_int(*radius) : std::nullopt;
    // The radius is kept as its low 16 bits, as every other count of a definition.
    return round::boundary::Radius{cells ? std::int32_t{static_cast<std::uint16_t>(*cells)}
                                         : kDefaultRadius};
}

// None means that no list was given, which differs from an empty list. Elements that cannot be
// resolved are dropped, duplicates stay, and numbers are cut to their low 8 bits, so 257 becomes
// 1.
std::optional<std::vector<std::uint8_t>> participants_of(const Value& d, const NpcSheets& sheets) {
    const Value* list = member(d, "participants");
    if (!list || !list->is_array()) return std::nullopt;
    std::vector<std::uint8_t> out;
    for (const Value& element : *list) {
        if (const auto n = scenario::sections::non_negative(&element)) {
            out.push_back(static_cast<std::uint8_t>(*n));
        } else if (element.is_string()) {
            // The map runs in record order, so the lowest record wins when two sheets share an id.
            for (const auto& [record, sheet] : sheets) {
                const Value* id = member(sheet, "id");
                if (id && id->is_string() && *id == element) {
                    out.push_back(static_cast<std::uint8_t>(record));
                    break;
                }
            }
        }
    }
    return out;
}

// Only a real boolean counts; 1 or "true" yields the fallback.
bool flag(const Value& d, std::string_view key, bool fallback) {
    const Value* v = member(d, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

round::Surprise surprise_of(const Value& d) {
    const std::string s = text(d, "surprise").value_or("");
    if (s == "none") return round::Surprise::None;
    if (s == "attackers") return round::Surprise::Attackers;
    if (s == "defenders") return round::Surprise::Defenders;
    return round::Surprise::Roll;
}

}  // namespace

round::Def encounter_def(const Value& d, const NpcSheets& sheets) {
    round::Def def;
    def.id = text(d, "id").value_or("");
    def.start = start_of(d);
    def.end = end_of(d);
    def.boundary = boundary_of(d);
    def.participants = participants_of(d, sheets);
    def.auto_break = flag(d, "auto_break", true);
    def.allow_save = flag(d, "allow_save", false);
    def.surprise = surprise_of(d);
    def.attacker = text(d, "attacker") == "party" ? round::Side::Party : round::Side::Npcs;
    def.alerted_rounds = low16(d, "alerted_rounds").value_or(kDefsDefaultAlert);
    return def;
}

}  // namespace app::squad

namespace app::scenario {

std::optional<ks1::round::Rect> read_rect(const engine::json::Value& value) {
    // The size tests must precede the indexing. A coordinate of 70000 wraps to 4464.
    const auto corner = [&](std::size_t i) -> std::optional<std::array<std::int16_t, 2>> {
        if (!value.is_array() || value.size() <= i || !value[i].is_array() || value[i].size() < 2)
            return std::nullopt;
        const auto r = assets::as_int(value[i][0]);
        const auto c = assets::as_int(value[i][1]);
        if (!r || !c) return std::nullopt;
        return std::array{static_cast<std::int16_t>(*r), static_cast<std::int16_t>(*c)};
    };
    const auto a = corner(0);
    const auto b = corner(1);
    if (!a || !b) return std::nullopt;
    return ks1::round::Rect{(*a)[0], (*a)[1], (*b)[0], (*b)[1]};
}

void set_scripted_triggers(ks1::GroundGame& game, const std::vector<engine::json::Value>& defs,
                           const squad::NpcSheets& sheets) {
    if (!game.combat) return;
    // The new list is complete before it replaces the old one; empty defs clear it.
    std::vector<ks1::round::Def> out;
    out.reserve(defs.size());
    for (const auto& d : defs) out.push_back(squad::encounter_def(d, sheets));
    game.combat->p1.defs = std::move(out);
}

}  // namespace app::scenario
