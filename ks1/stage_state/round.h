#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ks1::round {

// A cell of the current ground map.
struct Cell {
    std::int16_t row = 0;
    std::int16_t col = 0;

    auto operator<=>(const Cell&) const = default;
};

// One combatant: a party member by slot 0..4, or an NPC by its 1-based 1990 record number.
struct Unit {
    enum class Kind : std::uint8_t { Skyfarer, Npc };
    Kind kind = Kind::Skyfarer;
    std::uint8_t index = 0;

    auto operator<=>(const Unit&) const = default;
};

enum class Side : std::uint8_t { Party, Npcs };

// Inclusive rows r0..r1 and columns c0..c1 on the encounter's level.
struct Rect {
    std::int16_t r0 = 0;
    std::int16_t c0 = 0;
    std::int16_t r1 = 0;
    std::int16_t c1 = 0;

    bool operator==(const Rect&) const = default;
};

// What starts an encounter.
namespace start {
struct Sight {
    bool operator==(const Sight&) const = default;
};
struct Area {
    Rect rect;
    bool operator==(const Area&) const = default;
};
// A start kind that the round code never starts; the text keeps its name.
struct Unsupported {
    std::string name;
    bool operator==(const Unsupported&) const = default;
};
}  // namespace start
using EncounterStart = std::variant<start::Sight, start::Area, start::Unsupported>;

// How an encounter ends.
namespace ending {
struct Open {
    std::uint16_t rounds = 0;
    bool operator==(const Open&) const = default;
};
struct Locked {
    std::optional<Rect> escape;
    bool operator==(const Locked&) const = default;
};
}  // namespace ending
using EncounterEnd = std::variant<ending::Open, ending::Locked>;

// Which NPCs take turns.
namespace boundary {
struct Radius {
    std::int32_t cells = 0;
    bool operator==(const Radius&) const = default;
};
struct Area {
    Rect rect;
    bool operator==(const Area&) const = default;
};
struct Level {
    bool operator==(const Level&) const = default;
};
struct Screen {
    bool operator==(const Screen&) const = default;
};
}  // namespace boundary
using EncounterBoundary =
    std::variant<boundary::Radius, boundary::Area, boundary::Level, boundary::Screen>;

enum class Surprise : std::uint8_t { Roll, Attackers, Defenders, None };

// An encounter definition.
struct Def {
    std::string id;
    EncounterStart start;
    EncounterEnd end;
    EncounterBoundary boundary;
    std::optional<std::vector<std::uint8_t>> participants;  // nothing: every hostile NPC in bounds
    bool auto_break = false;
    bool allow_save = false;
    Surprise surprise = Surprise::Roll;
    Side attacker = Side::Party;
    std::uint16_t alerted_rounds = 0;

    bool operator==(const Def&) const = default;
};

// The running fight.
struct Encounter {
    std::string def;
    std::uint16_t round = 0;
    Side side = Side::Party;
    Side first = Side::Party;
    bool choosing = false;
    std::optional<Side> surprised;
    std::uint16_t quiet = 0;
    bool grouped = false;
    bool group_moved = false;
    std::pair<std::int32_t, std::int32_t> pools{};  // Tactics pools of the party and the NPCs
    std::vector<std::uint8_t> npc_start;
    bool withdrawing = false;
    std::uint16_t morale_round = 0;
    std::optional<std::pair<std::uint8_t, std::uint8_t>> interrupt;  // NPC, interrupting slot

    bool operator==(const Encounter&) const = default;
};

// The turn record of one party slot for the current round.
struct Turn {
    bool moved = false;
    bool attacked = false;
    bool done = false;
    bool hold = false;
    std::uint8_t speed = 0;  // 0 not moved, 1 walking, 2 running
    bool evade = false;
    std::int32_t mp = 0;

    bool operator==(const Turn&) const = default;
};

// One NPC's combat state.
struct NpcSt {
    std::optional<std::string> role;
    std::map<std::string, std::int32_t> skills;
    bool engaged = false;
    std::optional<std::uint16_t> alerted;
    std::uint16_t alert_full = 0;
    std::optional<Cell> last_seen;
    std::uint8_t speed = 0;
    bool acted = false;
    std::uint16_t clip = 0;
    bool reload = false;
    bool routed = false;

    bool operator==(const NpcSt&) const = default;
};

struct Shot {
    Cell from;
    Cell to;
    std::uint8_t result = 0;

    bool operator==(const Shot&) const = default;
};

struct Hit {
    Unit unit;
    Cell cell;
    std::int32_t damage = 0;

    bool operator==(const Hit&) const = default;
};

// The effects of the last action, for the scene and panels.
struct Fx {
    std::uint32_t seq = 0;
    std::optional<Unit> unit;
    std::vector<Cell> walk;
    std::vector<Shot> shots;
    std::vector<Hit> hits;
    std::vector<Cell> blasts;

    bool operator==(const Fx&) const = default;
};

// The round state of the party combat.
struct RoundState {
    std::vector<Def> defs;
    std::vector<std::string> done;
    std::optional<Encounter> encounter;
    std::array<Turn, 5> turns{};
    std::map<std::uint8_t, NpcSt> npcs;
    std::string strip;
    std::vector<std::string> log;  // oldest first, at most 64 lines
    std::optional<Unit> acting;
    Fx fx;
    std::uint32_t logged = 0;
    std::optional<std::uint32_t> clock;
    std::uint32_t pending = 0;
    std::uint32_t explore_ticks = 0;
    std::uint32_t walked = 0;

    bool operator==(const RoundState&) const = default;
};

}  // namespace ks1::round
