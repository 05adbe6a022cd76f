/*
 * Builds the JSON picture of the waiting game from one decision and the latest snapshot, reading
 * the party block and NPC records at fixed offsets. observe puts the object together from section
 * builders. Members and NPCs come from step functions that take a cursor by reference, return one
 * object and leave the cursor past it, so callers loop until nothing comes back. Party-block reads
 * go through byte_at or are clamped by text_at, so a short block gives zeros and empty texts.
 */
#include "app/mcp/state/observe.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace app::mcp::state {

namespace {

using ks1::prompts::DecisionSnapshot;
using ks1::scene::ScreenKind;

// Party-block layout.
constexpr std::size_t kPresence = 0;
constexpr std::size_t kSystem = 6;
constexpr std::size_t kArea = 7;
constexpr std::size_t kCredits = 136;
constexpr std::size_t kShipName = 140;
constexpr std::size_t kStations = 160;
constexpr std::size_t kPrograms = 172;
constexpr std::size_t kShipMode = 192;
constexpr std::size_t kShipFlags = 193;
constexpr std::size_t kDamage = 194;
constexpr std::size_t kHull = 198;
constexpr std::size_t kCargo = 202;
constexpr std::size_t kFuel = 252;
constexpr std::size_t kUnrefined = 253;
constexpr std::size_t kMembers = 258;
// Five records from 258 end before offset 1538, well below the object table.
constexpr std::size_t kMemberBytes = 256;
// Codes count from 1, so the base lies one record before the table: code 1 is at 2690 and code 256
// at 3965..3969, just below the date.
constexpr std::size_t kObjectBase = 2685;  // record n (1..256) at 2685 + 5n
constexpr std::size_t kDate = 3972;

// Member-record layout.
constexpr std::size_t kAttributes = 20;
constexpr std::size_t kMaxHits = 35;
constexpr std::size_t kHits = 37;
constexpr std::size_t kOxygen = 38;
constexpr std::size_t kSkills = 41;
constexpr std::size_t kGear = 204;
// Each slot is a two-byte code, so the 23 slots fill bytes 204..249 of the member record, short of
// the credits at 252.
constexpr std::size_t kGearSlots = 23;
constexpr std::size_t kMemberCredits = 252;

// NPC-record layout.
constexpr std::size_t kNpcLevel = 2;
constexpr std::size_t kNpcHits = 10;
constexpr std::size_t kNpcAttitude = 13;
constexpr std::size_t kNpcAmmo = 30;
constexpr std::size_t kNpcWeapon = 31;
constexpr std::size_t kNpcX = 32;
constexpr std::size_t kNpcY = 34;

// Low word first: the bytes 1, 0, 2, 0 give 1 + 2 * 65536 = 131073. Also used on NPC records.
std::uint32_t u32_at(engine::ByteView party, std::size_t at) {
    return u16_at(party, at) | (u16_at(party, at + 2) << 16);
}

Value bytes_json(engine::ByteView party, std::size_t at, std::size_t count) {
    Value out = Value::array();
    for (std::size_t i = 0; i < count; ++i) out.push_back(byte_at(party, at + i));
    return out;
}

// Bytes are read as Latin-1, while the route observation decodes the same ship name as UTF-8, so
// the two can differ for bytes above 127.
Value text_json(engine::ByteView bytes, std::size_t at, std::size_t max) {
    return ks1::prompts::latin1_to_string(text_at(bytes, at, max));
}

std::string screen_name(ScreenKind kind) {
    // Indexed by the enum's value, so the order here must stay that of ScreenKind. at() throws for
    // a value past the last name.
    static constexpr std::array<std::string_view, 7> kNames = {
        "Picture", "Startup", "Cg", "Ground", "Intro", "Record", "Space"};
    std::string name(kNames.at(static_cast<std::size_t>(kind)));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

Value position_json(const DecisionSnapshot& snapshot) {
    const engine::ByteView party = snapshot.scene.party;
    Value pos = Value::object();
    pos["system"] = byte_at(party, kSystem);
    // Byte 7 is given as the world in space and as the area on the ground, where the world comes
    // from byte 6 instead. Keys without a meaning in space are still present, as null.
    if (snapshot.space) {
        pos["world"] = byte_at(party, kArea);
        pos["area"] = nullptr;
        pos["level"] = nullptr;
        pos["cell"] = nullptr;
    } else {
        pos["world"] = byte_at(party, kSystem);
        pos["area"] = byte_at(party, kArea);
        // Shown as a signed byte, so 0xFF becomes -1.
        pos["level"] = static_cast<std::int8_t>(snapshot.scene.level);
        pos["cell"] = cell_of(static_cast<std::int16_t>(snapshot.scene.row),
                              static_cast<std::int16_t>(snapshot.scene.col));
    }
    return pos;
}

Value flight_json(const ks1::prompts::SpaceView& s) {
    Value f = Value::object();
    f["position"] = Value::array({s.ship_x, s.ship_y});
    f["velocity"] = Value::array({s.velocity_x, s.velocity_y});
    f["heading"] = s.drawing;
    f["thrust"] = s.thrust;
    f["station"] = s.station;
    // Passed on as it is, negative values included; the route observation does not show a negative
    // group.
    f["encounter"] = s.group;
    return f;
}

Value ship_json(const DecisionSnapshot& snapshot) {
    const engine::ByteView party = snapshot.scene.party;
    Value ship = Value::object();
    ship["name"] = text_json(party, kShipName, 20);
    ship["fuel"] = byte_at(party, kFuel);
    ship["unrefined_fuel"] = byte_at(party, kUnrefined);
    ship["hull_damage"] = byte_at(party, kHull);
    ship["damage"] = bytes_json(party, kDamage, 4);
    ship["mode"] = byte_at(party, kShipMode);
    ship["flags"] = byte_at(party, kShipFlags);
    ship["cargo"] = bytes_json(party, kCargo, 20);
    ship["programs"] = bytes_json(party, kPrograms, 20);
    ship["stations"] = bytes_json(party, kStations, 12);
    ship["flight"] = snapshot.space ? flight_json(*snapshot.space) : Value(nullptr);
    return ship;
}

Value combat_json(const DecisionSnapshot& snapshot) {
    const ks1::scene::CombatLayer& c = snapshot.scene.combat;
    Value combat = Value::object();
    combat["id"] = snapshot.encounter ? Value(*snapshot.encounter) : Value(nullptr);
    combat["round"] = c.round;
    // Null covers both an NPC's turn and no acting unit at all.
    combat["to_act"] = c.acting && c.acting->kind != ks1::round::Unit::Kind::Npc
                           ? Value(c.acting->index)
                           : Value(nullptr);
    combat["selected"] = c.selected;
    combat["queue"] = unit_ids(c.turn_queue);
    Value pips = Value::array();
    Value movement = Value::array();
    // Both lists grow together, so the same index in pips and movement means the same turn slot.
    for (const ks1::scene::CombatLayer::SlotTurn& t : c.turns) {
        pips.push_back(Value::array({t.may_move, t.may_attack}));
        movement.push_back(t.mp);
    }
    combat["pips"] = std::move(pips);
    combat["movement"] = std::move(movement);
    // Empty points stay an empty text, without the label.
    combat["tactics"] = c.points_left.empty() ? std::string() : "Tactics " + c.points_left;
    Value npcs = Value::array();
    // There is no step expression because npc_json moves `next` itself; the loop ends at the first
    // empty result.
    for (std::size_t next = 0; auto npc = npc_json(snapshot, next);) npcs.push_back(*npc);
    combat["npcs"] = std::move(npcs);
    return combat;
}

Value draft_json(const engine::Bytes& draft) {
    Value d = Value::object();
    d["name"] = text_json(draft, 0, 20);
    // The whole draft byte by byte, so the bytes of the name appear here a second time.
    d["record"] = bytes_json(draft, 0, draft.size());
    return d;
}

}  // namespace

std::uint8_t byte_at(engine::ByteView party, std::size_t at) {
    return at < party.size() ? party[at] : 0;
}

// Little-endian, with each byte checked on its own: a word cut by the end of the block keeps its
// low byte and gets 0 for the high one.
std::uint32_t u16_at(engine::ByteView party, std::size_t at) {
    return byte_at(party, at) | (std::uint32_t{byte_at(party, at + 1)} << 8);
}

engine::ByteView text_at(engine::ByteView party, std::size_t at, std::size_t max) {
    // Must come first: past the end, the size difference below would wrap and subspan would be out
    // of range.
    if (at >= party.size()) return {};
    const engine::ByteView field = party.subspan(at, std::min(max, party.size() - at));
    // Without a NUL the search stops at the field's end, so a text that fills its field is
    // returned in full.
    const auto nul = std::find(field.begin(), field.end(), std::uint8_t{0});
    return field.first(static_cast<std::size_t>(nul - field.begin()));
}

Value cell_of(std::int16_t x, std::int16_t y) {
    // The shift rounds down where division would round towards zero: 5 gives 2, and -1 gives -1,
    // not 0.
    return Value::array({x >> 1, y >> 1});
}

std::vector<std::string> unit_ids(const std::vector<ks1::round::Unit>& units) {
    std::vector<std::string> ids;
    ids.reserve(units.size());
    for (const ks1::round::Unit& u : units)
        ids.push_back((u.kind == ks1::round::Unit::Kind::Npc ? "npc/" : "skyfarer/") +
                      std::to_string(u.index));
    return ids;
}

std::optional<Value> inventory_slot_json(engine::ByteView party, std::size_t member,
                                         std::size_t gear) {
    // `member` is the record's offset in the party block, not a slot number. For member 0 and gear
    // slot 3 the code is at 258 + 204 + 6 = 468.
    const std::uint32_t code = u16_at(party, member + kGear + 2 * gear);
    // Codes outside the range have no record; letting them through would read bytes beside the
    // object table.
    if (code < 1 || code > 256) return std::nullopt;
    const std::size_t record = kObjectBase + 5 * std::size_t{code};
    Value g = Value::object();
    // The slot number is part of the object because callers leave out empty slots, so a position
    // in their list does not tell it.
    g["slot"] = gear;
    g["item"] = byte_at(party, record);
    g["qty"] = byte_at(party, record + 1);
    g["charge"] = byte_at(party, record + 2);
    return g;
}

std::optional<Value> party_member_json(const DecisionSnapshot& snapshot, std::size_t& slot) {
    const engine::ByteView party = snapshot.scene.party;
    const std::uint8_t present = byte_at(party, kPresence);
    for (; slot < 5; ++slot) {
        if ((present >> slot & 1) == 0) continue;
        // The cursor moves on before the return, or the next call would find the same member
        // again. Presence 0b00101 gives slot 0, then slot 2, then nothing.
        const std::size_t s = slot++;
        const std::size_t m = kMembers + kMemberBytes * s;
        Value member = Value::object();
        member["slot"] = s;
        member["name"] = text_json(party, m, 32);
        member["hits"] = byte_at(party, m + kHits);
        member["max_hits"] = byte_at(party, m + kMaxHits);
        // Weaker than the route's conscious count: a member whose hits are above 0 but not above
        // byte 36 is alive here and not counted there.
        member["alive"] = byte_at(party, m + kHits) != 0;
        member["oxygen"] = byte_at(party, m + kOxygen);
        member["attributes"] = bytes_json(party, m + kAttributes, 6);
        member["skills"] = bytes_json(party, m + kSkills, 80);
        member["credits"] = u32_at(party, m + kMemberCredits);
        Value gear = Value::array();
        for (std::size_t k = 0; k < kGearSlots; ++k)
            if (auto g = inventory_slot_json(party, m, k)) gear.push_back(std::move(*g));
        member["gear"] = std::move(gear);
        const auto cell =
            std::ranges::find_if(snapshot.members, [&](const auto& c) { return c.slot == s; });
        // The position comes from the snapshot's member list, not the party block, and is not
        // halved as cell_of does. A member missing from that list gets null.
        member["cell"] = cell == snapshot.members.end()
                             ? Value(nullptr)
                             : Value::array({static_cast<std::int16_t>(cell->x),
                                             static_cast<std::int16_t>(cell->y)});
        return member;
    }
    return std::nullopt;
}

std::optional<Value> npc_json(const DecisionSnapshot& snapshot, std::size_t& next) {
    const std::vector<ks1::scene::NpcRecord>& npcs = snapshot.scene.npcs;
    for (; next < npcs.size(); ++next) {
        const ks1::scene::NpcRecord& r = npcs[next];
        // Reads x and y as one value, so a record is skipped as unused only when both are 0; a
        // zero in just one of them is a position.
        const std::uint32_t place = u32_at(r, kNpcX);
        if (place == 0 || r[kNpcLevel] != snapshot.scene.level) continue;
        // One increment does two jobs: it moves the cursor past this record and turns the index
        // into the number counted from 1 that npc_hits is keyed by.
        const std::size_t number = ++next;
        Value npc = Value::object();
        npc["record"] = number;
        npc["cell"] = cell_of(static_cast<std::int16_t>(u16_at(r, kNpcX)),
                              static_cast<std::int16_t>(u16_at(r, kNpcY)));
        // Three cases: no entry leaves the hits of the record itself, an entry with a value
        // overrides them, and an entry without one gives null.
        const auto pool = snapshot.npc_hits.find(static_cast<std::uint8_t>(number));
        if (pool == snapshot.npc_hits.end())
            npc["hits"] = r[kNpcHits];
        else
            npc["hits"] = pool->second ? Value(*pool->second) : Value(nullptr);
        // Only the low two bits are given, so the result is 0..3.
        npc["attitude"] = r[kNpcAttitude] & 3;
        npc["weapon"] = r[kNpcWeapon];
        npc["ammo"] = r[kNpcAmmo];
        return npc;
    }
    return std::nullopt;
}

Value observe(const engine::play::Decision& decision, const SharedView& view) {
    Value out = Value::object();
    out["ref"] = decision.state_hash;
    out["program"] = decision.context.program;
    if (!view.snapshot) return out;
    const DecisionSnapshot& snapshot = *view.snapshot;
    const ks1::scene::Scene& scene = snapshot.scene;
    const engine::ByteView party = scene.party;
    // Without any party block the parts read from it become null; a block that is merely short
    // still gives objects, with zeros for the bytes it lacks.
    const bool empty = party.empty();

    out["screen"] = screen_name(scene.kind);
    Value members = Value::array();
    // With an empty block the presence byte reads 0, so the list is [] and not null.
    for (std::size_t slot = 0; auto m = party_member_json(snapshot, slot);)
        members.push_back(std::move(*m));
    out["party"] = std::move(members);
    out["position"] = empty ? Value(nullptr) : position_json(snapshot);
    Value time = Value::object();
    time["tick"] = snapshot.clock;
    time["date"] = empty ? Value(nullptr) : Value(u16_at(party, kDate));
    out["time"] = std::move(time);
    out["credits"] = empty ? Value(nullptr) : Value(u32_at(party, kCredits));
    out["ship"] = empty ? Value(nullptr) : ship_json(snapshot);
    // Either sign of an encounter is enough. When only the scene has one, the combat object has a
    // null id.
    out["combat"] =
        snapshot.encounter || scene.combat.encounter ? combat_json(snapshot) : Value(nullptr);
    out["messages"] = scene.combat.log_head;
    out["draft"] = snapshot.cg_state ? draft_json(*snapshot.cg_state) : Value(nullptr);
    return out;
}

}  // namespace app::mcp::state
