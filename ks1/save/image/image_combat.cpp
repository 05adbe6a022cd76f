/*
 * Stores the round record and reads it back through pairs of functions that handle the same fields
 * in the same order. write_round_state and read_round_state are the entry points and pass one
 * Writer or Cursor down through definitions, encounter, turns, npcs and effects. The bytes carry
 * no field names, so a field added, dropped or moved on one side must change on the other too, or
 * what follows is read from the wrong place. Readers do not stop at a failure: they go on with
 * zero values, and the result counts only if the cursor is still ok.
 */
#include "ks1/save/image/image_combat.h"

namespace ks1::image {

namespace {

using namespace ks1::round;

// Always eight bytes, four signed 16-bit values with the row before the column.
void write_rect(Writer& w, const Rect& r) {
    w.i16(r.r0);
    w.i16(r.c0);
    w.i16(r.r1);
    w.i16(r.c1);
}

Rect read_rect(Cursor& c) {
    Rect r;
    r.r0 = c.i16();
    r.c0 = c.i16();
    r.r1 = c.i16();
    r.c1 = c.i16();
    return r;
}

void write_side(Writer& w, Side s) {
    w.u8(static_cast<std::uint8_t>(s));
}

Side read_side(Cursor& c) {
    // The cast comes after the range check, so only 0 or 1 can become a Side; a bad byte gives 0
    // and fails the cursor.
    return static_cast<Side>(c.enum_tag(2));
}

// The tag is the variant's index, so the order of the alternatives in EncounterStart is part of
// the format. Sight has no payload and is the single byte 0.
void write_start(Writer& w, const EncounterStart& s) {
    w.u8(static_cast<std::uint8_t>(s.index()));
    if (const auto* area = std::get_if<start::Area>(&s)) write_rect(w, area->rect);
    if (const auto* other = std::get_if<start::Unsupported>(&s)) w.str(other->name);
}

EncounterStart read_start(Cursor& c) {
    switch (c.enum_tag(3, kInvalidStart)) {
        case 1:
            return start::Area{read_rect(c)};
        case 2:
            return start::Unsupported{c.read_string()};
        // Reached for tag 0 and also after a failed tag, since enum_tag then returns 0.
        default:
            return start::Sight{};
    }
}

// Open takes three bytes, its tag and the rounds. Locked takes two without an escape (1, 0) and
// ten with one: tag, presence byte and an eight-byte rectangle.
void write_end(Writer& w, const EncounterEnd& e) {
    w.u8(static_cast<std::uint8_t>(e.index()));
    if (const auto* open = std::get_if<ending::Open>(&e)) w.u16(open->rounds);
    if (const auto* locked = std::get_if<ending::Locked>(&e)) w.opt(locked->escape, write_rect);
}

EncounterEnd read_end(Cursor& c) {
    if (c.enum_tag(2, kInvalidEnd) == 1) return ending::Locked{read_opt(c, read_rect)};
    return ending::Open{c.u16()};
}

// Level and Screen match neither branch, so they are stored as their tag alone, and read_boundary
// reads nothing more for them.
void write_boundary(Writer& w, const EncounterBoundary& b) {
    w.u8(static_cast<std::uint8_t>(b.index()));
    if (const auto* radius = std::get_if<boundary::Radius>(&b)) w.i32(radius->cells);
    if (const auto* area = std::get_if<boundary::Area>(&b)) write_rect(w, area->rect);
}

EncounterBoundary read_boundary(Cursor& c) {
    switch (c.enum_tag(4, kInvalidBoundary)) {
        case 1:
            return boundary::Area{read_rect(c)};
        case 2:
            return boundary::Level{};
        case 3:
            return boundary::Screen{};
        // Also taken when the tag was bad; i32 then yields 0 without consuming anything.
        default:
            return boundary::Radius{c.i32()};
    }
}

void write_def(Writer& w, const Def& d) {
    w.str(d.id);
    write_start(w, d.start);
    write_end(w, d.end);
    write_boundary(w, d.boundary);
    // Absent and empty stay distinct: absent is one 0 byte, while a present empty list is a 1
    // followed by a zero count, five bytes in all.
    w.opt(d.participants, write_bytes);
    w.boolean(d.auto_break);
    w.boolean(d.allow_save);
    w.u8(static_cast<std::uint8_t>(d.surprise));
    write_side(w, d.attacker);
    w.u16(d.alerted_rounds);
}

Def read_def(Cursor& c) {
    Def d;
    d.id = c.read_string();
    d.start = read_start(c);
    d.end = read_end(c);
    d.boundary = read_boundary(c);
    d.participants = read_opt(c, read_bytes);
    d.auto_break = c.boolean();
    d.allow_save = c.boolean();
    // The bound must cover the values write_def can store; an enumerator above 3 would be written
    // without complaint and then refused here.
    d.surprise = static_cast<Surprise>(c.enum_tag(4));
    d.attacker = read_side(c);
    d.alerted_rounds = c.u16();
    return d;
}

// The interrupt and surprised fields cost one byte when absent. The two pools are signed 32-bit
// values, so negative amounts survive the trip.
void write_encounter(Writer& w, const Encounter& e) {
    w.str(e.def);
    w.u16(e.round);
    write_side(w, e.side);
    write_side(w, e.first);
    w.boolean(e.choosing);
    w.opt(e.surprised, write_side);
    w.u16(e.quiet);
    w.boolean(e.grouped);
    w.boolean(e.group_moved);
    w.i32(e.pools.first);
    w.i32(e.pools.second);
    w.bytes(e.npc_start);
    w.boolean(e.withdrawing);
    w.u16(e.morale_round);
    w.opt(e.interrupt, [](Writer& w, const std::pair<std::uint8_t, std::uint8_t>& p) {
        w.u8(p.first);
        w.u8(p.second);
    });
}

Encounter read_encounter(Cursor& c) {
    Encounter e;
    e.def = c.read_string();
    e.round = c.u16();
    e.side = read_side(c);
    e.first = read_side(c);
    e.choosing = c.boolean();
    e.surprised = read_opt(c, read_side);
    e.quiet = c.u16();
    e.grouped = c.boolean();
    e.group_moved = c.boolean();
    e.pools.first = c.i32();
    e.pools.second = c.i32();
    e.npc_start = c.read_vec_bytes();
    e.withdrawing = c.boolean();
    e.morale_round = c.u16();
    e.interrupt = read_opt(c, [](Cursor& c) {
        // Read into a local first, because the order in which constructor arguments are evaluated
        // is not fixed and two reads inside one call could swap the bytes.
        const std::uint8_t npc = c.u8();
        return std::pair<std::uint8_t, std::uint8_t>(npc, c.u8());
    });
    return e;
}

// No part of a turn varies in length: ten bytes, of which the last four are mp.
void write_turn(Writer& w, const Turn& t) {
    w.boolean(t.moved);
    w.boolean(t.attacked);
    w.boolean(t.done);
    w.boolean(t.hold);
    w.u8(t.speed);
    w.boolean(t.evade);
    w.i32(t.mp);
}

Turn read_turn(Cursor& c) {
    Turn t;
    t.moved = c.boolean();
    t.attacked = c.boolean();
    t.done = c.boolean();
    t.hold = c.boolean();
    t.speed = c.u8();
    t.evade = c.boolean();
    t.mp = c.i32();
    return t;
}

// The map goes out in key order, so equal skills give equal bytes. The matching read is in
// read_npc, where a repeated name fails the section.
void write_skills(Writer& w, const std::map<std::string, std::int32_t>& skills) {
    w.map(skills, write_str, [](Writer& w, std::int32_t v) { w.i32(v); });
}

// An npc with no role, skills, alerted or last_seen value still takes 16 bytes, one for each
// absent option and four for the empty map's count.
void write_npc(Writer& w, const NpcSt& n) {
    w.opt(n.role, write_str);
    write_skills(w, n.skills);
    w.boolean(n.engaged);
    w.opt(n.alerted, [](Writer& w, std::uint16_t v) { w.u16(v); });
    w.u16(n.alert_full);
    w.opt(n.last_seen, [](Writer& w, Cell cell) { w.cell(cell); });
    w.u8(n.speed);
    w.boolean(n.acted);
    w.u16(n.clip);
    w.boolean(n.reload);
    w.boolean(n.routed);
}

NpcSt read_npc(Cursor& c) {
    NpcSt n;
    n.role = read_opt(c, read_str);
    n.skills = read_map(c, read_str, [](Cursor& c) { return c.i32(); });
    n.engaged = c.boolean();
    n.alerted = read_opt(c, [](Cursor& c) { return c.u16(); });
    n.alert_full = c.u16();
    n.last_seen = read_opt(c, [](Cursor& c) { return c.cell(); });
    n.speed = c.u8();
    n.acted = c.boolean();
    n.clip = c.u16();
    n.reload = c.boolean();
    n.routed = c.boolean();
    return n;
}

// Quiet effects take 21 bytes: seq, one absent unit and four zero counts. A shot adds 9 bytes and
// a hit adds 10.
void write_fx(Writer& w, const Fx& fx) {
    const auto cell = [](Writer& w, Cell c) { w.cell(c); };
    w.u32(fx.seq);
    w.opt(fx.unit, [](Writer& w, Unit u) { w.unit(u); });
    w.list(fx.walk, cell);
    w.list(fx.shots, [](Writer& w, const Shot& s) {
        w.cell(s.from);
        w.cell(s.to);
        w.u8(s.result);
    });
    w.list(fx.hits, [](Writer& w, const Hit& h) {
        w.unit(h.unit);
        w.cell(h.cell);
        w.i32(h.damage);
    });
    w.list(fx.blasts, cell);
}

Fx read_fx(Cursor& c) {
    const auto cell = [](Cursor& c) { return c.cell(); };
    Fx fx;
    fx.seq = c.u32();
    fx.unit = read_opt(c, [](Cursor& c) { return c.unit(); });
    fx.walk = read_vec(c, cell);
    // The fields are assigned in separate statements, which fixes the order of the reads to that
    // of write_fx.
    fx.shots = read_vec(c, [](Cursor& c) {
        Shot s;
        s.from = c.cell();
        s.to = c.cell();
        s.result = c.u8();
        return s;
    });
    fx.hits = read_vec(c, [](Cursor& c) {
        Hit h;
        h.unit = c.unit();
        h.cell = c.cell();
        h.damage = c.i32();
        return h;
    });
    fx.blasts = read_vec(c, cell);
    return fx;
}

}  // namespace

void write_round_state(Writer& w, const RoundState& s) {
    w.list(s.defs, write_def);
    w.list(s.done, write_str);
    w.opt(s.encounter, write_encounter);
    // The turns carry no count, so their number is part of the format and must equal the 5 given
    // to read_array in read_round_state.
    for (const Turn& t : s.turns) write_turn(w, t);
    // The key is a single byte, so there are at most 256 entries, well within the map limit
    // checked on reading.
    w.map(
        s.npcs, [](Writer& w, std::uint8_t k) { w.u8(k); }, write_npc);
    w.str(s.strip);
    w.list(s.log, write_str);
    w.opt(s.acting, [](Writer& w, Unit u) { w.unit(u); });
    write_fx(w, s.fx);
    w.u32(s.logged);
    w.opt(s.clock, [](Writer& w, std::uint32_t v) { w.u32(v); });
    w.u32(s.pending);
    w.u32(s.explore_ticks);
    w.u32(s.walked);
}

// Returns a record even when the bytes were bad, with lists and maps left empty where their read
// failed. The caller must ask the cursor, as finish does, before using it.
RoundState read_round_state(Cursor& c) {
    RoundState s;
    s.defs = read_vec(c, read_def);
    s.done = read_vec(c, read_str);
    s.encounter = read_opt(c, read_encounter);
    s.turns = read_array<5>(c, read_turn);
    s.npcs = read_map(
        c, [](Cursor& c) { return c.u8(); }, read_npc);
    s.strip = c.read_string();
    s.log = read_vec(c, read_str);
    s.acting = read_opt(c, [](Cursor& c) { return c.unit(); });
    s.fx = read_fx(c);
    s.logged = c.u32();
    s.clock = read_opt(c, [](Cursor& c) { return c.u32(); });
    s.pending = c.u32();
    s.explore_ticks = c.u32();
    s.walked = c.u32();
    return s;
}

}  // namespace ks1::image
