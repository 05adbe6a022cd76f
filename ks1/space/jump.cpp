/*
 * Takes the jump tables out of a space image, works out from a party block which systems are in
 * reach, and runs a whole jump against a host. read_system_rows comes first, since
 * read_menu_tables and jump_menu both work from its result. jump_menu draws the screen, asks for a
 * destination, changes its party and view copies, and then brings the in-system picture back. Each
 * request carries both copies as they stand at that moment, so a change meant for a request has to
 * be made before it. A failing request ends the routine at once.
 */
#include "ks1/space/jump.h"

#include <algorithm>
#include <utility>

namespace ks1::jump {
namespace {

constexpr std::uint16_t kProgramJumpFar = 3;   // level 2; a rating-2 drive keeps its own table
constexpr std::uint16_t kProgramJumpNear = 9;  // level 1
constexpr std::uint16_t kProgramNavigation = 4;
constexpr std::size_t kProgramSlots = 172;
constexpr std::size_t kProgramSlotCount = 20;

// Texts of the jump screen.
constexpr std::uint16_t kLevelOneText = 4995;
constexpr std::uint16_t kLevelTwoText = 5016;
constexpr std::uint16_t kHeaderText = 5037;
constexpr std::uint16_t kBlockedText = 5050;
constexpr std::uint16_t kLowFuelText = 5068;
constexpr std::uint16_t kAvailableText = 5097;
constexpr std::uint16_t kMenuTitle = 5114;
constexpr std::uint16_t kMisjumpText = 5123;
constexpr std::uint16_t kArrivedText = 5149;

// Reads past the end give 0, so a short party block counts as having no drive, no fuel and no
// programs.
std::uint8_t byte_at(ByteView bytes, std::size_t at) {
    return at < bytes.size() ? bytes[at] : 0;
}

std::uint16_t word_at(ByteView bytes, std::size_t at) {
    return static_cast<std::uint16_t>(byte_at(bytes, at) | byte_at(bytes, at + 1) << 8);
}

void set_byte(Bytes& bytes, std::size_t at, std::uint8_t v) {
    if (at < bytes.size()) bytes[at] = v;
}

op::CopyForward copy_forward() {
    return {0, 0, 200, 40};
}

}  // namespace

engine::Result<Bytes> read_string(const JumpTables& tables, std::uint16_t offset) {
    const Bytes& image = tables.image;
    // An offset equal to the image size passes here, but the search range is then empty and the
    // call fails as unterminated.
    if (offset > image.size()) return engine::fail("jump: string outside DGROUP");
    const auto begin = image.begin() + offset;
    const auto nul = std::find(begin, image.end(), std::uint8_t{0});
    if (nul == image.end()) return engine::fail("jump: unterminated string");
    return Bytes(begin, nul);
}

engine::Result<JumpTables> read_system_rows(ByteView image) {
    // The fixed tables below are indexed directly and rely on this check; text offsets are checked
    // by read_string instead.
    if (image.size() < kTablesEnd) return engine::fail("jump: truncated DGROUP");
    JumpTables t;
    t.image.assign(image.begin(), image.end());
    std::copy_n(image.begin() + kReachMasks, t.reach_masks.size(), t.reach_masks.begin());
    for (std::size_t s = 0; s < 8; ++s) {
        t.arrival_words[s] = word_at(image, kArrivalWords + 2 * s);
        for (std::size_t k = 0; k < 4; ++k)
            t.cells[s][k] = static_cast<std::int16_t>(word_at(image, kMapCells + 8 * s + 2 * k));
        t.position_systems[s] = image[kPositionSystems + s];
        t.system_rows[s] = image[kSystemRows + s];
    }
    for (std::size_t s = 0; s < 8; ++s) {
        // The pointers lie four bytes apart, but only the low word is used, as an offset into the
        // image stored above.
        auto name = read_string(t, word_at(image, kNamePointers + 4 * s));
        if (!name) return std::unexpected(std::move(name.error()));
        t.names[s] = std::move(*name);
    }
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        // A row holds y at 0, x at 2, the text offset at 4 and the colour at 8; row 2 starts at
        // 1374 + 18 = 1392.
        const std::size_t at = kLabelRows + 9 * r;
        JumpRow& row = t.rows[r];
        row.y = static_cast<std::int16_t>(word_at(image, at));
        row.x = static_cast<std::int16_t>(word_at(image, at + 2));
        row.colour = image[at + 8];
        if (const std::uint16_t text = word_at(image, at + 4); text != 0) {
            auto label = read_string(t, text);
            if (!label) return std::unexpected(std::move(label.error()));
            row.label = std::move(*label);
        }
    }
    // Both tables serve as indexes later. The last system row lies at 1490 + 7 = 1497, which is
    // also kCancelPosition, so that byte is checked here too.
    const auto bad = [](std::uint8_t b) { return b > 7; };
    if (std::ranges::any_of(t.position_systems, bad) || std::ranges::any_of(t.system_rows, bad))
        return engine::fail("jump: invalid system row table");
    return t;
}

bool has_program(ByteView party, std::uint16_t id) {
    for (std::size_t i = 0; i < kProgramSlotCount; ++i) {
        const std::uint8_t slot = byte_at(party, kProgramSlots + i);
        // Bit 0x20 must be set and the low four bits must equal the id: 0x23 matches program 3,
        // 0x03 does not.
        if ((slot & 0x20) != 0 && (slot & 0x0F) == id) return true;
    }
    return false;
}

engine::Result<JumpMenu> read_menu_tables(ByteView party, const JumpTables& tables) {
    const std::uint8_t s = byte_at(party, kSystemByte);
    if (s > 7) return engine::fail("jump: system outside 0..7");
    JumpMenu menu;
    const std::uint8_t drive = byte_at(party, kDriveByte) & 3;
    // Drives 0 and 1 both use table 0, drive 2 uses table 1 and drive 3 uses table 2.
    menu.drive_table = drive == 0 ? 0 : static_cast<std::uint8_t>(drive - 1);
    if (has_program(party, kProgramJumpFar)) {
        menu.level = 2;
    } else {
        // Without the far program, table 1 falls back to table 0, while table 2 is kept.
        if (menu.drive_table == 1) menu.drive_table = 0;
        menu.level = has_program(party, kProgramJumpNear) ? 1 : 0;
    }
    const bool navigation = has_program(party, kProgramNavigation);
    const bool fuel = byte_at(party, kFuelByte) >= kLeastFuel;
    menu.blocked = drive != 0 && fuel && menu.level != 0 && navigation ? 0 : 1;
    // The first missing requirement in this order names the refusal; fuel is what remains when the
    // other three are met.
    menu.refusal_code = !navigation       ? kNoNavigation
                        : menu.level == 0 ? kNoJumpProgram
                        : drive == 0      ? kNoDrive
                                          : kNoFuel;
    menu.reach_mask = tables.reach_masks[8 * menu.drive_table + s];
    menu.rows = tables.rows;
    for (std::uint8_t p = 0; p < 8; ++p) {
        // Mask bits are numbered by system but the list holds menu positions: mask 5 admits
        // systems 0 and 2, wherever the table places them. The list is filled even when the jump
        // is blocked.
        if ((menu.reach_mask >> (tables.position_systems[p] & 7) & 1) == 0) continue;
        menu.reachable.push_back(p);
        menu.rows[p].colour = 6;
    }
    // jump_menu takes a random number modulo the size of this list, so it must not be empty.
    if (menu.reachable.empty())
        return engine::fail("jump: empty reachable menu outside oracle contract");
    // This follows the loop so that colour 4 wins over 6 when the current system is itself in
    // reach.
    if (const std::uint8_t r = tables.system_rows[s]; r < menu.rows.size()) menu.rows[r].colour = 4;
    return menu;
}

std::vector<Cell> reachable_cells(const JumpMenu& menu, const JumpTables& tables) {
    std::vector<Cell> cells;
    // The order and length match menu.reachable, so one menu answer indexes both.
    for (const std::uint8_t p : menu.reachable) cells.push_back(tables.cells[p & 7]);
    return cells;
}

engine::Result<void> jump_menu(JumpPort& host, JumpView& view, Bytes& party,
                               const JumpTables& tables) {
    auto menu = read_menu_tables(party, tables);
    if (!menu) return std::unexpected(std::move(menu.error()));
    const auto ask = [&](JumpOp request) { return host.perform(std::move(request), view, party); };
    const auto print = [&](std::uint16_t offset) -> engine::Result<std::int32_t> {
        auto text = read_string(tables, offset);
        if (!text) return std::unexpected(std::move(text.error()));
        return ask(op::Print{std::move(*text)});
    };
    // The jump screen with its labels, the program line and the fuel bar.
    KS_TRY(ask(op::ShowHidden{}));
    KS_TRY(ask(op::SetWord18536{0}));
    KS_TRY(ask(op::SetWindow{{0, 0, 200, 40}}));
    KS_TRY(ask(op::DrawItem{20, 0, 0}));
    KS_TRY(ask(op::DrawRows{{menu->rows.begin(), menu->rows.end()}}));
    KS_TRY(ask(op::SetColour{0}));
    KS_TRY(ask(op::SetCursor{174, 137}));
    if (menu->level == 1) KS_TRY(print(kLevelOneText));
    if (menu->level == 2) KS_TRY(print(kLevelTwoText));
    const std::uint8_t fuel = byte_at(party, kFuelByte);
    if (fuel != 0) KS_TRY(ask(op::FillRect{183, 4, 5, fuel, 9}));
    KS_TRY(ask(op::SetCursor{2, 4}));
    const std::uint8_t cur = byte_at(party, kSystemByte);
    KS_TRY(ask(op::Print{tables.names[cur]}));
    KS_TRY(print(kHeaderText));

    // Whether and how far the ship can jump.
    KS_TRY(ask(op::SetCursor{181, 137}));
    bool misjump = false;
    if (menu->blocked != 0) {
        KS_TRY(print(kBlockedText));
        KS_TRY(ask(op::SetColour{static_cast<std::uint16_t>(view.view_mode == 2 ? 0 : 3)}));
        KS_TRY(ask(op::SetCursor{187, 137}));
        KS_TRY(print(menu->refusal_code));
    } else if (fuel >= kLeastFuel && fuel <= kLowFuel) {
        // This number is drawn only with 87 to 102 fuel. A value of 129 leaves 29 and sets the
        // misjump, 130 leaves 30 and does not.
        KS_LET(r, ask(op::Random{}));
        misjump = static_cast<std::uint16_t>(r) % 100 < 30;
        KS_TRY(print(kLowFuelText));
    } else {
        auto text = read_string(tables, kAvailableText);
        if (!text) return std::unexpected(std::move(text.error()));
        // Byte 5 is overwritten below with 0xB1, 0xB2 or 0xB3 for drive tables 0, 1 and 2, so the
        // text needs at least six bytes.
        if (text->size() <= 5) return engine::fail("jump: short availability message");
        (*text)[5] = static_cast<std::uint8_t>(0xB1 + menu->drive_table);
        KS_TRY(ask(op::Print{std::move(*text)}));
    }
    KS_TRY(ask(op::Present{}));

    // The destination.
    auto title = read_string(tables, kMenuTitle);
    if (!title) return std::unexpected(std::move(title.error()));
    KS_LET(answer, ask(op::Menu{reachable_cells(*menu, tables), std::move(*title), 0, 6, 9}));
    const auto sel = static_cast<std::int16_t>(answer);
    const std::size_t count = menu->reachable.size();
    std::uint8_t position = 0;
    bool real = true;
    if (misjump) {
        KS_LET(r2, ask(op::Random{}));
        // Chance replaces the choice here. With five entries a value of 7 gives entry 2; if that
        // was also the selection, the jump counts as an ordinary one. A cancelled menu does not
        // stop a misjump.
        const std::size_t i = static_cast<std::uint16_t>(r2) % count;
        misjump = sel < 0 || i != static_cast<std::size_t>(sel);
        position = menu->reachable[i];
    } else if (sel == -1) {
        // A cancelled menu still gets a target from the image, but real keeps it from becoming a
        // jump.
        position = tables.image[kCancelPosition];
        real = false;
    } else {
        if (sel < 0 || static_cast<std::size_t>(sel) >= count)
            return engine::fail("jump: selection outside reachable menu");
        position = menu->reachable[static_cast<std::size_t>(sel)];
    }
    if (position > 7) return engine::fail("jump: invalid adjacent cancellation row");
    const std::uint8_t target = tables.position_systems[position];

    const bool go = real && menu->blocked == 0;
    if (go && target != cur) {
        set_byte(party, kSystemByte, target);
        set_byte(party, kWorldByte, 0xFF);
        // The day wraps at 16 bits: 65530 becomes 1. The party copy and view.day are both set
        // before the next request, so the host sees them agree.
        const auto day = static_cast<std::uint16_t>(word_at(party, kDayWord) + 7);
        set_byte(party, kDayWord, static_cast<std::uint8_t>(day));
        set_byte(party, kDayWord + 1, static_cast<std::uint8_t>(day >> 8));
        view.day = day;
        KS_LET(r3, ask(op::Random{}));
        // An odd random number lowers the arrival word by one, an even one leaves it as it is.
        view.arrival = static_cast<std::uint16_t>(tables.arrival_words[target] - (r3 & 1));
        KS_TRY(ask(op::LoadSystem{target}));
        KS_TRY(ask(op::Arrive{}));
        set_byte(party, kFuelByte, static_cast<std::uint8_t>(byte_at(party, kFuelByte) >> 1));
    } else if (target == cur) {
        set_byte(party, kFuelByte, static_cast<std::uint8_t>(byte_at(party, kFuelByte) >> 1));
    }

    // The in-system view again.
    KS_TRY(ask(op::DrawItem{21, 0, 0}));
    KS_TRY(ask(op::DrawInSystem{0xFFFF}));
    KS_TRY(ask(op::HidePointer{}));
    view.scroll = 0xFFFF;
    view.second_scroll = 0xFFFF;
    KS_LET(k, ask(op::UpdateView{1}));
    if (k != 0) KS_TRY(ask(op::DrawStatus{view.status_row, 7}));
    KS_TRY(ask(op::DrawItem{view.ship_item, 100, 128}));
    if (view.overlay != 0)
        KS_TRY(ask(op::DrawItem{static_cast<std::uint16_t>(view.ship_item + 120), 100, 128}));
    KS_TRY(ask(op::UpdateQuarter{}));
    KS_TRY(ask(op::SetCursor{174, 137}));

    // A misjump is told first, even if the ship has moved; it gets no animation and shares the
    // plain ending below.
    if (misjump) {
        KS_TRY(ask(op::SetColour{3}));
        KS_TRY(print(kMisjumpText));
    } else if (go) {
        KS_TRY(ask(op::Present{}));
        KS_TRY(ask(copy_forward()));
        KS_TRY(ask(op::Animate{}));
        KS_TRY(ask(op::SetCursor{174, 137}));
        KS_TRY(ask(op::SetColour{0}));
        KS_TRY(print(kArrivedText));
        view.scroll = 0;
        KS_TRY(ask(op::DrawStatus{view.status_row, 9}));
        // The arrival ends by copying back and returns, leaving out the closing Present and
        // forward copy.
        KS_TRY(ask(op::CopyBack{0, 0, 200, 40}));
        return {};
    }
    KS_TRY(ask(op::Present{}));
    view.scroll = 0;
    KS_TRY(ask(op::DrawStatus{view.status_row, 9}));
    KS_TRY(ask(copy_forward()));
    return {};
#undef KS_JUMP_TRY
#undef KS_JUMP_ASK
}

}  // namespace ks1::jump
