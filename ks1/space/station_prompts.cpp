/*
 * Turns the state of the space screens into lists of choices for whoever plays: each option pairs
 * an id and a label with the input events that carry it out. Three entry points do this, one for
 * station commands, one for row lists and one for the crew inventory, and all three return early
 * for an observer or when the host wants no decision. Options are appended first to last, because
 * the screen boxes that make them clickable refer to them by index. Rectangles left in
 * `game.prompt_rows` are taken and emptied when used, so they serve one prompt. Each prompt ends
 * by being moved into `submit_space_prompt`.
 */
#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "engine/core/fnv.h"
#include "engine/play/hash.h"
#include "ks1/play/buttons.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_prompts.h"

namespace ks1::play {

using engine::input::Key;
using engine::input::MouseEvent;
using engine::play::Decision;
using prompts::OptionEntry;

namespace {

// While this image byte is nonzero, `station_command_prompt` offers nothing.
constexpr std::uint16_t kPromptsBusyByte = 0x463C;
constexpr std::uint16_t kStationBoxes = 853;  // eight boxes of y, x, height, width
constexpr std::uint16_t kCharacterButtons = 1594;
constexpr std::uint16_t kHeldItem = 18212;
constexpr std::uint16_t kInventoryButtons = 7800;
constexpr std::uint16_t kEsc = 27;
constexpr std::uint16_t kEnter = 13;
// Codes from 0x100 up are 0x100 plus the PC scan code of a key without a character: 0x48 is the up
// arrow, so Up is 0x148.
constexpr std::uint16_t kUp = 0x148;
constexpr std::uint16_t kDown = 0x150;

constexpr OptionEntry kArrows[] = {{"cmd:up", "Up", kUp},
                                   {"cmd:down", "Down", kDown},
                                   {"cmd:left", "Left", 0x14B},
                                   {"cmd:right", "Right", 0x14D}};
// Codes below 0x100 are plain ASCII capitals: 82 is R and 84 is T. The same letter means other
// things at other stations, so the id, not the key, tells commands apart.
constexpr OptionEntry kGunner[] = {{"cmd:left", "Turn gun left", 0x14B},
                                   {"cmd:right", "Turn gun right", 0x14D},
                                   {"cmd:reload", "Reload missiles", 82},
                                   {"cmd:target", "Target", 84}};
constexpr OptionEntry kComputer[] = {{"cmd:load", "Load program", 76},
                                     {"cmd:run", "Run program", 82},
                                     {"cmd:stop", "Stop program", 83}};
constexpr OptionEntry kEngineer[] = {{"cmd:repair", "Repair component", 82}};
constexpr OptionEntry kComms[] = {{"accept", "Toggle communications", kEnter},
                                  {"cmd:up", "Previous message", kUp},
                                  {"cmd:down", "Next message", kDown},
                                  {"cmd:identify", "Identify ship", 88}};
constexpr OptionEntry kMedical[] = {{"cmd:heal", "Heal skyfarer", 72},
                                    {"cmd:rest", "Rest skyfarer", 82}};
// The order is shared with the boxes at `kStationBoxes` and the keys from 0x160: entry 2 names box
// 2 and key 0x162.
constexpr std::string_view kStationNames[] = {"Pilot",    "Gunner 1",    "Gunner 2",
                                              "Computer", "Engineering", "Communications",
                                              "Medical",  "Crew"};

// The letters are ASCII (0x51 is Q), while 0x151 and 0x149 are the scan codes of Page Down and
// Page Up. `space_inventory_prompt` looks up "back" and "cmd:activate" by id to attach boxes, so
// those two ids must stay.
constexpr OptionEntry kInventoryCommands[] = {
    {"back", "Close", kEsc},
    {"cmd:unequip", "Quit using", 0x51},
    {"cmd:equip", "Use object", 0x55},
    {"cmd:pick", "Pick object", 0x50},
    {"cmd:activate", "View", kEnter},
    {"cmd:move", "Move item", 0x4D},
    {"cmd:next-action", "Next action", kDown},
    {"cmd:previous-action", "Previous action", kUp},
    {"cmd:next-skill", "Next skill", 0x151},
    {"cmd:first-skill", "First skill", 0x149},
};

// The view borrows the game's image and must not outlive it.
engine::ByteView prompts_image_view(const SpaceGame& game) {
    return engine::ByteView(game.image.data(), game.image.size());
}

// Reinterprets the word as signed, so 0xFFFF reads as -1.
std::int16_t image_i16(const SpaceGame& game, std::uint16_t at) {
    return static_cast<std::int16_t>(state::space_peek_word(game, at));
}

// Gives the index of the first option with the id. The index stays right as long as later options
// are appended and not inserted before it.
std::optional<std::size_t> find_id(const Decision& d, std::string_view id) {
    for (std::size_t j = 0; j < d.options.size(); ++j)
        if (d.options[j].id == id) return j;
    return std::nullopt;
}

// Ids count from 0 and labels from 1: i = 0 gives "cmd:char/0", "Skyfarer 1" and 0x13B, the scan
// code of F1; the last is F5.
void add_characters(Decision& d) {
    for (std::uint16_t i = 0; i < 5; ++i)
        d.options.push_back(prompts::new_option_owned(
            fmt::format("cmd:char/{}", i), fmt::format("Skyfarer {}", i + 1),
            {Key{static_cast<std::uint16_t>(0x13B + i)}}));
}

// The coordinates are narrowed to 16 bits, so they must be screen positions that fit.
MouseEvent click_at(std::int32_t x, std::int32_t y) {
    return MouseEvent{4, 0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
}

// The hash of the key's two pieces as `fnv1a_write` hashes one text: the joined length as
// 8 little-endian bytes, then the bytes of both.
void key_the_hash(Decision& d, std::optional<HashKey> hash_key) {
    // Without a key the hash already in the prompt stays as it is.
    if (!hash_key) return;
    // The joined length goes in first, so where the key is split does not matter: "ab" with "c"
    // and "a" with "bc" both hash as length 3 and then the bytes a, b, c.
    const std::uint64_t length = engine::play::fnv1a_le(
        engine::fnv::kOffsetBasis, hash_key->head.size() + hash_key->tail.size(), 8);
    d.state_hash = engine::play::format_hash(
        engine::fnv::update(engine::fnv::update(length, hash_key->head), hash_key->tail));
}

// Both ends of the key range are included, and the records keep the order of the button table.
std::vector<lists::ButtonRecord> keyed_records(engine::ByteView image, std::uint16_t start,
                                               std::uint8_t low, std::uint8_t high) {
    std::vector<lists::ButtonRecord> found;
    for (const auto& b : prompts::space_button_table(image, start))
        if (b.key >= low && b.key <= high) found.push_back(b);
    return found;
}

}  // namespace

std::optional<std::size_t> find_back(const Decision& decision) {
    return find_id(decision, "back");
}

std::optional<std::size_t> find_fire(const Decision& decision) {
    return find_id(decision, "cmd:fire");
}

// Two separate codes are wanted, not a range, so this tests them itself instead of using
// `keyed_records`. Several buttons may come back.
std::vector<lists::ButtonRecord> fire_buttons(engine::ByteView image, std::uint16_t start) {
    std::vector<lists::ButtonRecord> found;
    for (const auto& b : prompts::space_button_table(image, start))
        if (b.key == 0x14 || b.key == 0x21) found.push_back(b);
    return found;
}

void extend_options(Decision& decision, std::span<const OptionEntry> entries) {
    for (const auto& e : entries)
        decision.options.push_back(prompts::new_option(e.id, e.label, {Key{e.key}}));
}

// The tag names the place that asks, and it picks the commands together with the cargo flag and
// the active station. A cargo transfer outranks the tag.
void station_command_prompt(SpaceGame& game, std::string_view tag,
                            std::optional<HashKey> hash_key) {
    const bool scan = tag.starts_with("6743");
    // Written before the early returns, so the flag follows the latest tag even when no decision
    // is wanted. Tag 4707 leaves the value of the prompt before it.
    if (tag != "4707") game.scan_prompt = scan;
    if (game.observer || !game.host->wants_decision()) return;
    // A nonzero key byte or busy byte ends the call before any option is built.
    if (state::space_peek_byte(game, state::kSpaceKeyByte) != 0 ||
        state::space_peek_byte(game, kPromptsBusyByte) != 0)
        return;
    const bool transfer = state::space_peek_byte(game, state::kCargoTransfer) != 0;
    const auto station =
        static_cast<std::int16_t>(state::space_peek_word(game, state::kActiveStation));

    constexpr OptionEntry kBack[] = {{"back", "Back", kEsc}};
    Decision d = prompts::list_prompt("s", tag, engine::play::kMenu, kBack);
    if (transfer) {
        constexpr OptionEntry kTransfer[] = {{"cmd:transfer", "Transfer cargo", 84}};
        extend_options(d, kTransfer);
    } else if (tag == "6743.view") {
    } else if (tag == "6743.select") {
        constexpr OptionEntry kSelect[] = {{"accept", "Select ship", kEnter}};
        extend_options(d, kArrows);
        extend_options(d, kSelect);
    } else if (tag == "955C") {
        constexpr OptionEntry kFire[] = {{"cmd:fire", "Fire", kEnter}};
        extend_options(d, kArrows);
        extend_options(d, kFire);
    } else {
        constexpr OptionEntry kCrew[] = {{"cmd:assign", "Assign crew", 65},
                                         {"cmd:stations", "Choose station", 86}};
        constexpr OptionEntry kTactical[] = {{"cmd:tactical", "Tactical map", 88}};
        extend_options(d, kCrew);
        // Station 15 already uses key 88 for "Identify ship", so the tactical map, which has the
        // same key, is left out there.
        if (station != 15) extend_options(d, kTactical);
        // Stations without a case of their own get the four arrows.
        switch (station) {
            case 11:
            case 12:
                extend_options(d, kGunner);
                break;
            case 13:
                extend_options(d, kComputer);
                break;
            case 14:
                extend_options(d, kEngineer);
                break;
            case 15:
                extend_options(d, kComms);
                break;
            case 16:
            case 17:
                extend_options(d, kMedical);
                break;
            default:
                extend_options(d, kArrows);
                break;
        }
    }
    d.context.table = fmt::format("station:{}", station);

    const engine::ByteView image = prompts_image_view(game);
    // Plain tags are the ones outside ship scanning, 4707 and 955C; only they offer the five crew
    // keys, and not during a transfer.
    const bool plain = tag != "6743.view" && tag != "6743.select" && tag != "4707" && tag != "955C";
    if (!transfer && plain) {
        add_characters(d);
        prompts::match_screen_buttons(d, image, kCharacterButtons);
    }
    const auto [has_table, table] = state::station_click_map(game);
    if (has_table) prompts::match_screen_buttons(d, image, table);
    // "Fire" is bound to Enter, 13, while its buttons carry 0x14 or 0x21, so their boxes are tied
    // to the option by hand.
    if (tag == "955C" && has_table) {
        if (const auto fire = find_fire(d))
            for (const auto& b : fire_buttons(image, table))
                d.row_boxes.push_back({*fire, b.x, b.y, b.width, b.height});
    }
    // Boxes matched so far are dropped, so during a scan a click can only mean what is added here.
    // In the view the whole 320 by 200 screen leads back.
    if (game.ui_mode && scan) {
        d.row_boxes.clear();
        if (tag == "6743.view") {
            if (const auto back = find_back(d)) d.row_boxes.push_back({*back, 0, 0, 320, 200});
        } else {
            // Taking the list empties it, so a later prompt can't reuse old ships. Four words make
            // a ship, and an incomplete group at the end is ignored: six words give one ship.
            const std::vector<std::uint32_t> ships = std::exchange(game.prompt_rows, {});
            for (std::size_t m = 0; m + 3 < ships.size(); m += 4) {
                const auto x = static_cast<std::int32_t>(ships[m]);
                const auto y = static_cast<std::int32_t>(ships[m + 1]);
                const auto w = static_cast<std::int32_t>(ships[m + 2]);
                const auto h = static_cast<std::int32_t>(ships[m + 3]);
                const std::size_t ship = m / 4;
                // The option clicks the middle of the ship's rectangle: x = 100 and w = 21 give
                // 110.
                d.options.push_back(prompts::new_option_owned(fmt::format("ship/{}", ship),
                                                              fmt::format("Ship {}", ship + 1),
                                                              {click_at(x + w / 2, y + h / 2)}));
                // The box points at the option just pushed, hence size minus one.
                d.row_boxes.push_back({d.options.size() - 1, x, y, w, h});
            }
        }
    }
    // The station boxes need the mouse interface and a nonzero `kStationsRun`, and are left out
    // where a transfer, a scan choice or firing takes over the screen.
    const bool boxes = !transfer && game.ui_mode &&
                       state::space_peek_word(game, state::kStationsRun) != 0 &&
                       tag != "6743.select" && tag != "6743.view" && tag != "955C";
    if (boxes) {
        for (std::uint16_t l = 0; l < 8; ++l) {
            // A box is four words: for l = 2 it starts at 853 + 16 = 869, with y at 869, x at 871,
            // height at 873 and width at 875. The box below wants x, y, width, height, so the
            // reads are swapped.
            const auto at = static_cast<std::uint16_t>(kStationBoxes + 8 * l);
            d.options.push_back(prompts::new_option(fmt::format("cmd:station/{}", l),
                                                    kStationNames[l],
                                                    {Key{static_cast<std::uint16_t>(0x160 + l)}}));
            d.row_boxes.push_back({d.options.size() - 1, image_i16(game, at + 2),
                                   image_i16(game, at), image_i16(game, at + 6),
                                   image_i16(game, at + 4)});
        }
    }
    key_the_hash(d, hash_key);
    submit_space_prompt(game, std::move(d));
}

// Each four values become one box whose row number is also its option index; one to three left
// over are ignored.
std::vector<RowRect> rects_of_list(std::span<const std::uint32_t> rects) {
    std::vector<RowRect> boxes;
    for (std::size_t k = 0; k + 3 < rects.size(); k += 4)
        boxes.push_back(
            {k / 4, static_cast<std::int32_t>(rects[k]), static_cast<std::int32_t>(rects[k + 1]),
             static_cast<std::int32_t>(rects[k + 2]), static_cast<std::int32_t>(rects[k + 3])});
    return boxes;
}

// Offers one option a row, followed by Back, with the highlighted row as default. A row's events
// depend on its number: function key, click, or arrow steps.
void space_list_prompt(SpaceGame& game, std::string_view tag, std::size_t rows,
                       std::int16_t highlighted, std::optional<engine::ByteView> codes,
                       std::optional<HashKey> hash_key) {
    if (game.observer || !game.host->wants_decision()) return;
    // The cap keeps the highest row at 32767, the largest value `highlighted` can hold.
    rows = std::min<std::size_t>(rows, 32768);
    Decision d = prompts::new_prompt(engine::play::kMenu, "s", tag);
    d.context.table = fmt::format("station:{}", image_i16(game, state::kActiveStation));
    // With no rows `last` is 0 and not -1, since clamp needs its upper bound to be no lower than
    // its lower one.
    const std::int64_t last = rows == 0 ? 0 : static_cast<std::int64_t>(rows) - 1;
    const std::int64_t current = std::clamp<std::int64_t>(highlighted, 0, last);
    const std::vector<RowRect> rects = rects_of_list(std::exchange(game.prompt_rows, {}));
    // Clicks are used just for a player with the mouse interface; an agent gets key presses for
    // the rows after the tenth.
    const bool pointer_rows = game.ui_mode && !game.host->agent_driven();
    std::string lower(tag);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');

    for (std::size_t i = 0; i < rows; ++i) {
        std::string label;
        // A label from the game wins; the numbered fallback adds the row's code character if there
        // is one.
        if (i < game.prompt_labels.size()) {
            label = game.prompt_labels[i];
        } else {
            label = fmt::format("Choice {}", i + 1);
            if (codes && i < codes->size()) {
                label += " (";
                label += prompts::latin1_to_string(codes->subspan(i, 1));
                label += ")";
            }
        }
        engine::play::Events keys;
        // The first ten rows use F1 to F10, 0x13B to 0x144.
        if (i < 10) {
            keys.push_back(Key{static_cast<std::uint16_t>(0x13B + i)});
        } else if (pointer_rows && i < rects.size()) {
            const RowRect& r = rects[i];
            keys.push_back(click_at(r.x + r.width / 2, r.y + r.height / 2));
        } else {
            const auto row = static_cast<std::int64_t>(i);
            // Steps are counted from the highlighted row and end with Enter: from row 3 to row 12
            // that is nine Downs, from row 15 to row 12 three Ups, and the highlighted row itself
            // needs Enter alone.
            const std::uint16_t step = row >= current ? kDown : kUp;
            for (std::int64_t n = 0; n < std::abs(row - current); ++n) keys.push_back(Key{step});
            keys.push_back(Key{kEnter});
        }
        d.options.push_back(prompts::new_option_owned(fmt::format("menu:{}/{}", lower, i),
                                                      std::move(label), std::move(keys)));
    }
    d.row_boxes = rects;
    if (game.back_button) {
        const auto& b = *game.back_button;
        // Index `rows` is the Back option, which is pushed right after this as the one following
        // the last row. An option added between them would break the link.
        d.row_boxes.push_back({rows, b[0], b[1], b[2], b[3]});
    }
    d.options.push_back(prompts::new_option("back", "Back", {Key{kEsc}}));
    d.default_id = fmt::format("menu:{}/{}", lower, current);
    key_the_hash(d, hash_key);
    submit_space_prompt(game, std::move(d));
}

// The 19 codes 0x96 to 0xA8 become cells 0 to 18 in the prompt.
std::vector<lists::ButtonRecord> inventory_cells(engine::ByteView image, std::uint16_t start) {
    return keyed_records(image, start, 0x96, 0xA8);
}

// When several buttons carry the code, the first in the table is taken.
std::optional<lists::ButtonRecord> view_button(engine::ByteView image, std::uint16_t start) {
    const auto found = keyed_records(image, start, 0x2F, 0x2F);
    if (found.empty()) return std::nullopt;
    return found.front();
}

void space_inventory_prompt(SpaceGame& game) {
    if (game.observer || !game.host->wants_decision()) return;
    Decision d = prompts::list_prompt("s", "12659", engine::play::kMenu, kInventoryCommands);
    // Keys 0x31 to 0x38 are the digits 1 to 8, while the ids run from 0 to 7.
    for (std::uint16_t i = 0; i < 8; ++i)
        d.options.push_back(prompts::new_option_owned(fmt::format("action:{}", i),
                                                      fmt::format("Action {}", i + 1),
                                                      {Key{static_cast<std::uint16_t>(0x31 + i)}}));
    add_characters(d);
    // These are F7 to F10, clear of the F1 to F5 that choose a skyfarer.
    for (std::uint16_t i = 0; i < 4; ++i)
        d.options.push_back(prompts::new_option_owned(
            fmt::format("equipment:{}", i), fmt::format("Equipment {}", i + 1),
            {Key{static_cast<std::uint16_t>(0x141 + i)}}));
    const engine::ByteView image = prompts_image_view(game);
    // A cell has no key, so its option clicks one pixel inside the top left corner.
    for (const auto& b : inventory_cells(image, kInventoryButtons)) {
        const int cell = b.key - 0x96;
        d.options.push_back(prompts::new_option_owned(fmt::format("inventory:{}", cell),
                                                      fmt::format("Inventory cell {}", cell),
                                                      {click_at(b.x + 1, b.y + 1)}));
    }
    d.context.table = fmt::format("held:{}", image_i16(game, kHeldItem));
    prompts::match_screen_buttons(d, image, kInventoryButtons);
    // The view button carries 0x2F while its command is bound to Enter, so its box is attached by
    // id.
    if (const auto view = view_button(image, kInventoryButtons))
        if (const auto at = find_id(d, "cmd:activate"))
            d.row_boxes.push_back({*at, view->x, view->y, view->width, view->height});
    // Back gets a fixed box, 29 by 8 pixels at x 275, y 60, instead of one read from the button
    // table.
    if (const auto back = find_back(d)) d.row_boxes.push_back({*back, 275, 60, 29, 8});
    submit_space_prompt(game, std::move(d));
}

}  // namespace ks1::play
