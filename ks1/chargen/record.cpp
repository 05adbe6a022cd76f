/*
 * Converts the character under generation into the 256-byte roster record, and moves the roster
 * between file bytes, image and record table. The roster is held twice: load_roster() fills both
 * copies, while roster_file_bytes() and encode_party_slots() read only the table. An item slot
 * holds the item number plus one, so zero means empty. character_from_image() and
 * drop_placed_weapons() must walk the possessions and slots in the same order, or the wrong
 * weapons would be dropped.
 */
#include "ks1/chargen/record.h"

#include <algorithm>
#include <limits>

namespace ks1::record {

namespace {

constexpr std::size_t kSkillLevels = 41;  // record byte of skill slot 0
constexpr std::size_t kItemSlots = 204;   // 23 item-slot words
constexpr std::size_t kSlotCount = 23;
constexpr std::size_t kLastFilledSlot = 18;
// Fills the second slot of a weapon; being nonzero, it also keeps the pass for other items from
// using that slot.
constexpr std::uint16_t kPairedSlot = 0xFFFF;
constexpr std::uint8_t kNoPossession = 0xFF;

// Weapon kinds take two item slots.
bool is_weapon(const CgTables& image, std::uint8_t item) {
    const std::uint8_t type = tables::item_type(image, item);
    return type == 8 || type == 12 || type == 13 || type == 15;
}

// The slot after a weapon placed at p.
unsigned next_weapon_slot(unsigned p) {
    // Starting at 0 the weapons land on 0, 3, 6, 9, 11, 14, 16 and 18, which leaves 2, 5, 8 and 13
    // free for single items.
    return p == 0 || p == 3 || p == 6 || p == 11 ? p + 3 : p + 2;
}

void put_u16(CharacterRecord& r, std::size_t at, std::uint16_t v) {
    r[at] = static_cast<std::uint8_t>(v);
    r[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

std::optional<RecordTable> zeroed_table(std::size_t record_size, std::size_t count) {
    // Dividing first keeps the product from overflowing; the zero test avoids a division by zero.
    if (record_size != 0 && count > std::numeric_limits<std::size_t>::max() / record_size)
        return std::nullopt;
    RecordTable t;
    t.bytes.assign(record_size * count, 0);
    t.in_use.assign(count, 0);
    t.record_size = record_size;
    t.count = count;
    return t;
}

Roster new_roster(const CgTables& image) {
    Roster roster;
    roster.records = *zeroed_table(kRecordBytes, kRosterSlots);
    roster.tables = image;
    roster.cascades = tables::cascade_lists(image);
    return roster;
}

CharacterRecord character_from_image(const CgCharacter& c, const SkillList& skills,
                                     const CgTables& image,
                                     std::span<const std::uint8_t, 20> previous) {
    using namespace cgchar;
    CharacterRecord r{};
    std::copy(previous.begin(), previous.end(), r.begin());
    std::size_t len = 0;
    while (len < kNameLength && c[kName + len] != 0) ++len;
    std::copy_n(c.begin() + kName, len, r.begin());
    // Only the name and its terminator replace the previous bytes, so what followed them in the
    // old 20-byte field stays.
    r[len] = 0;
    for (std::size_t k = 0; k < 6; ++k) r[20 + k] = r[26 + k] = c[kCharacteristics + k];
    r[32] = c[kService];
    r[33] = c[kRank];
    r[34] = c[kAge];
    const auto derived = static_cast<std::uint8_t>(c[kDerived] + c[kDerived + 1]);
    r[35] = derived;
    r[36] = c[kDerived];
    r[37] = derived;
    r[38] = 45;
    const unsigned pay = c[kRetirementPay] | c[kRetirementPay + 1] << 8;
    // The sum is divided as whole numbers: a pay of 228 gives 0, and 229 gives 240 / 240 = 1.
    r[39] = static_cast<std::uint8_t>((pay + 11) / 240);
    r[40] = c[kBadge];
    put_u16(r, 250, 30);
    std::copy_n(c.begin() + kCash, 4, r.begin() + 252);
    for (const auto& [skill, level] : skills) {
        const std::uint8_t slot = tables::skill_slot(image, skill);
        // Slot 0xFF means the skill has no place in the record; the modulo keeps the index inside
        // the 256 bytes.
        if (slot != 0xFF) r[(kSkillLevels + slot) % 256] = level;
    }

    std::array<std::uint16_t, kSlotCount> slots{};
    unsigned p = 0;
    // The decrement in the test makes the loop visit 45 down to 30, both included.
    for (std::size_t at = kLastPossession + 1; at-- > kFirstPossession;) {
        const std::uint8_t item = c[at];
        if (item == kNoPossession || !is_weapon(image, item)) continue;
        slots[p] = static_cast<std::uint16_t>(item + 1);
        slots[p + 1] = kPairedSlot;
        const unsigned placed = p;
        p = next_weapon_slot(p);
        // A weapon at slot 18 is the last: its pair fills 18 and 19, and the next start would lie
        // beyond kLastFilledSlot.
        if (placed > 16) break;
    }
    // Other items go in after the weapons, into the lowest free slots up to 18; those that find
    // none are left out of the record.
    std::size_t q = 0;
    for (std::size_t at = kLastPossession + 1; at-- > kFirstPossession;) {
        const std::uint8_t item = c[at];
        if (item == kNoPossession || is_weapon(image, item)) continue;
        while (q <= kLastFilledSlot && slots[q] != 0) ++q;
        if (q > kLastFilledSlot) break;
        slots[q] = static_cast<std::uint16_t>(item + 1);
    }
    for (std::size_t s = 0; s < kSlotCount; ++s) put_u16(r, kItemSlots + 2 * s, slots[s]);
    return r;
}

CharacterRecord finish_character(Roster& roster, CgScreen& screen, const SkillList& skills,
                                 const CharacterRecord& previous) {
    CgCharacter c{};
    const auto buffer = screen.record_buffer();
    std::copy(buffer.begin(), buffer.end(), c.begin());
    return character_from_image(c, skills, roster.tables,
                                std::span<const std::uint8_t, 20>(previous.data(), 20));
}

void drop_placed_weapons(std::span<std::uint8_t, kCgCharacterBytes> c, const CgTables& image,
                         std::uint8_t counter) {
    unsigned p = counter;
    for (std::size_t at = cgchar::kLastPossession + 1; at-- > cgchar::kFirstPossession;) {
        if (c[at] == kNoPossession || !is_weapon(image, c[at])) continue;
        c[at] = kNoPossession;
        // The same stop as `placed > 16` in character_from_image(), tested before p moves on.
        const bool last = p + 2 > kLastFilledSlot;
        p = next_weapon_slot(p);
        if (last) break;
    }
}

Loaded load_roster(RecordTable& table, const CgTables& image, engine::ByteView file) {
    const std::span<std::uint8_t> ds = image.ds();
    // An empty file leaves the count cell as it was, cut to 15, and no record bytes are copied.
    if (!file.empty()) ds[kCount] = std::min<std::uint8_t>(file[0], kRosterSlots);
    const std::uint8_t c = std::min<std::uint8_t>(ds[kCount], kRosterSlots);
    ds[kCount] = c;
    for (std::size_t n = 0; n < kRosterSlots; ++n) ds[kInUse + n] = n < c ? 1 : 0;
    for (std::size_t n = 0; n < c; ++n) {
        const std::size_t from = 1 + kRecordBytes * n;
        if (from >= file.size()) break;
        // A file that ends inside a record fills only the start of it; the remaining bytes keep
        // their former content.
        const std::size_t len = std::min(kRecordBytes, file.size() - from);
        std::copy_n(file.begin() + from, len, ds.begin() + kRecords + kRecordBytes * n);
        if (n < table.count && table.record_size == kRecordBytes)
            std::copy_n(file.begin() + from, len, table.record(n).begin());
    }
    ds[kNextSlot] = c;
    ds[kNextSlot + 1] = 0;
    for (std::size_t n = 0; n < kRosterSlots && n < table.in_use.size(); ++n)
        table.in_use[n] = ds[kInUse + n] != 0 ? 1 : 0;
    return {c, c};
}

engine::bin::Decoded<std::vector<engine::chars::Record>> collect_used(
    std::span<const std::uint8_t> in_use, const RecordTable& table) {
    std::vector<engine::chars::Record> out;
    for (std::size_t n = 0; n < in_use.size() && n < table.count; ++n) {
        // Just the value 1 counts as used. The first record that does not parse fails the whole
        // collection, so no partial list is returned.
        if (in_use[n] != 1) continue;
        const engine::ByteView bytes(table.bytes.data() + n * table.record_size, table.record_size);
        auto parsed = engine::bin::parse_exact(bytes, engine::chars::read_record);
        if (!parsed) return engine::bin::fail(parsed.error());
        out.push_back(*parsed);
    }
    return out;
}

engine::bin::Decoded<engine::Bytes> roster_file_bytes(const RecordTable& table) {
    auto records = collect_used(table.in_use, table);
    if (!records) return engine::bin::fail(records.error());
    return engine::chars::write_file(*records);
}

std::array<std::optional<CharacterRecord>, kPartySize> encode_party_slots(const Roster& roster) {
    std::array<std::optional<CharacterRecord>, kPartySize> party;
    const RecordTable& t = roster.records;
    for (std::size_t k = 0; k < kPartySize; ++k) {
        const std::size_t slot = roster.party[k];
        // Party bytes count from 1: byte 3 names record 2, whose data starts at (3 - 1) * 256 =
        // 512. A number beyond the table gives an empty party place.
        if (slot == 0 || t.record_size != kRecordBytes || t.count < slot ||
            t.bytes.size() < slot * kRecordBytes)
            continue;
        CharacterRecord r{};
        std::copy_n(t.bytes.begin() + (slot - 1) * kRecordBytes, kRecordBytes, r.begin());
        party[k] = r;
    }
    return party;
}

}  // namespace ks1::record
