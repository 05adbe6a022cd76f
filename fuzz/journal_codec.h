/*
 * Writes a play snapshot as a flat run of bytes and reads it back. No field names are stored, so
 * encode_snapshot and decode_snapshot must handle the same fields in the same order, as must
 * write_pick and read_pick, which they call for each journal entry. A field added on one side
 * alone shifts everything after it.
 */
#pragma once

#include <cstdint>
#include <string>

#include "engine/play/journal.h"
#include "ks1/save/image/image.h"

// The byte form in which the journal target takes a snapshot: its fields in declaration order
// with the play-image encodings (counted texts, option tags, little-endian numbers). The seed
// writer encodes real snapshots with it.
namespace fuzz {

inline void write_pick(ks1::image::Writer& w, const engine::play::Pick& pick) {
    // The alternative's index goes first as the tag; at most one of the tests below then matches
    // and adds its payload.
    w.u8(static_cast<std::uint8_t>(pick.index()));
    if (auto* p = std::get_if<engine::play::PickId>(&pick)) w.str(p->text);
    if (auto* p = std::get_if<engine::play::PickRow>(&pick)) {
        w.str(p->id);
        w.u32(p->qty);
    }
    if (auto* p = std::get_if<engine::play::PickText>(&pick)) w.str(p->text);
    // The cast keeps the bit pattern of a negative number, and read_pick casts it back: -1 travels
    // as eight bytes of FF.
    if (auto* p = std::get_if<engine::play::PickNumber>(&pick))
        w.u64(static_cast<std::uint64_t>(p->value));
}

inline engine::play::Pick read_pick(ks1::image::Cursor& c) {
    // These case numbers have to equal the variant indexes that write_pick stores, so reordering
    // the alternatives of Pick means changing them too.
    switch (c.enum_tag(4)) {
        case 0:
            return engine::play::PickId{c.read_string()};
        case 1: {
            // Read in a statement of its own because the id's bytes come before the quantity.
            std::string id = c.read_string();
            return engine::play::PickRow{std::move(id), c.u32()};
        }
        case 2:
            return engine::play::PickText{c.read_string()};
        default:
            return engine::play::PickNumber{static_cast<std::int64_t>(c.u64())};
    }
}

inline engine::Bytes encode_snapshot(const engine::play::Snapshot& s) {
    ks1::image::Writer w;
    w.str(s.id);
    w.str(s.name);
    w.str(s.created);
    w.str(s.build);
    w.str(s.root.gamefiles);
    w.opt(s.root.image, [](auto& w, const engine::Bytes& b) { w.bytes(b); });
    w.opt(s.root.scenario, [](auto& w, const std::string& t) { w.str(t); });
    w.u32(s.root.start_tick);
    w.u8(static_cast<std::uint8_t>(s.root.kind));
    w.u32(s.journal.hash_version);
    // The entry fields here pair one for one with the reads in decode_snapshot's list lambda.
    w.list(s.journal.entries, [](auto& w, const engine::play::JournalEntry& e) {
        w.str(e.decision);
        write_pick(w, e.pick);
        w.str(e.before);
        w.opt(e.after, [](auto& w, const std::string& t) { w.str(t); });
        w.opt(e.label_hash, [](auto& w, std::uint32_t v) { w.u32(v); });
        w.u32(e.requested);
        w.u32(e.used);
        w.u32(e.remaining);
    });
    w.str(s.hash);
    w.u64(s.sequence);
    return w.take();
}

// The snapshot, or none when the bytes do not hold one.
inline std::optional<engine::play::Snapshot> decode_snapshot(ks1::image::Cursor& c) {
    engine::play::Snapshot s;
    s.id = c.read_string();
    s.name = c.read_string();
    s.created = c.read_string();
    s.build = c.read_string();
    s.root.gamefiles = c.read_string();
    s.root.image = ks1::image::read_opt(c, ks1::image::read_bytes);
    s.root.scenario = ks1::image::read_opt(c, ks1::image::read_str);
    s.root.start_tick = c.u32();
    s.root.kind = static_cast<engine::play::RootKind>(c.enum_tag(3));
    s.journal.hash_version = c.u32();
    s.journal.entries = ks1::image::read_vec(c, [](ks1::image::Cursor& c) {
        engine::play::JournalEntry e;
        e.decision = c.read_string();
        // The pick sits between the decision and the before text, and its length depends on its
        // tag, so a wrong tag misplaces the rest of the entry.
        e.pick = read_pick(c);
        e.before = c.read_string();
        e.after = ks1::image::read_opt(c, ks1::image::read_str);
        e.label_hash = ks1::image::read_opt(c, [](ks1::image::Cursor& c) { return c.u32(); });
        e.requested = c.u32();
        e.used = c.u32();
        e.remaining = c.u32();
        return e;
    });
    s.hash = c.read_string();
    s.sequence = c.u64();
    // The reads above are not checked one by one; the cursor is asked once here, and a partly
    // filled snapshot is dropped. Bytes left after the sequence number are no failure: the cursor
    // stays in front of them, and the journal target takes them as a cell answer.
    if (!c.ok()) return std::nullopt;
    return s;
}

}  // namespace fuzz
