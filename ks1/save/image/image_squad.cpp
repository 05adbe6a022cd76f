/*
 * Stores the party-combat state as the payload of the squad section and reads it back. append_sqd
 * writes a version, a present flag and, if there is a squad, the record from encode_squad;
 * decode_sqd checks the version, follows the flag into read_squad and refuses leftover bytes.
 * Below that, small write and read pairs handle one type each and are passed as callbacks to the
 * map and option helpers. Each pair must keep the same field order, since nothing in the stream
 * names a field.
 */
#include "ks1/save/image/image_squad.h"

#include "ks1/save/image/image_combat.h"
#include "ks1/save/image/image_orders.h"

namespace ks1::image {

namespace {

using compendium::ArmourValues;
using compendium::Compendium;
using compendium::RoleEntry;

// A free function so that the map and option helpers can take it as a callback, as with read_u8.
void write_u8(Writer& w, std::uint8_t v) {
    w.u8(v);
}

std::uint8_t read_u8(Cursor& c) {
    return c.u8();
}

void write_armour(Writer& w, const ArmourValues& a) {
    w.i32(a.bullets);
    w.i32(a.lasers);
    w.i32(a.melee);
    w.boolean(a.exposed);
}

ArmourValues read_armour(Cursor& c) {
    ArmourValues a;
    a.bullets = c.i32();
    a.lasers = c.i32();
    a.melee = c.i32();
    a.exposed = c.boolean();
    return a;
}

void write_entry(Writer& w, const RoleEntry& e) {
    w.str(e.id);
    w.str(e.label);
    w.boolean(e.animal);
    // Six values without a count; read_entry asks for exactly six, and then for the two hits.
    for (std::int32_t v : e.upp) w.i32(v);
    w.i32(e.hits[0]);
    w.i32(e.hits[1]);
    w.map(e.skills, write_str, [](Writer& w, std::int32_t v) { w.i32(v); });
    w.i32(e.tactics);
    w.i32(e.leader);
    w.i32(e.recon);
    // Stored as the enumerator's number, so reordering the Morale values would change the meaning
    // of existing saves. The reader passes 4 as the limit for this tag.
    w.u8(static_cast<std::uint8_t>(e.morale));
    w.opt(e.weapon, write_u8);
    w.opt(e.armour, write_armour);
    w.boolean(e.from_record);
    w.str(e.source);
    w.opt(e.natural_weapon, [](Writer& w, const compendium::NaturalWeapon& n) {
        w.i32(n.bonus);
        w.i32(n.hits);
    });
}

RoleEntry read_entry(Cursor& c) {
    // Shared by the arrays and the skills map below, so that they all read their values as signed
    // 32-bit numbers.
    const auto i32 = [](Cursor& c) { return c.i32(); };
    RoleEntry e;
    e.id = c.read_string();
    e.label = c.read_string();
    e.animal = c.boolean();
    e.upp = read_array<6>(c, i32);
    e.hits = read_array<2>(c, i32);
    e.skills = read_map(c, read_str, i32);
    e.tactics = c.i32();
    e.leader = c.i32();
    e.recon = c.i32();
    e.morale = static_cast<compendium::Morale>(c.enum_tag(4));
    e.weapon = read_opt(c, read_u8);
    e.armour = read_opt(c, read_armour);
    e.from_record = c.boolean();
    e.source = c.read_string();
    e.natural_weapon = read_opt(c, [](Cursor& c) {
        compendium::NaturalWeapon n;
        n.bonus = c.i32();
        n.hits = c.i32();
        return n;
    });
    return e;
}

// The four maps are told apart only by their position: weapon skills, roles, pictures, then
// records, whose key is three bytes in the order world, area, record.
void write_compendium(Writer& w, const Compendium& k) {
    w.str(k.version);
    w.map(k.weapon_skill, write_u8, write_str);
    w.map(k.roles, write_str, write_entry);
    w.map(k.picture, write_u8, write_str);
    w.map(
        k.records,
        [](Writer& w, const compendium::RecordKey& key) {
            w.u8(key.world);
            w.u8(key.area);
            w.u8(key.record);
        },
        write_str);
}

Compendium read_compendium(Cursor& c) {
    Compendium k;
    k.version = c.read_string();
    k.weapon_skill = read_map(c, read_u8, read_str);
    k.roles = read_map(c, read_str, read_entry);
    k.picture = read_map(c, read_u8, read_str);
    k.records = read_map(
        c,
        [](Cursor& c) {
            compendium::RecordKey key;
            key.world = c.u8();
            key.area = c.u8();
            key.record = c.u8();
            return key;
        },
        read_str);
    return k;
}

// The leading byte is the position of the alternative in the variant, which read_intent maps back
// as 0 for Flee, 1 for Approach and 2 for Attack. Reordering the variant's types would break both
// the saved bytes and the switch there. At most one of the tests below matches, so one payload
// follows the tag.
void write_intent(Writer& w, const tactics::Intent& intent) {
    w.u8(static_cast<std::uint8_t>(intent.index()));
    if (const auto* flee = std::get_if<tactics::intent::Flee>(&intent)) {
        w.u64(flee->left);
        w.boolean(flee->attack);
    }
    if (const auto* approach = std::get_if<tactics::intent::Approach>(&intent)) {
        w.u64(approach->left);
    }
    if (const auto* attack = std::get_if<tactics::intent::Attack>(&intent)) {
        w.boolean(attack->checked);
    }
}

tactics::Intent read_intent(Cursor& c) {
    // The tag has its own error text, so a bad continuation is reported as such and not as a
    // general tag error.
    switch (c.enum_tag(3, kInvalidContinuation)) {
        case 1:
            return tactics::intent::Approach{c.u64()};
        case 2:
            return tactics::intent::Attack{c.boolean()};
        // Handles tag 0, and also gives the function a value to return when the tag could not be
        // read; the cursor then holds the failure.
        default: {
            tactics::intent::Flee flee;
            flee.left = c.u64();
            flee.attack = c.boolean();
            return flee;
        }
    }
}

void write_tactics(Writer& w, const tactics::TacticsState& t) {
    w.i32(t.declared);
    w.i32(t.spent);
    w.u16(t.round);
    w.opt(t.paused, [](Writer& w, const std::pair<std::uint8_t, tactics::Intent>& p) {
        w.u8(p.first);
        write_intent(w, p.second);
    });
}

tactics::TacticsState read_tactics(Cursor& c) {
    tactics::TacticsState t;
    t.declared = c.i32();
    t.spent = c.i32();
    t.round = c.u16();
    t.paused = read_opt(c, [](Cursor& c) {
        // Read in its own statement because the order in which function arguments are evaluated is
        // not fixed. Putting both reads in the pair's constructor call could take the intent
        // before the NPC byte.
        const std::uint8_t npc = c.u8();
        return std::pair<std::uint8_t, tactics::Intent>(npc, read_intent(c));
    });
    return t;
}

// Mirrors encode_squad field by field. It does not stop at a failure, so the result counts only if
// the cursor is still good.
squad::CombatState read_squad(Cursor& c) {
    squad::CombatState s;
    s.encounter = c.boolean();
    s.round = c.u16();
    s.pools = read_map(c, read_u8, [](Cursor& c) { return c.i32(); });
    s.ablat_worn = read_byte_array<5>(c);
    s.compendium = read_compendium(c);
    s.derived = c.read_vec_bytes();
    s.p1 = read_round_state(c);
    s.orders = read_orders_state(c);
    s.fire = read_fire_state(c);
    s.p22 = read_tactics(c);
    s.p6.advance = read_flags(c);
    return s;
}

}  // namespace

// Of p6 only the advance flags are stored. The record starts without a version, so a layout change
// has to be signalled by the version append_sqd puts in front.
void encode_squad(Writer& w, const squad::CombatState& s) {
    w.boolean(s.encounter);
    w.u16(s.round);
    w.map(s.pools, write_u8, [](Writer& w, std::int32_t v) { w.i32(v); });
    w.raw(s.ablat_worn);
    write_compendium(w, s.compendium);
    w.bytes(s.derived);
    write_round_state(w, s.p1);
    write_orders_state(w, s.orders);
    write_fire_state(w, s.fire);
    write_tactics(w, s.p22);
    write_flags(w, s.p6.advance);
}

Bytes encode_sqd(const std::optional<squad::CombatState>& s) {
    Bytes out;
    append_sqd(out, s);
    return out;
}

void append_sqd(Bytes& out, const std::optional<squad::CombatState>& s) {
    Writer w(std::move(out));
    // An absent squad still yields a payload: the version and a false flag, with nothing after
    // them.
    w.u32(kHashVersion);
    w.boolean(s.has_value());
    if (s) encode_squad(w, *s);
    out = w.take();
}

engine::Result<std::optional<squad::CombatState>> decode_sqd(ByteView payload) {
    Cursor c(payload);
    // Testing c.ok() as well keeps a payload too short for the version from being called an
    // unsupported version.
    if (c.u32() != kHashVersion && c.ok()) c.fail(kUnsupportedSqd);
    std::optional<squad::CombatState> s;
    if (c.boolean()) s = read_squad(c);
    // Leftover bytes are judged only after a good read, since after a failure the position says
    // nothing about the payload's length.
    if (c.ok() && c.left() != 0) c.fail(kTrailingSqd);
    return finish(c, std::move(s));
}

}  // namespace ks1::image
