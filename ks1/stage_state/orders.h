#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ks1/stage_state/round.h"

namespace ks1::orders {

// What an order is aimed at.
namespace target {
struct Object {
    std::uint8_t id = 0;  // an object lying on the map
    bool operator==(const Object&) const = default;
};
struct Portrait {
    std::uint8_t slot = 0;  // a member's portrait in the party strip
    bool operator==(const Portrait&) const = default;
};
}  // namespace target
using Target = std::variant<round::Cell, round::Unit, target::Object, target::Portrait>;

enum class MoveMode : std::uint8_t { Auto, Run, Evade, Walk };

// The order operations; the value is the operation's tag.
enum class OpKind : std::uint8_t {
    Move,
    HoldHere,
    Fire,
    SetTarget,
    Converse,
    Take,
    Select,
    Reload,
    SwapHand,
    FireMode,
    Hold,
    Character,
    Party,
    Vehicle,
    Later,
    FullAuto,
    Rapid,
    Pinpoint,
    Melee,
    Disarm,
    Throw,
    Launch,
    Advance,
    HoldFire,
    HoldRun,
    Tactics,
    Look,
};
inline constexpr int kOpKinds = 27;

// The short tags of the orders that are not available yet; a `Later` operation names one.
inline constexpr std::string_view kLaterTags[] = {"P15", "P16", "P22"};

// An order operation. Only the field of its own kind is meaningful; the others keep their
// defaults, so that equal operations compare equal.
struct Op {
    OpKind kind = OpKind::Move;
    MoveMode move = MoveMode::Auto;  // Move
    std::uint8_t slot = 0;           // Select, Character: a party slot
    std::string_view later{};        // Later: one of kLaterTags, shared, never owned

    static Op of(OpKind kind) { return Op{.kind = kind}; }
    static Op moving(MoveMode mode) { return Op{.kind = OpKind::Move, .move = mode}; }
    static Op select(std::uint8_t slot) { return Op{.kind = OpKind::Select, .slot = slot}; }
    static Op character(std::uint8_t slot) { return Op{.kind = OpKind::Character, .slot = slot}; }
    static Op deferred(std::string_view tag) { return Op{.kind = OpKind::Later, .later = tag}; }

    bool operator==(const Op&) const = default;
};

struct MenuItem {
    std::uint8_t key = 0;  // character code of the key that picks the entry
    std::string label;
    Op op;
    std::optional<std::string> grey;  // present: shown greyed out, picking it reports this

    bool operator==(const MenuItem&) const = default;
};

// An open order menu for one target.
struct Menu {
    Target target;
    std::vector<MenuItem> items;
    std::uint64_t default_item = 0;  // index into items of the entry the confirm key runs

    bool operator==(const Menu&) const = default;
};

// The order front's selection state.
struct OrdersState {
    std::array<bool, 5> full_auto{};
    std::optional<Menu> menu;
    std::string hover;
    std::vector<std::pair<round::Cell, std::uint8_t>> path;  // previewed cells with their grade
    std::optional<Target> target;
    std::optional<Target> hovered;

    bool operator==(const OrdersState&) const = default;
};

}  // namespace ks1::orders
