/*
 * Reduces the latest game snapshot to a flat JSON object and checks a route's expected terms
 * against it. build_observation reads the party block through the bounds-checked helpers of
 * observe.cpp and adds scene, combat and decision facts. match_assert then takes the terms one at
 * a time, and term_passes compares each with the observed value, by a rule of its own for a few
 * keys and by JSON equality otherwise. Two rules look back in time: a changed cell needs the
 * observation from before the pick, a day difference needs one kept under a name.
 */
#include "app/mcp/state/assert.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "app/mcp/state/observe.h"
#include "engine/core/json/equal.h"
#include "engine/core/json/write.h"
#include "engine/core/utf8.h"

namespace app::mcp::route {

namespace {

using state::byte_at;

// The smallest block accepted. Member records start only at 258, so a block that just passes
// counts no conscious member: both hit bytes compared read as 0.
constexpr std::size_t kPartyNeeded = 253;  // up to the fuel byte
// The day counter at 3972 ends here. A shorter block gives a null clock_days, not a 0 that would
// look like a real day.
constexpr std::size_t kBlockBytes = 3974;
constexpr std::size_t kPrograms = 172;
constexpr std::size_t kMembers = 258;

// Party-block bytes 140..159 up to the first NUL, as UTF-8 (U+FFFD for bad sequences), trailing
// white space dropped.
std::string ship_name(engine::ByteView party) {
    const engine::ByteView raw = state::text_at(party, 140, 20);
    // Trimming works on decoded scalars, so white space of several bytes is dropped whole.
    std::u32string name = engine::utf8::scalars(
        std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
    while (!name.empty() && engine::utf8::is_white_space(name.back())) name.pop_back();
    return engine::utf8::encode(name);
}

// Lists the low four bits of each program byte that has `bit` set: 0x83 with bit 0x80 gives 3.
// Block order is kept, and a number held by two bytes appears twice.
Value programs(engine::ByteView party, std::uint8_t bit) {
    Value out = Value::array();
    for (std::size_t i = 0; i < 20; ++i) {
        const std::uint8_t b = byte_at(party, kPrograms + i);
        if ((b & bit) != 0) out.push_back(b & 0x0F);
    }
    return out;
}

// An integer observed or asserted, signed or unsigned.
std::optional<std::int64_t> integer(const Value& v) {
    if (v.is_number_unsigned()) {
        const std::uint64_t u = v.get<std::uint64_t>();
        // Refused here, since the cast would turn a value above INT64_MAX negative and let it pass
        // or fail a comparison wrongly.
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return std::nullopt;
}

// The pointer leads into `object`, so it is good only as long as that value lives unchanged. A
// value that is no object counts as having no fields.
const Value* field(const Value& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A wanted object selects the special rule of its key; a plain value for the same key falls
// through to equality at the end, so a cell can be asked for by its exact coordinates.
bool term_passes(std::string_view key, const Value& want, const Value& seen,
                 const Value* before_pick, const std::map<std::string, Value>& snapshots) {
    if (key == "cell" && want.is_object()) {
        // A null cell on either side fails the term, so a step from the ground into space does not
        // count as a change.
        const Value* was = before_pick ? field(*before_pick, "cell") : nullptr;
        return was && !was->is_null() && !seen.is_null() && !engine::json::equal(*was, seen);
    }
    if (key == "conscious" && want.is_object()) {
        const Value* min = field(want, "min");
        const auto n = integer(seen);
        const auto m = min ? integer(*min) : std::nullopt;
        return n && m && *n >= *m;
    }
    if (key == "alive_mask" && want.is_object()) {
        const auto n = integer(seen);
        return n && *n != 0;
    }
    if (key == "clock_days" && want.is_object()) {
        const Value* since = field(want, "since");
        const Value* delta = field(want, "delta");
        if (!since || !since->is_string() || !delta) return false;
        const auto kept = snapshots.find(since->get<std::string>());
        if (kept == snapshots.end()) return false;
        const Value* then = field(kept->second, "clock_days");
        const auto a = then ? integer(*then) : std::nullopt;
        const auto b = integer(seen);
        const auto d = integer(*delta);
        // The counter has 16 bits, so the difference is taken modulo 65536: 65530 then and 4 now
        // give 10. The delta must match exactly.
        return a && b && d && ((*b - *a) & 0xFFFF) == *d;
    }
    if (key == "programs_loaded" || key == "programs_running") {
        if (!seen.is_array() || seen.empty() || !want.is_array()) return false;
        // A subset test: each wanted number must be among the seen ones, in any order, and further
        // seen ones do no harm.
        return std::ranges::all_of(want, [&](const Value& p) {
            return std::ranges::any_of(seen,
                                       [&](const Value& s) { return engine::json::equal(p, s); });
        });
    }
    return engine::json::equal(want, seen);
}

}  // namespace

engine::Result<Value> build_observation(const SharedView& view,
                                        const engine::play::Decision* decision) {
    if (!view.snapshot) return engine::fail("expected game state; seen no observation");
    const ks1::prompts::DecisionSnapshot& snapshot = *view.snapshot;
    const ks1::scene::Scene& scene = snapshot.scene;
    const engine::ByteView party = scene.party;
    if (party.size() < kPartyNeeded)
        return engine::fail("expected game state; seen no party observation");

    Value out = Value::object();
    out["system"] = byte_at(party, 6);
    out["planet"] = byte_at(party, 7);
    out["alive_mask"] = byte_at(party, 0);
    out["fuel"] = byte_at(party, 252);
    out["cell"] = snapshot.space ? Value(nullptr)
                                 : state::cell_of(static_cast<std::int16_t>(scene.row),
                                                  static_cast<std::int16_t>(scene.col));
    out["in_space"] = snapshot.space.has_value();
    // The first source present wins, so the value changes type with it. Group 0 is a real group; a
    // negative one counts as none.
    if (snapshot.encounter)
        out["encounter"] = *snapshot.encounter;
    else if (scene.combat.encounter)
        out["encounter"] = "active";
    else if (snapshot.space && snapshot.space->group >= 0)
        out["encounter"] = snapshot.space->group;
    else
        out["encounter"] = nullptr;
    int conscious = 0;
    for (std::size_t n = 0; n < 5; ++n) {
        const std::size_t m = kMembers + 256 * n;
        // Needs the presence bit and byte 36 strictly below byte 37, the current hits; equal
        // values do not count.
        if ((byte_at(party, 0) >> n & 1) != 0 && byte_at(party, m + 36) < byte_at(party, m + 37))
            ++conscious;
    }
    out["conscious"] = conscious;
    out["alerted"] = scene.combat.alerted_count & 0xFF;
    out["ship_name"] = ship_name(party);
    out["clock_days"] =
        party.size() >= kBlockBytes ? Value(state::u16_at(party, 3972)) : Value(nullptr);
    out["panel"] = decision ? Value(decision->context.program + ":" + decision->context.routine)
                            : Value(nullptr);
    out["programs_loaded"] = programs(party, 0x80);
    out["programs_running"] = programs(party, 0x20);
    return out;
}

engine::Result<void> match_assert(const Value& assertion, const Value& current,
                                  const Value* before_pick,
                                  const std::map<std::string, Value>& snapshots) {
    // An assertion that is no object, null for instance, has no terms and passes.
    if (!assertion.is_object()) return {};
    for (const auto& [key, want] : assertion.items()) {
        // A key absent from the observation is compared, and reported, as null.
        static const Value kMissing;
        const Value* seen = field(current, key);
        const Value& observed = seen ? *seen : kMissing;
        if (term_passes(key, want, observed, before_pick, snapshots)) continue;
        return engine::fail(fmt::format("{}: expected {}, seen {}", key,
                                        engine::json::compact(want),
                                        engine::json::compact(observed)));
    }
    return {};
}

}  // namespace app::mcp::route
