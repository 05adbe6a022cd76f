/*
 * Builds the decision for a combat turn from the combat state and the memory image.
 * offer_combat_turn first settles whether a decision exists and whether a short form is enough,
 * then lists the targets, fetches their entries in one batch and adds options target by target.
 * Most options carry a TurnAction wrapped in a function instead of key events; action_option wraps
 * it and turn_action_of takes it out again. Movement is offered as cells, with a resolver that
 * turns a chosen cell into the same kind of wrapped action. Nothing here changes the game, which
 * is passed as const throughout.
 */
#include "ks1/ground/prompts/turns.h"

#include <algorithm>
#include <any>
#include <array>
#include <memory>

#include <fmt/format.h>

#include "engine/io/profile_scope.h"
#include "ks1/ground/combat/actor_checks.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/paths.h"
#include "ks1/ground/prompts/commands.h"
#include "ks1/machine/memory_access.h"
#include "ks1/play/prompts.h"

namespace ks1::turns {

namespace {

using engine::play::Decision;

constexpr std::uint16_t kNpcCount = 25624;
// The base lies one record before the first, as numbers start at 1: NPC 1 is at 25590 + 46 = 25636
// and NPC 2 at 25682.
constexpr std::uint16_t kNpcRecords = 25590;  // 46-byte NPC records from number 1
constexpr std::uint16_t kNpcBytes = 46;
constexpr std::uint16_t kCurrentMap = 232;
constexpr std::uint16_t kMapPtr = 188;       // far pointer to the 3-byte map cells
constexpr std::uint16_t kMapRows12 = 23610;  // byte: map rows / 12
constexpr std::uint16_t kMapCols = 27947;    // word

// The ground map lives in one segment, 3 bytes a cell: no map holds more cells than this.
constexpr std::uint32_t kMaxMapCells = 0xFFFF / 3;

// Each step is a row change, then a column change; rows grow southward and columns eastward.
constexpr std::pair<std::string_view, engine::play::Cell> kSteps[] = {
    {"northwest", {-1, -1}}, {"north", {-1, 0}},     {"northeast", {-1, 1}}, {"west", {0, -1}},
    {"east", {0, 1}},        {"southwest", {1, -1}}, {"south", {1, 0}},      {"southeast", {1, 1}},
};

// The width is in bytes.
std::uint32_t ds(const GroundGame& game, std::uint16_t at, unsigned width) {
    return state::peek(game, kDataSegment, at, width);
}

// Whether an option from the `first` one on has the id.
bool has_id(const Decision& d, std::string_view id, std::size_t first) {
    return std::any_of(d.options.begin() + static_cast<std::ptrdiff_t>(first), d.options.end(),
                       [&](const auto& o) { return o.id == id; });
}

// add_target_entries, where an entry repeats only an option from the `first` one on.
void add_entries(Decision& prompt, const Target& target, std::string_view text,
                 std::span<const orders::ActionEntry> entries, std::uint8_t acting,
                 std::size_t first) {
    const auto* unit = std::get_if<round::Unit>(&target);
    // An object target holds no Unit, so the pointer is null and own is false.
    const bool own = unit && unit->kind == round::Unit::Kind::Skyfarer && unit->index == acting;
    for (const orders::ActionEntry& e : entries) {
        Verb verb;
        std::string_view verb_id;
        switch (e.kind) {
            case orders::kEntryFire:
                verb = Verb::Fire;
                verb_id = "fire";
                break;
            case orders::kEntryConverse:
                verb = Verb::Converse;
                verb_id = "converse";
                break;
            case orders::kEntryTake:
                verb = Verb::Take;
                verb_id = "take";
                break;
            case orders::kEntryHold:
                // Hold applies to the acting member alone, which is why its id can go without a
                // target text.
                if (!own) continue;
                verb = Verb::Hold;
                verb_id = "hold";
                break;
            default:
                continue;  // moves are offered as cells, other kinds not at all
        }
        std::string id(verb_id);
        // Gives ids such as "fire:npc/3", against plain "hold".
        if (verb != Verb::Hold) {
            id.reserve(verb_id.size() + 1 + text.size());
            id += ':';
            id += text;
        }
        // The first entry with a given id wins; later repeats are dropped.
        if (has_id(prompt, id, first)) continue;
        auto option = action_option(std::move(id), e.label, action::Command{verb, target});
        // An entry with a reason against it is still listed, but disabled.
        option.enabled = !e.reason;
        prompt.options.push_back(std::move(option));
    }
}

// The "menu:<text>" option that opens the target's menu.
void add_menu_option(Decision& prompt, const Target& target, std::string_view text) {
    // Ids look like "menu:npc/3". Items of an open menu use "menu:0" and up, and the two sorts
    // never share a decision because offer_combat_turn returns once it has added an open menu.
    std::string id = "menu:";
    id += text;
    std::string label = "Actions: ";
    label += text;
    prompt.options.push_back(
        action_option(std::move(id), std::move(label), action::OpenMenu{target}));
}

// The distinct object numbers named by byte 0 of the map's cells, ascending; cells that would
// lie past the end of the map's segment are not read.
std::vector<std::uint8_t> object_numbers(const GroundGame& game, MapBounds bounds) {
    const state::FarPtr map = state::peek_far_ptr(game, kMapPtr);
    const std::optional<ByteView> segment = state::plain_segment(game.memory, map.segment);
    std::array<bool, 128> found{};
    const std::uint32_t cells = static_cast<std::uint32_t>(bounds.rows) * bounds.cols;
    // With a direct view of the segment the bytes are read straight from it; otherwise the other
    // branch peeks them one at a time. Both must pick the same cells.
    if (segment) {
        // Past the segment's end the cells read as 0, which names no object.
        const std::uint64_t stop = std::min<std::uint64_t>(segment->size(), 0x10000);
        std::uint64_t at = map.offset;
        for (std::uint32_t i = 0; i < cells && at < stop; ++i, at += 3) {
            const std::uint8_t b = (*segment)[at];
            // Bit 0 is not part of the number, so 10 and 11 both name object 5. Bytes 0 and 1
            // would give number 0, which is no object.
            if (b >= 2) found[(b >> 1) & 0x7F] = true;
        }
    } else {
        for (std::uint32_t i = 0; i < cells; ++i) {
            const std::uint32_t at = map.offset + 3 * i;
            // Offsets are not allowed to wrap to the segment's start, which would read bytes from
            // before the map as cells.
            if (at > 0xFFFF) break;
            const auto b = static_cast<std::uint8_t>(
                state::peek(game, map.segment, static_cast<std::uint16_t>(at), 1));
            if (b >= 2) found[(b >> 1) & 0x7F] = true;
        }
    }
    // Walking the flags by index yields each number once and in ascending order.
    std::vector<std::uint8_t> out;
    for (std::size_t n = 0; n < found.size(); ++n)
        if (found[n]) out.push_back(static_cast<std::uint8_t>(n));
    return out;
}

std::uint32_t step_budget(const GroundGame& game, std::uint8_t m) {
    if (!orders::acting_refusal(game, m)) return 0;
    const round::Turn& turn = game.combat->p1.turns[m];
    // A turn with speed 0 and no move made counts as 10 points, whatever mp holds.
    const std::int32_t mp = turn.speed != 0 || turn.moved ? turn.mp : 10;
    // Evading halves the steps, rounding down: 7 points give 3. Negative points are raised to 0
    // before the unsigned cast, which would otherwise turn them into a huge budget.
    return static_cast<std::uint32_t>(std::max(mp, 0)) >> (turn.evade ? 1 : 0);
}

// Adds no options; it sets the decision's movement and cell_resolver, both drawn from one reach
// calculation so that the cells offered and the routes found agree.
void add_movement(const GroundGame& game, Decision& d, std::uint8_t m) {
    const std::uint32_t budget = step_budget(game, m);
    const MapBounds bounds = map_bounds(game);
    // Shared ownership keeps the grid and cells alive inside the resolver after this function
    // returns.
    auto reach = std::make_shared<ReachContext>();
    orders::ReachGrid& grid = reach->grid;
    grid.height = static_cast<std::uint16_t>(bounds.rows);
    grid.width = static_cast<std::uint16_t>(bounds.cols);
    grid.cells = orders::step_grid(game, m, bounds.rows, bounds.cols);
    grid.start = round::member_cell(game, m);
    grid.present = round::member_is_up(game, m);
    reach->cells = orders::reachable_cells(grid, budget);

    engine::play::Movement movement;
    movement.origin = {grid.start.row, grid.start.col};
    movement.bounds = {bounds.rows, bounds.cols};
    // Limited to the 16-bit field, so a larger budget cannot wrap to a small one.
    movement.max_steps = static_cast<std::uint16_t>(std::min<std::uint32_t>(budget, 0xFFFF));
    movement.cells.reserve(reach->cells.size());
    for (const round::Cell& c : reach->cells) movement.cells.emplace_back(c.row, c.col);
    for (const auto& [name, step] : kSteps) movement.directions.emplace(name, step);
    d.movement = std::move(movement);

    // The resolver answers from the grid as it stood when the decision was built, not from the
    // later game state. A routing error is passed on to the caller.
    d.cell_resolver = std::make_shared<const engine::play::CellResolver::element_type>(
        [reach](std::int16_t row, std::int16_t col,
                bool menu) -> engine::Result<engine::play::StageAction> {
            auto routed = commands::route_to_cell(*reach, row, col, menu);
            if (!routed) return std::unexpected(routed.error());
            // Copied out so that the returned action holds its own value and does not depend on
            // the reach data.
            const TurnAction a = *routed;
            return std::make_shared<const std::function<std::any()>>([a] { return std::any(a); });
        });
}

void add_open_menu(const orders::Menu& menu, Decision& d) {
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        // A greyed item stays in the list, disabled, with its reason after the label. Keeping it
        // also keeps option ids in step with the item positions that MenuEntry carries.
        const orders::MenuItem& item = menu.items[i];
        std::string label = item.label;
        if (item.grey) label += ": " + *item.grey;
        auto option =
            action_option(fmt::format("menu:{}", i), std::move(label), action::MenuEntry{i});
        option.enabled = !item.grey;
        d.options.push_back(std::move(option));
    }
    d.options.push_back(action_option("back", "Close menu", action::CloseMenu{}));
    // Uses the same position numbering as the option ids above; the two formats must change
    // together.
    d.default_id = fmt::format("menu:{}", menu.default_item);
}

}  // namespace

// Runs the wrapped function and checks the type of what it returns. A null action or a value of
// another type gives nullopt, as the pointer form of any_cast does not throw.
std::optional<TurnAction> turn_action_of(const engine::play::StageAction& action) {
    if (!action) return std::nullopt;
    const std::any value = (*action)();
    if (const auto* a = std::any_cast<TurnAction>(&value)) return *a;
    return std::nullopt;
}

// The action is captured by value and returned as std::any, so the engine's option type carries it
// without knowing TurnAction.
engine::play::DecisionOption action_option(std::string id, std::string label, TurnAction action) {
    engine::play::DecisionOption option{std::move(id), std::move(label), {}, nullptr, true};
    option.action =
        std::make_shared<const std::function<std::any()>>([action] { return std::any(action); });
    return option;
}

// Keeps rows times columns within kMaxMapCells by cutting rows: a row byte of 20 and 100 columns
// give 240 rows, cut to 21845 / 100 = 218. Both results then fit in 16 signed bits, since rows
// cannot exceed 12 * 255 = 3060.
MapBounds map_bounds(const GroundGame& game) {
    std::uint32_t rows = 12 * ds(game, kMapRows12, 1);
    std::uint32_t cols = std::min(ds(game, kMapCols, 2), kMaxMapCells);
    // The test for zero columns guards the division.
    if (cols != 0 && rows > kMaxMapCells / cols) rows = kMaxMapCells / cols;
    return {static_cast<std::int16_t>(rows), static_cast<std::int16_t>(cols)};
}

void add_target_entries(Decision& prompt, const Target& target, std::string_view text,
                        std::span<const orders::ActionEntry> entries, std::uint8_t acting) {
    // Searching from 0 drops an entry that repeats any option already in the prompt, since the
    // caller's earlier options are unknown here.
    add_entries(prompt, target, text, entries, acting, 0);
}

void add_target_actions(const GroundGame& game, Decision& prompt, const Target& target,
                        std::string_view text) {
    add_menu_option(prompt, target, text);
    const std::vector<orders::ActionEntry> entries = orders::prompt_actions(game, target);
    add_target_entries(prompt, target, text, entries, round::acting_slot(game));
}

std::optional<Decision> offer_combat_turn(const GroundGame& game) {
    auto scope = engine::harness::profile_scope("combat_build");
    if (!game.combat || !game.combat->p1.encounter) return std::nullopt;
    const round::Encounter& encounter = *game.combat->p1.encounter;
    // Outside the party's side a decision is still due while the first side is being chosen or an
    // interrupt is set.
    if (!encounter.choosing && encounter.side != round::Side::Party && !encounter.interrupt)
        return std::nullopt;

    Decision d = prompts::new_prompt(engine::play::kCombatTurn, "t", "combat.turn");
    const std::uint8_t m = round::acting_slot(game);
    d.context.who = m;
    d.title = game.combat->p1.strip;
    // Choosing who goes first is a complete decision by itself, answered by keys and returned
    // before any member's turn is looked at.
    if (encounter.choosing) {
        d.options.push_back(
            prompts::new_option("first:party", "Party first", {engine::input::Key{0x139}}));
        d.options.push_back(
            prompts::new_option("first:npcs", "NPCs first", {engine::input::Key{0x131}}));
        return d;
    }
    // Added before the next check, so a member who is down or done can still end the turn.
    d.options.push_back(action_option("end_turn", "End turn", action::EndTurn{}));
    if (!round::member_is_up(game, m) || game.combat->p1.turns[m].done) return d;
    if (game.combat->fire.rapid)
        d.options.push_back(prompts::new_option("fire:rapid", "Fire selected rapid targets",
                                                {engine::input::Key{0x11C}}));
    if (auto line = standing::advice(game, m))
        d.options.push_back(action_option("continue", std::move(*line), action::Continue{}));
    // An open menu replaces the targets and movement; the options added so far stay beside it.
    if (game.combat->orders.menu) {
        add_open_menu(*game.combat->orders.menu, d);
        return d;
    }
    // The targets in the order of their options: the members up, the NPCs on the map, then
    // the objects; every target's entries are built in one batch.
    std::vector<Target> targets;
    // Runs parallel to targets: texts[t] and, later, entries[t] belong to targets[t], so each push
    // needs its partner.
    std::vector<std::string> texts;
    const std::vector<std::uint8_t> members = round::acting_members(game, 0, 5);
    for (std::uint8_t n : members) {
        targets.emplace_back(round::Unit{round::Unit::Kind::Skyfarer, n});
        texts.push_back("skyfarer/" + std::to_string(n));
    }
    const std::uint32_t npcs = ds(game, kNpcCount, 1);
    const std::uint32_t map = ds(game, kCurrentMap, 1);
    for (std::uint32_t n = 1; n <= npcs; ++n) {
        const auto at = static_cast<std::uint16_t>(kNpcRecords + kNpcBytes * n);
        // Byte 0 of the record is the NPC's map.
        if (ds(game, at, 1) != map) continue;
        // An NPC is kept if either of these two words is above 1.
        if (ds(game, at + 30, 2) <= 1 && ds(game, at + 32, 2) <= 1) continue;
        targets.emplace_back(round::Unit{round::Unit::Kind::Npc, static_cast<std::uint8_t>(n)});
        texts.push_back("npc/" + std::to_string(n));
    }
    // Marks where objects begin. With 2 members and 3 NPCs, members are targets 0 and 1, NPCs 2 to
    // 4, and objects start at 5.
    const std::size_t units = targets.size();
    for (std::uint8_t number : object_numbers(game, map_bounds(game))) {
        targets.emplace_back(orders::target::Object{number});
        texts.push_back("obj/" + std::to_string(number));
    }
    const std::vector<std::vector<orders::ActionEntry>> entries =
        orders::prompt_actions(game, targets);
    // A target's ids all hold its own text (or are "hold", which only the acting member's
    // entries give), so its entries can repeat only its own options.
    const auto add_target = [&](std::size_t t) {
        // Taken before the menu option is added, so the search covers this target's options and no
        // earlier ones, which keeps it short.
        const std::size_t first = d.options.size();
        add_menu_option(d, targets[t], texts[t]);
        add_entries(d, targets[t], texts[t], entries[t], m, first);
    };
    // Members were pushed first, so members[t] and targets[t] are the same unit.
    for (std::size_t t = 0; t < members.size(); ++t) {
        const std::uint8_t n = members[t];
        auto option = action_option("select:" + std::to_string(n), round::member_name(game, n),
                                    action::SelectMember{n});
        // A member whose turn is done is listed but cannot be selected.
        option.enabled = !game.combat->p1.turns[n].done;
        d.options.push_back(std::move(option));
        add_target(t);
    }
    for (std::size_t t = members.size(); t < units; ++t) add_target(t);
    add_movement(game, d, m);
    // Objects come after the units, so their options close the list.
    for (std::size_t t = units; t < targets.size(); ++t) add_target(t);
    return d;
}

}  // namespace ks1::turns
