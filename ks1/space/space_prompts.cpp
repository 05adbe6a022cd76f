/*
 * Turns the choice points of flight into decisions for the host and stamps them with a hash of the
 * stage's state. A prompt builds its option list, attaches screen rectangles that refer to options
 * by index, and passes the result to submit_space_prompt, which decides whether the host gets it.
 * flight_prompt goes further for an agent: it hands out frames until input arrives in the space
 * image. The prompts read the key byte and flag bytes straight from that image, so it has to be
 * built before they run.
 */
#include "ks1/space/space_prompts.h"

#include <utility>

#include <fmt/format.h>

#include "engine/core/fnv.h"
#include "engine/io/host_notes.h"
#include "engine/play/hash.h"
#include "engine/play/text_writer.h"
#include "ks1/play/buttons.h"
#include "ks1/space/flight_text.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_scene.h"

namespace ks1::play {

using engine::input::Key;
using engine::play::Decision;
using prompts::OptionEntry;

namespace {

// The state hash starts from this value, so changing it changes every space state hash.
constexpr std::uint64_t kSpaceHashStart = 0x4049999979621df6ULL;
constexpr std::uint16_t kBusyByte = 0x463C;     // byte: a key set aside by a wait
constexpr std::uint16_t kFlightFlags = 452;     // byte: bit 7 set while flight takes commands
constexpr std::uint16_t kLandedFlags = 844;     // byte: bit 7 clear while landed
constexpr std::uint16_t kFlightButtons = 3350;  // button table of the flight screen

// Values below 0x100 are character codes, such as 0x4C for L, and the others are scan codes plus
// 0x100, so Land (0x4C) and Stop (0x14C) stay distinct. flight_prompt looks up several of these
// ids by text, so a renamed id loses its box there.
constexpr OptionEntry kFlightOptions[] = {
    {"cmd:thrust", "Increase thrust", 0x148},
    {"cmd:reverse", "Decrease thrust", 0x150},
    {"cmd:left", "Turn left", 0x14B},
    {"cmd:right", "Turn right", 0x14D},
    {"cmd:stop", "Stop", 0x14C},
    {"cmd:launch", "Take off", 0x54},
    {"cmd:land", "Land", 0x4C},
    {"cmd:jump", "Jump", 0x4A},
    {"cmd:stations", "Crew stations", 0x53},
    {"cmd:communications", "Communications", 0x43},
    {"cmd:quit", "Quit flight", 0x51},
};

engine::ByteView image_view(const SpaceGame& game) {
    return engine::ByteView(game.image.data(), game.image.size());
}

// The length goes in first, so that moving a byte from the end of one buffer to the start of the
// next changes the hash.
std::uint64_t feed_bytes(std::uint64_t h, engine::ByteView bytes) {
    return engine::fnv::update(engine::play::fnv1a_le(h, bytes.size(), 8), bytes);
}

// This text is hashed, so the field names, their order and the punctuation are part of the state
// hash.
std::string driver_text(const SpaceGame& game) {
    engine::play::text_form::Writer w;
    const auto words = [&w](std::span<const std::int16_t> values) {
        w.raw("[");
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i) w.raw(", ");
            w.num(values[i]);
        }
        w.raw("]");
    };
    w.raw("Driver { ").field("x", true).num(game.mouse_pos[0]);
    w.field("y").num(game.mouse_pos[1]);
    w.field("buttons").num(game.mouse_buttons);
    w.field("range");
    words(game.pointer_box);
    w.field("seen");
    words(game.mouse_raw);
    w.raw(" }");
    return w.take();
}

std::string entry_text(const std::optional<std::string>& entry) {
    engine::play::text_form::Writer w;
    w.optional(entry, [&w](const std::string& name) { w.text(name); });
    return w.take();
}

bool observed(const SpaceGame& game) {
    return game.observer != nullptr;
}

// Either a pending key or one set aside by a wait counts, since a new prompt would ask while an
// answer is still unread.
bool busy(const SpaceGame& game) {
    return state::space_peek_byte(game, state::kSpaceKeyByte) != 0 ||
           state::space_peek_byte(game, kBusyByte) != 0;
}

// Moves every box of option `from` to option `to`.
void hand_boxes(Decision& d, std::string_view from, std::string_view to) {
    std::optional<std::size_t> f, t;
    for (std::size_t j = 0; j < d.options.size(); ++j) {
        if (d.options[j].id == from) f = j;
        if (d.options[j].id == to) t = j;
    }
    // Without both options the boxes stay as they are, so none ends up pointing at an option that
    // does not exist.
    if (!f || !t) return;
    for (auto& box : d.row_boxes)
        if (box.index == *f) box.index = *t;
}

void add_box(Decision& d, std::string_view id, std::int32_t x, std::int32_t y, std::int32_t w,
             std::int32_t h) {
    // An id that is not in the list adds nothing, so callers need not test whether the option was
    // offered.
    for (std::size_t j = 0; j < d.options.size(); ++j)
        if (d.options[j].id == id) d.row_boxes.push_back({j, x, y, w, h});
}

// The input a host answered with: the key byte and the pointer as the stage holds them.
auto input_marks(const SpaceGame& game) {
    // The tuple holds copies, so marks taken before a frame can be compared with marks taken after
    // it.
    return std::tuple{state::space_peek_byte(game, state::kSpaceKeyByte), game.mouse_pos,
                      game.mouse_raw, game.mouse_buttons};
}

}  // namespace

void submit_space_prompt(SpaceGame& game, Decision decision) {
    // This test comes before the host is touched, so an observed stage makes no host call here.
    if (observed(game)) return;
    engine::GameHost& host = *game.host;
    if (!host.wants_decision()) return;
    if (host.agent_driven()) {
        prompts::DecisionSnapshot snapshot = state::space_scene(game, game.clock->now());
        host.notify(engine::AnyRef(snapshot));
    }
    const std::string space = space_state_hash(game);
    if (decision.state_hash.empty()) {
        decision.state_hash = space;
    } else {
        // The space hash goes in first and the prompt's own hash second; the order matters to the
        // result.
        std::uint64_t h = engine::play::fnv1a_write(engine::fnv::kOffsetBasis, space);
        h = engine::play::fnv1a_write(h, decision.state_hash);
        decision.state_hash = engine::play::format_hash(h);
    }
    host.present_decision(std::move(decision));
}

std::string space_state_hash(const SpaceGame& game) {
    using engine::play::fnv1a_le;
    // The order and the byte widths below define the hash. The image includes the generator seed
    // and the pending key byte, so a random draw or an unread key changes it.
    std::uint64_t h = kSpaceHashStart;
    h = feed_bytes(h, game.image);
    h = feed_bytes(h, game.party);
    h = feed_bytes(h, game.side);
    h = fnv1a_le(h, game.last_clock, 4);
    h = fnv1a_le(h, game.clock->now(), 4);
    h = fnv1a_le(h, game.clock->counter(), 4);
    h = fnv1a_le(h, game.leave_flight, 1);
    h = engine::play::fnv1a_write(h, driver_text(game));
    h = engine::play::fnv1a_write(h, entry_text(game.scenario_entry));
    h = feed_bytes(h, game.assets.fb.palette);
    h = engine::fnv::update(h, game.dac);
    h = engine::play::fnv1a_write(h, flight::flight_text(game.flight));
    return engine::play::format_hash(h);
}

std::map<std::string, std::uint16_t> steer_options() {
    return {{"forward", 0x148}, {"left", 0x14B}, {"reverse", 0x150}, {"right", 0x14D}};
}

void flight_prompt(SpaceGame& game) {
    if (observed(game) || busy(game)) return;
    // Outside the state in which flight takes commands, nothing is offered.
    if ((state::space_peek_byte(game, kFlightFlags) & 0x80) == 0) return;
    engine::GameHost& host = *game.host;
    if (host.agent_driven() && engine::time_granted(host)) {
        // A time answer runs: every pass of the flight loop takes its input and one of its
        // ticks, so the ship flies on until the answer has run out.
        game.prompt_waiting = true;
        state::space_hand_frame(game);
        game.prompt_waiting = false;
        return;
    }
    // An agent-driven host goes on even when it wants no decision, because the frame loop at the
    // end still has to collect its key.
    if (!host.wants_decision() && !host.agent_driven()) return;
    Decision d = prompts::list_prompt("s", "4FCB", engine::play::kSpace, kFlightOptions);
    game.scan_prompt = false;
    if (game.ui_mode) {
        // The keys run from 0x13B for the first character to 0x13F for the fifth.
        for (std::uint16_t i = 0; i < 5; ++i)
            d.options.push_back(prompts::new_option_owned(
                fmt::format("cmd:char/{}", i), fmt::format("Skyfarer {}", i + 1),
                {Key{static_cast<std::uint16_t>(0x13B + i)}}));
        if (!host.agent_driven())
            d.options.push_back(prompts::new_option("cmd:pause", "Pause", {Key{0x50}}));
    }
    // Comes before hand_boxes, which can only move boxes that are already in the decision.
    prompts::match_screen_buttons(d, image_view(game), kFlightButtons);
    // While landed, the rectangles of Jump and Quit serve Land and Take off instead; all four
    // options stay in the list.
    if ((state::space_peek_byte(game, kLandedFlags) & 0x80) == 0) {
        hand_boxes(d, "cmd:jump", "cmd:land");
        hand_boxes(d, "cmd:quit", "cmd:launch");
    }
    if (game.ui_mode) {
        // An agent gets no pause option, so this call then adds no box. For others the box covers
        // columns 253 to 312 and rows 115 to 125.
        add_box(d, "cmd:pause", 253, 115, 60, 11);
        add_box(d, "cmd:stop", 293, 157, 21, 20);
    }
    d.time = engine::play::TimeInput{65535, steer_options()};
    submit_space_prompt(game, std::move(d));
    if (!host.agent_driven()) return;
    // The host's key ends the wait; a host that announces a key and never hands one in over a
    // whole pass ends it too.
    game.prompt_waiting = true;
    // The key byte is tested first, so a key that is already pending ends the wait without another
    // frame.
    while (state::space_peek_byte(game, state::kSpaceKeyByte) == 0 && host.key_available()) {
        const auto before = input_marks(game);
        state::space_hand_frame(game);
        // Pointer changes count as input too: a frame that only moves the mouse keeps the wait
        // going, while one that changes neither key nor pointer ends it.
        if (input_marks(game) == before) break;
    }
    game.prompt_waiting = false;
}

void space_notice_prompt(SpaceGame& game) {
    constexpr OptionEntry kContinue[] = {{"continue", "Continue", 0x20}};
    submit_space_prompt(game, prompts::list_prompt("s", "notice", engine::play::kAck, kContinue));
}

void jump_confirm_prompt(SpaceGame& game, const RowRect& yes, const RowRect& no) {
    constexpr OptionEntry kOptions[] = {{"yes", "Yes", 0x59}, {"no", "No", 0x4E}};
    Decision d = prompts::list_prompt("s", "jump.confirm", engine::play::kYesNo, kOptions);
    // The boxes are rebuilt with indexes 0 and 1 to match the order of kOptions; the index inside
    // the passed rectangles is ignored.
    d.row_boxes = {RowRect{0, yes.x, yes.y, yes.width, yes.height},
                   RowRect{1, no.x, no.y, no.width, no.height}};
    prompts::set_safe_default(d);
    submit_space_prompt(game, std::move(d));
}

void quit_flight_prompt(SpaceGame& game) {
    constexpr OptionEntry kOptions[] = {{"yes", "Quit", 0x59}, {"no", "Continue flight", 0x4E}};
    Decision d = prompts::list_prompt("s", "4ED0", engine::play::kYesNo, kOptions);
    const auto table = prompts::space_button_table(image_view(game), kFlightButtons);
    // The first table record becomes the box of Quit and, in UI mode, the second that of Continue
    // flight. A shorter table gives fewer boxes and is not read past its end.
    const std::size_t count = std::min<std::size_t>(table.size(), game.ui_mode ? 2 : 1);
    for (std::size_t i = 0; i < count; ++i)
        d.row_boxes.push_back({i, table[i].x, table[i].y, table[i].width, table[i].height});
    if (game.ui_mode) prompts::set_safe_default(d);
    submit_space_prompt(game, std::move(d));
}

}  // namespace ks1::play
