#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "ks1/stage_state/orders.h"
#include "ks1/stage_state/round.h"
#include "ks1/ui/hover_info.h"

// What the user interface is told of one moment of the game: which kind of screen is up and, on
// the ground, a copy of what the panels need to show the ground view.
namespace ks1::scene {

enum class ScreenKind : std::uint8_t { Picture, Startup, Cg, Ground, Intro, Record, Space };

// The screen kind of a mode byte 0..6; other values read as Ground.
ScreenKind screen_kind_of(std::uint8_t mode);

// The map unit the viewport has selected: its id and the part of it.
struct SceneSelection {
    std::uint32_t id = 0;
    std::uint16_t part = 0;
    bool operator==(const SceneSelection&) const = default;
};

// The ground map of a scene: shared by the scenes of one level through an atomic reference
// count, never changed once built.
struct SceneMap {
    engine::Bytes cells;         // rows x cols cells of 3 bytes: flags, tile, attribute
    std::uint16_t rows = 0;      // sector rows x 12
    std::uint16_t cols = 0;      // sector columns x 20
    std::uint16_t map_cols = 0;  // the image's map row length in cells
    std::uint8_t floor = 0;
    std::uint8_t map_letter = 0;

    bool operator==(const SceneMap&) const = default;
};

// One cell of a scene map: its flags byte, and its tile (low byte) and attribute (high byte).
struct MapCell {
    std::uint8_t flags = 0;
    std::uint16_t tile = 0;
    bool operator==(const MapCell&) const = default;
};

// What the party combat adds to a ground scene; empty (`present` false) outside it.
struct CombatLayer {
    bool present = false;
    std::vector<round::Unit> turn_queue;
    std::string strip;
    std::vector<std::string> log_tail;  // the last 8 log lines, oldest first
    std::vector<std::string> log_head;  // the first 8 log lines: the agents' message list
    std::vector<std::string> log;
    std::uint32_t logged = 0;
    round::Fx fx;
    struct SlotTurn {
        std::int32_t mp = 0;
        bool evade = false;
        bool hold = false;
        bool may_move = false;
        bool may_attack = false;
        bool operator==(const SlotTurn&) const = default;
    };
    std::array<SlotTurn, 5> turns{};
    std::array<bool, 5> full_auto{};
    std::optional<round::Unit> acting;
    bool acting_is_member = false;
    bool encounter = false;
    std::uint16_t round = 0;
    std::pair<std::int32_t, std::int32_t> pools{};
    std::string points_left;
    std::vector<std::pair<round::Cell, std::uint8_t>> path;
    std::optional<orders::Menu> menu;
    std::string hover_text;
    std::string aim_text;
    orders::HoverInfo hover;
    std::vector<round::Cell> pending_cells;
    std::array<std::string, 5> member_targets;
    std::array<std::optional<round::Cell>, 5> member_destinations;
    std::uint32_t alerted_count = 0;
    std::uint8_t selected = 0;

    // What the panels read of the fight besides; filled by the combat state.
    bool squad_fight = false;
    bool squad_turn = false;  // the squad's turn is being ordered
    bool turn_open = false;
    std::uint8_t phase = 0;            // bit 0: the skip hint applies; 2: choosing who goes first
    std::array<std::string, 2> texts;  // the first and second combat texts
    engine::Bytes hint;                // its first byte decides the "party first" hint
    bool menu_marker = false;          // a combat menu is open
    std::array<std::string, 5> order_icons;  // per member, its pending order's icon name
    struct Marker {
        std::int16_t row = 0, col = 0;
        std::uint8_t kind = 0;  // 0..4
        bool operator==(const Marker&) const = default;
    };
    std::vector<Marker> markers;
    std::vector<round::Cell> target_squares;
    struct MarkedCell {
        std::int16_t row = 0, col = 0;
        bool colour = false;
        std::uint8_t state = 2;  // 2: none; bit 0: show the corner mark
        bool operator==(const MarkedCell&) const = default;
    };
    MarkedCell marked;
    struct FlagMarker {
        bool present = false;
        std::int16_t row = 0, col = 0;
        bool operator==(const FlagMarker&) const = default;
    };
    std::array<FlagMarker, 5> flags{};  // one per party slot
    std::uint8_t alert = 0;             // bit 0
    std::optional<bool> hover_in_view;  // whether the hovered target is in view; none: unknown
    std::vector<std::string> details;   // the detail texts of the hovered target

    bool operator==(const CombatLayer&) const = default;
};

using WalkerRecord = std::array<std::uint8_t, 86>;
using NpcRecord = std::array<std::uint8_t, 46>;
using ObjectRecord = std::array<std::uint8_t, 9>;

// One moment of the game as the user interface reads it. Ground scenes copy what the panels,
// the agent tools and the help need from the image; other kinds carry only their kind and the
// few values their stage fills in.
struct Scene {
    Scene() = default;
    explicit Scene(ScreenKind screen) : kind(screen) {}

    ScreenKind kind = ScreenKind::Ground;
    std::shared_ptr<const SceneMap> map = std::make_shared<const SceneMap>();
    std::array<WalkerRecord, 5> walkers{};
    std::vector<NpcRecord> npcs;
    std::vector<ObjectRecord> objects;
    engine::Bytes party;
    engine::Bytes message;  // the 64 bytes of the message cells
    CombatLayer combat;
    std::optional<std::uint32_t> ticks;
    std::optional<std::uint16_t> countdown;
    std::optional<std::uint16_t> talk_npc;
    std::optional<std::uint16_t> spare;
    bool sound_off = false;  // the game's own Sound switch is off
    std::uint8_t event = 0;
    std::uint16_t view_top = 0;   // the map view's top row, in half cells
    std::uint16_t view_left = 0;  // the map view's left column, in half cells
    std::uint16_t row = 0;
    std::uint16_t col = 0;
    std::uint16_t facing = 0;
    std::uint16_t walker = 0;
    bool broken = false;
    std::uint8_t level = 0;  // with the level ids, the level's identity
    std::uint8_t vehicle = 0;
    std::uint8_t ds_00e7 = 0;
    std::uint8_t spare_flag = 0;
    std::uint8_t monster_count = 0;
    std::uint16_t ds_0285 = 0;
    std::uint16_t ds_0287 = 0;
    std::uint16_t ds_641a = 0;
    bool ds_00e3_set = false;
    bool dark = false;
    std::uint8_t ds_6c42 = 0;
    std::uint8_t orders_mode = 0;
    std::uint8_t ds_6d11 = 0;
    std::uint8_t text_colour = 0;
    std::uint8_t pen = 0;                     // the drawing pen, image byte 21192
    std::array<std::uint8_t, 64> pictures{};  // the picture table, image bytes 19678..19741
    std::uint16_t animation = 0;              // the animation word, image word 25626
    std::string status;                       // a status text
    std::vector<std::string> hover_texts;

    // What the window's panels read besides.
    std::uint32_t step = 0;  // the number of the step the scene belongs to
    std::optional<SceneSelection> selection;
    std::array<std::uint16_t, 2> level_ids{};  // the level's two ids
    std::uint8_t level_flag = 0;
    std::uint8_t zoom = 0;
    bool fight = false;       // a party fight is on
    bool in_combat = false;   // the real-time combat flag: ground byte 6D0E or 6D0F is set
    bool station = false;     // a space scene shows a ship station
    std::uint8_t acting = 0;  // the acting member's index
    std::vector<engine::Bytes> members;  // the first byte of an entry: the member is present
    std::vector<std::uint8_t> party_masks;
    std::uint32_t message_count = 0;           // the message lines the game has produced so far
    std::vector<std::string> messages;         // the latest lines
    std::vector<std::string> message_history;  // every line, when the game keeps them
    std::vector<std::vector<std::string>> text_lists;  // texts the panels search

    // The level record is empty: no ids, no byte, no flag.
    bool no_level() const {
        return level_ids == std::array<std::uint16_t, 2>{} && level == 0 && level_flag == 0;
    }
};

// An empty scene of a kind: every list empty, every number 0.
Scene new_scene(ScreenKind kind);

// The cell at (row, col): nothing outside the map or past the cells kept.
std::optional<MapCell> map_cell(const SceneMap& map, std::int32_t row, std::int32_t col);

}  // namespace ks1::scene
