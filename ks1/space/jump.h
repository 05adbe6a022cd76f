#pragma once

#include <array>
#include <cstdint>
#include <variant>
#include <vector>

#include "engine/core/result.h"

// The jump between star systems as the 1990 space program runs it: the tables of the space
// image it reads (names, reach masks, map cells, label rows), the menu they give for a party,
// and the jump routine, which asks its host for every drawing, input, random number and clock
// read through one request at a time and otherwise works only on its own copies.
namespace ks1::jump {

using engine::Bytes;
using engine::ByteView;

// Image offsets of the jump tables.
inline constexpr std::uint16_t kReachMasks = 376;        // three tables of eight bytes
inline constexpr std::uint16_t kArrivalWords = 945;      // u16 a system
inline constexpr std::uint16_t kNamePointers = 1153;     // far pointers, 4 bytes a system
inline constexpr std::uint16_t kMapCells = 1310;         // four i16 a menu position
inline constexpr std::uint16_t kLabelRows = 1374;        // twelve 9-byte rows
inline constexpr std::uint16_t kPositionSystems = 1482;  // the system at each menu position
inline constexpr std::uint16_t kSystemRows = 1490;       // the label row of each system
inline constexpr std::uint16_t kCancelPosition = 1497;   // read for a cancelled menu
inline constexpr std::size_t kTablesEnd = 1498;

// Refusal codes: the image offsets of the refusal messages.
inline constexpr std::uint16_t kNoFuel = 4916;
inline constexpr std::uint16_t kNoDrive = 4934;
inline constexpr std::uint16_t kNoJumpProgram = 4948;
inline constexpr std::uint16_t kNoNavigation = 4972;

inline constexpr std::size_t kSystemByte = 6;
inline constexpr std::size_t kWorldByte = 7;
inline constexpr std::size_t kDriveByte = 193;
inline constexpr std::size_t kFuelByte = 252;
inline constexpr std::size_t kDayWord = 3972;
inline constexpr std::uint8_t kLeastFuel = 87;
inline constexpr std::uint8_t kLowFuel = 102;  // up to this a misjump may happen

// One label row of the jump screen; colour 0xFF ends a drawn list.
struct JumpRow {
    Bytes label;
    std::int16_t y = 0;
    std::int16_t x = 0;
    std::uint8_t colour = 0;

    bool operator==(const JumpRow&) const = default;
};

using Cell = std::array<std::int16_t, 4>;  // y, x, height, width

struct JumpTables {
    std::array<Bytes, 8> names;
    std::array<JumpRow, 12> rows;
    Bytes image;  // the whole image as read: later texts come from here
    std::array<std::uint8_t, 24> reach_masks{};
    std::array<std::uint16_t, 8> arrival_words{};
    std::array<Cell, 8> cells{};
    std::array<std::uint8_t, 8> position_systems{};
    std::array<std::uint8_t, 8> system_rows{};
};

struct JumpMenu {
    std::vector<std::uint8_t> reachable;  // menu positions, increasing; never empty
    std::array<JumpRow, 12> rows;         // reachable ones in colour 6, the current one in 4
    std::uint16_t blocked = 0;
    std::uint16_t refusal_code = kNoFuel;  // meaningful only when blocked
    std::uint8_t drive_table = 0;
    std::uint8_t level = 0;  // of the jump program: 0 none, 1 or 2
    std::uint8_t reach_mask = 0;
};

// The eight image words the routine works on, in the order of state::space_jump_values.
struct JumpView {
    std::uint16_t view_mode = 0;
    std::uint16_t day = 0;
    std::uint16_t arrival = 0;
    std::uint16_t scroll = 0;
    std::uint16_t second_scroll = 0;
    std::uint16_t status_row = 0;
    std::uint16_t ship_item = 0;
    std::uint16_t overlay = 0;

    static JumpView from_words(const std::array<std::uint16_t, 8>& w) {
        return {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
    }
    std::array<std::uint16_t, 8> words() const {
        return {view_mode, day, arrival, scroll, second_scroll, status_row, ship_item, overlay};
    }
    bool operator==(const JumpView&) const = default;
};

// The requests; a request's kind is its index in JumpOp.
namespace op {
struct ShowHidden {};
struct SetWord18536 {
    std::uint16_t value = 0;
};
struct SetWindow {
    std::array<std::uint16_t, 4> words{};
};
struct DrawItem {
    std::uint16_t item = 0;
    std::int16_t y = 0, x = 0;
};
struct DrawRows {
    std::vector<JumpRow> rows;
};
struct SetColour {
    std::uint16_t value = 0;
};
struct SetCursor {
    std::int16_t y = 0, x = 0;
};
struct Print {
    Bytes text;
};
struct FillRect {
    std::int16_t y = 0, x = 0, height = 0, width = 0;
    std::uint8_t colour = 0;
};
struct Present {};
struct Menu {
    std::vector<Cell> cells;
    Bytes title;
    std::int16_t initial = 0;
    std::uint16_t normal = 0, highlight = 0;
};
struct Random {};
struct LoadSystem {
    std::uint8_t system = 0;
};
struct Arrive {};
struct DrawInSystem {
    std::uint16_t value = 0;
};
struct HidePointer {};
struct UpdateView {
    std::uint16_t value = 0;
};
struct DrawStatus {
    std::uint16_t row = 0;
    std::uint8_t colour = 0;
};
struct UpdateQuarter {};
struct CopyForward {
    std::int16_t row = 0, column = 0, rows = 0, bytes = 0;
};
struct CopyBack {
    std::int16_t row = 0, column = 0, rows = 0, bytes = 0;
};
struct Animate {};
struct DrawShipMarker {
    std::uint16_t value = 0;
};
struct ReadClock {};
struct SetPalette {
    std::uint16_t index = 0;
    std::uint8_t value = 0;
};
}  // namespace op

using JumpOp =
    std::variant<op::ShowHidden, op::SetWord18536, op::SetWindow, op::DrawItem, op::DrawRows,
                 op::SetColour, op::SetCursor, op::Print, op::FillRect, op::Present, op::Menu,
                 op::Random, op::LoadSystem, op::Arrive, op::DrawInSystem, op::HidePointer,
                 op::UpdateView, op::DrawStatus, op::UpdateQuarter, op::CopyForward, op::CopyBack,
                 op::Animate, op::DrawShipMarker, op::ReadClock, op::SetPalette>;

// What the routine reaches the space stage through: one request with the routine's copies of
// the view words and the party block, answered with a value or an error text.
class JumpPort {
public:
    virtual ~JumpPort() = default;
    virtual engine::Result<std::int32_t> perform(JumpOp request, JumpView& view, Bytes& party) = 0;
    // Lets one waiting step of the jump animation pass.
    virtual void wait_step() = 0;
};

engine::Result<JumpTables> read_system_rows(ByteView image);
engine::Result<Bytes> read_string(const JumpTables& tables, std::uint16_t offset);
bool has_program(ByteView party, std::uint16_t id);
engine::Result<JumpMenu> read_menu_tables(ByteView party, const JumpTables& tables);
// The map cell of each reachable position, in menu order.
std::vector<Cell> reachable_cells(const JumpMenu& menu, const JumpTables& tables);

// The jump routine; the view and party copies are changed in place, also up to a failure.
engine::Result<void> jump_menu(JumpPort& host, JumpView& view, Bytes& party,
                               const JumpTables& tables);

}  // namespace ks1::jump
