/*
 * Builds the decisions for pop-up menus, the party-member screen and text or number fields, giving
 * each option the key or mouse events that answer it. Screen rectangles refer to an option by its
 * index in the list, so the order of options matters throughout. offer_menu takes the list from
 * menu_prompt and rewrites ids and labels in place, relying on the items coming first in index
 * order and "back" coming last. It returns the decision to its caller, while the offer functions
 * in ks1::prompts hand theirs to raise, and only while a decision is due.
 */
#include "ks1/ground/prompts/menus.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/io/scancode.h"
#include "ks1/ground/prompts/commands.h"
#include "ks1/ground/prompts/lists.h"
#include "ks1/ground/prompts/raise.h"

namespace ks1::menus {

namespace {

using engine::input::Key;
using engine::play::Decision;

using engine::input::keys::kCursorRight;
using engine::input::keys::kF1;
// Codes from 0x100 up carry a PC scancode in the low byte: 0x1C is Enter, 0x01 is Esc.
constexpr std::uint16_t kEnterScan = 0x11C;
constexpr std::uint16_t kEscScan = 0x101;

}  // namespace

// Needs no game state, so the ids and labels are placeholders that offer_menu replaces. With a
// count of 0 the result holds just "back".
Decision menu_prompt(std::span<const ItemRect> rects, std::size_t count, std::int16_t current) {
    Decision d = prompts::new_prompt(engine::play::kMenu, "t", "DE5E");
    const std::size_t m = std::min(count, kMaxItems);
    // Box i belongs to option i, which the loop below adds at that index. Items past the end of
    // rects get no box. The row-first record is reordered to column, row, width, height.
    for (std::size_t i = 0; i < m && i < rects.size(); ++i)
        d.row_boxes.push_back({i, rects[i].col, rects[i].row, rects[i].width, rects[i].height});
    const auto size = static_cast<std::int64_t>(m);
    for (std::size_t n = 0; n < m; ++n) {
        engine::play::Events input;
        if (n <= 9) {
            input.push_back(Key{static_cast<std::uint16_t>(kF1 + n)});
        } else {
            // Counts the presses from current forward to n, wrapping past the last item: with 12
            // items and current 11, item 10 takes (10 + 12 - 11) % 12 = 11 presses. The C++
            // remainder keeps the sign, so the second addition and remainder are needed when
            // current is far out of range: current 30 gives -8, which becomes 4.
            const std::int64_t k =
                ((static_cast<std::int64_t>(n) + size - current) % size + size) % size;
            input.assign(static_cast<std::size_t>(k), Key{kCursorRight});
            input.push_back(Key{kEnterScan});
        }
        d.options.push_back(prompts::new_option_owned(
            fmt::format("menu:de5e/{}", n), fmt::format("Item {}", n + 1), std::move(input)));
    }
    // An out-of-range current leaves the default as new_prompt set it.
    if (current >= 0 && static_cast<std::size_t>(current) < m)
        d.default_id = d.options[static_cast<std::size_t>(current)].id;
    d.options.push_back(prompts::new_option("back", "Back", {Key{kEscScan}}));
    return d;
}

Decision offer_menu(const GroundGame& game, state::FarPtr table,
                    std::span<const state::FarPtr> items, std::int16_t current,
                    std::span<const ItemRect> rects, std::size_t count) {
    // Must come before menu_prompt, which derives key presses and the default from current; -1,
    // for example, becomes item 0.
    if (current < 0 || static_cast<std::size_t>(current) >= items.size()) current = 0;
    Decision d = menu_prompt(rects, count, current);
    d.context.routine = "AF79";
    d.context.table = fmt::format("{:04X}", table.offset);
    // The item options come first; "back" is the last option.
    const std::size_t item_options = d.options.size() - 1;
    // The number of texts may differ from count. Options beyond the texts keep their "Item n"
    // label and placeholder id.
    for (std::size_t k = 0; k < items.size() && k < item_options; ++k) {
        d.options[k].id = fmt::format("menu:af79.{:04X}/{}", table.offset, k);
        d.options[k].label = state::peek_c_string(game, items[k].segment, items[k].offset);
    }
    // menu_prompt set the default to an id that the loop above may have replaced, so it is set
    // again from the final ids.
    if (static_cast<std::size_t>(current) < item_options)
        d.default_id = d.options[static_cast<std::size_t>(current)].id;
    // Outside the party combat a menu with its own "ESC" item goes back through that item.
    const auto is_esc = [](const engine::play::DecisionOption& o) { return o.label == "ESC"; };
    if (game.mode != commands::kModeCombat &&
        std::any_of(d.options.begin(), d.options.end(), is_esc)) {
        // Only the label changes; the item keeps its own id and input events.
        for (auto& o : d.options)
            if (is_esc(o)) o.label = "Back";
        // "back" is the last option, so removing it shifts no index held in row_boxes.
        std::erase_if(d.options, [](const auto& o) { return o.id == "back"; });
    }
    return d;
}

}  // namespace ks1::menus

namespace ks1::prompts {

namespace {

using engine::input::Key;
using engine::input::MouseEvent;
using engine::play::Decision;

using engine::input::keys::kEnter;
using engine::input::keys::kEsc;

// Codes below 0x100 are characters, such as 0x1B for Esc; the others are 0x100 plus a scancode,
// such as 0x148 for cursor up. party_menu_prompt finds "back" and "cmd:activate" by id to place
// their boxes, so those ids must agree.
constexpr OptionEntry kMemberOptions[] = {
    {"back", "Close", 0x1B},
    {"cmd:unequip", "Quit using", 'Q'},
    {"cmd:equip", "Use object", 'U'},
    {"cmd:pick", "Pick object", 'P'},
    {"cmd:activate", "View", 0x0D},
    {"cmd:move", "Move item", 'M'},
    {"cmd:next-action", "Next action", 0x150},
    {"cmd:previous-action", "Previous action", 0x148},
    {"cmd:next-skill", "Next skill", 0x151},
    {"cmd:first-skill", "First skill", 0x149},
    {"cmd:orders", "Orders", 'O'},
};

// Sign-extends the word, so 0xFFFF comes back as -1.
std::int32_t ds_word(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::int16_t>(state::peek(game, kDataSegment, at, 2));
}

// The pixel width of the zero-terminated text at a far pointer; the text ends at its segment's
// end at the latest.
std::int32_t text_width(const GroundGame& game, state::FarPtr text) {
    std::int32_t width = 0;
    // The counter is 32 bits wide so that it can pass 0xFFFF and end the loop; a 16-bit one would
    // wrap to 0.
    for (std::uint32_t at = text.offset; at <= 0xFFFF; ++at) {
        const std::uint32_t c = state::peek(game, text.segment, static_cast<std::uint16_t>(at), 1);
        if (c == 0) break;
        width += static_cast<std::int32_t>(
            state::peek(game, kDataSegment, static_cast<std::uint16_t>(kCharWidths + c), 1));
    }
    return width;
}

engine::ByteView ds_view(const GroundGame& game) {
    return engine::ByteView(game.memory.ds.data(), game.memory.ds.size());
}

}  // namespace

// The flag picks both the decision kind and the accepted characters. Enter belongs to the field
// itself, so "back" is the sole option.
Decision text_input_prompt(std::size_t max_len, bool text) {
    Decision d = new_prompt(text ? engine::play::kText : engine::play::kNumber, "t", "15B69");
    engine::play::TextInput field;
    field.submit = {Key{kEnter}};
    field.max_len = max_len;
    if (text)
        field.charset = engine::play::UpperAscii{};
    else
        field.charset = engine::play::Digits{};
    d.text = std::move(field);
    d.options.push_back(new_option("back", "Cancel", {Key{kEsc}}));
    return d;
}

void offer_text_input(GroundGame& game, std::size_t max_len, bool text) {
    if (!lists::decision_due(game)) return;
    raise(game, text_input_prompt(max_len, text));
}

Decision party_menu_prompt(const GroundGame& game, std::uint16_t member) {
    Decision d = list_prompt("t", "A8F7", engine::play::kMenu, kMemberOptions);
    // The added numbers are the sizes of the four loops below, the last being an upper limit.
    d.options.reserve(d.options.size() + 8 + 5 + 4 + kMemberButtonCount);
    for (unsigned i = 0; i < 8; ++i)
        d.options.push_back(new_option_owned(fmt::format("action:{}", i),
                                             fmt::format("Action {}", i + 1),
                                             {Key{static_cast<std::uint16_t>('1' + i)}}));
    for (unsigned i = 0; i < 5; ++i)
        d.options.push_back(new_option_owned(fmt::format("cmd:char/{}", i),
                                             fmt::format("Skyfarer {}", i + 1),
                                             {Key{static_cast<std::uint16_t>(0x13B + i)}}));
    // Codes 0x141 to 0x144; 0x140 is left out between these and the member keys, which end at
    // 0x13F.
    for (unsigned i = 0; i < 4; ++i)
        d.options.push_back(new_option_owned(fmt::format("equipment:{}", i),
                                             fmt::format("Equipment {}", i + 1),
                                             {Key{static_cast<std::uint16_t>(0x141 + i)}}));
    for (std::size_t i = 0; i < kMemberButtonCount; ++i) {
        const auto b =
            lists::button_record(ds_view(game), kMemberButtons + lists::kButtonBytes * i);
        if (!b) continue;
        // The sum wraps to a byte: key 0x96 gives cell 0 and 0xA8 gives cell 18. Other low bytes
        // give 19 or more and are skipped.
        const auto cell = static_cast<std::uint8_t>(b->key + 0x6A);
        if (cell >= 19) continue;
        // The click lies one pixel in from the button's corner, so it falls inside the button.
        d.options.push_back(new_option_owned(fmt::format("inventory:{}", cell),
                                             fmt::format("Inventory cell {}", cell),
                                             {MouseEvent{4, 0, static_cast<std::int16_t>(b->x + 1),
                                                         static_cast<std::int16_t>(b->y + 1)}}));
    }
    // Sign-extended through 64 bits: member 0xFFFF becomes the all-ones value, while 2 stays 2.
    d.context.who =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int16_t>(member)));
    // Runs after the options are added, because it matches button records against their events.
    add_button_boxes(d, game, kMemberButtons, kMemberButtonCount);
    for (std::size_t j = 0; j < d.options.size(); ++j) {
        // The text's measured width and a fixed height of 8 make up this box.
        if (d.options[j].id == "back") {
            d.row_boxes.push_back({j, ds_word(game, kBackX), ds_word(game, kBackY),
                                   text_width(game, state::peek_far_ptr(game, kBackText)), 8});
        } else if (d.options[j].id == "cmd:activate") {
            // The words lie in the order y, x, height, width, hence the offsets 2, 0, 6, 4.
            d.row_boxes.push_back({j, ds_word(game, kViewButton + 2), ds_word(game, kViewButton),
                                   ds_word(game, kViewButton + 6), ds_word(game, kViewButton + 4)});
        }
    }
    return d;
}

void offer_party_menu(GroundGame& game, std::uint16_t member) {
    if (!lists::decision_due(game)) return;
    raise(game, party_menu_prompt(game, member));
}

void add_button_boxes(Decision& decision, const GroundGame& game, std::uint16_t start,
                      std::size_t count) {
    // Places that yield no button record are passed over.
    for (std::size_t i = 0; i < count; ++i)
        if (auto b = lists::button_record(ds_view(game), start + lists::kButtonBytes * i))
            match_button(decision, *b);
}

}  // namespace ks1::prompts
