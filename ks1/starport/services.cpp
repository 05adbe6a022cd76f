/*
 * Saves and restores games from the starport and from the ground, and asks the No/Yes question.
 * save_restore_service takes one of two ways: slot_save_restore lets the player pick a position
 * through save_slots, while headless, recorded, continued and agent runs, or runs with no save
 * location, answer a drive prompt that uses kDriveFile. Both end in act_on, which does the file
 * work and hands back the text to show, if there is one. They share the six text window words and
 * the pointer guard in the data segment, so the order in which these are set, drawn under and put
 * back matters.
 */
#include "ks1/starport/services.h"

#include <algorithm>
#include <string>
#include <variant>

#include "ks1/display/pages.h"
#include "ks1/display/text.h"
#include "ks1/display/text_window.h"
#include "ks1/ground/prompts/raise.h"
#include "ks1/ground/render/main_screen.h"
#include "ks1/ground/saving/slots.h"
#include "ks1/ground/state/delay_poll.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/walk/services.h"
#include "ks1/machine/memory_access.h"
#include "ks1/save/state.h"
#include "ks1/starport/list_window.h"
#include "ks1/starport/screen.h"
#include "ks1/starport/shop_menu.h"

namespace ks1::state {

std::array<std::uint16_t, 6> read_six_words(const GroundGame& game,
                                            const std::array<std::uint16_t, 6>& offsets) {
    std::array<std::uint16_t, 6> words{};
    for (std::size_t i = 0; i < offsets.size(); ++i)
        words[i] = static_cast<std::uint16_t>(peek_ds(game, offsets[i], 2));
    return words;
}

// Word i goes to offsets[i], so the words must be in the order of the same offset list they were
// read with. Nothing checks this, and a mixed order would put a value into the wrong field.
void write_six_words(GroundGame& game, const std::array<std::uint16_t, 6>& offsets,
                     const std::array<std::uint16_t, 6>& words) {
    for (std::size_t i = 0; i < offsets.size(); ++i) poke_ds_word(game, offsets[i], words[i]);
}

}  // namespace ks1::state

namespace ks1::services {

namespace {

using engine::Bytes;

constexpr std::uint8_t kMessageColour = 6;
constexpr std::uint8_t kTitleColour = 10;
constexpr std::uint16_t kMessageWait = 36;
constexpr std::uint16_t kEsc = 27;
constexpr std::uint8_t kModeQuestion = 0;
constexpr std::uint8_t kModeGround = 3;

// The six words, in the order of state::kTextWindowWords.
constexpr std::array<std::uint16_t, 6> kListScreen{1, 5, 6, 309, 164, 21};
// Matched by position with kTextWindowWords: this one puts 0 at 0x6E0A, 6 at 0x6E0E and 162 at
// 0x6E08. Reordering that list means reordering these arrays too.
constexpr std::array<std::uint16_t, 6> kMessageWindow{0, 6, 162, 152, 164, 18};
constexpr std::array<std::uint16_t, 6> kRestoreDrive{2, 57, 0, 192, 141, 15};

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

void set_cells(GroundGame& game, const std::array<std::uint16_t, 6>& words) {
    state::write_six_words(game, state::kTextWindowWords, words);
}

void set_guard(GroundGame& game, std::uint16_t value) {
    state::poke_ds_word(game, kPointerGuard, value);
}

std::int16_t ds_word(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::int16_t>(state::peek_ds(game, at, 2));
}

// A message at the starport, shown for 36 ticks.
void starport_message(GroundGame& game, std::string_view text) {
    // The guard stays 0 from before the first print until the window is cleared again, so the
    // whole message is covered by it.
    set_guard(game, 0);
    shop_menu::print_wrapped(game, bytes_of(text), true, kMessageColour);
    state::capture_frame(game, "message");
    state::wait_ticks(game, kMessageWait);
    shop_menu::clear_text_window(game);
    set_guard(game, 1);
}

// The screen state a question over the ground saves and puts back.
class OverGround {
public:
    // The old words and guard are read in the initializer list, before the body overwrites them.
    // Moving the set_ calls ahead of those reads would make finish put the question's own values
    // back.
    explicit OverGround(GroundGame& game)
        : game_(game),
          cells_(state::read_six_words(game, state::kTextWindowWords)),
          guard_(static_cast<std::uint16_t>(state::peek_ds(game, kPointerGuard, 2))) {
        // A headless run keeps its mode here and in finish, since save_restore_service tests for
        // it to choose the drive prompt.
        if (game.mode != kModeHeadless) game.mode = kModeQuestion;
        set_guard(game, 0);
        set_cells(game, kListScreen);
    }
    // There is no destructor to do this, so every path that builds an OverGround has to call
    // finish. An early return without it would leave the question mode, guard 0 and the list
    // window's words in force.
    void finish() {
        boot::main_screen(game_, true);
        set_cells(game_, cells_);
        if (game_.mode != kModeHeadless) game_.mode = kModeGround;
        set_guard(game_, guard_);
        state::poke_ds_byte(game_, kScreenRedrawn, 1);
    }

private:
    GroundGame& game_;
    std::array<std::uint16_t, 6> cells_;
    std::uint16_t guard_;
};

// Restores or saves `file`; the message to show, or nothing (a pending restore silences it).
std::optional<std::string> act_on(GroundGame& game, std::uint8_t restore, std::uint8_t from,
                                  std::string_view file) {
    // Read before the restore below, which sets pending_restore itself.
    const bool pending = game.pending_restore.has_value();
    if (restore != 0) {
        engine::Result<SaveState> loaded = save::restore_from_slot(game, file);
        if (loaded) {
            // The loaded state only waits in pending_restore; nothing in this function puts it
            // into effect.
            game.pending_restore = std::move(*loaded);
            return std::nullopt;
        }
        // A failed load leaves the earlier pending restore as it was.
        if (pending) return std::nullopt;
        return loaded.error();
    }
    // The file is written even while a restore is pending; only the message about it is dropped.
    const engine::Result<void> saved = save::save_to_slot(game, from, file);
    if (pending) return std::nullopt;
    return saved ? std::string("Game saved.") : saved.error();
}

}  // namespace

// list_window counts rows from 1, so "Yes" is 2. Every other result, a 0 for no pick included,
// counts as No.
bool confirm(GroundGame& game, std::string_view question) {
    std::vector<ui::ListRow> rows{ui::ListRow{bytes_of("No"), 1, 0, 0, 0, 0, 1},
                                  ui::ListRow{bytes_of("Yes"), 1, 0, 0, 0, 0, 1}};
    return ui::list_window(game, bytes_of(question), rows, {rows.size(), 0, 0, 0, 1},
                           shop_menu::kPick) == 2;
}

bool confirm_on_ground(GroundGame& game, std::string_view question) {
    OverGround over(game);
    const bool yes = confirm(game, question);
    // The ground screen is back before the caller learns the answer, so whatever it draws next
    // lands on that screen.
    over.finish();
    return yes;
}

std::vector<save::SaveEntry> filter_save_slots(std::vector<save::SaveEntry> entries,
                                               std::uint8_t restore) {
    // The predicate names what is removed: Missing entries when restoring, every kind but Game
    // when saving. Empty numbered positions therefore stay on offer for a save.
    std::erase_if(entries, [restore](const save::SaveEntry& e) {
        return restore != 0 ? std::holds_alternative<save::Missing>(e.status)
                            : e.kind != save::SlotKind::Game;
    });
    return entries;
}

std::int32_t text_width(const GroundGame& game, std::string_view text) {
    const std::shared_ptr<const engine::text::Font> font = menu::load_font(game);
    std::int32_t w = 0;
    // The cast keeps characters from 128 up from becoming negative indexes where char is signed.
    // Without a font, "Game" measures 4 * 6 = 24 pixels.
    for (const char c : text) w += font ? font->advance[static_cast<std::uint8_t>(c)] : 6;
    return w;
}

// A title that already fits comes back whole, with its suffix. The loop's check for an empty title
// ends it when the width is negative, so a column with no room yields an empty text.
std::string fit_title(const GroundGame& game, std::string title, std::int32_t width) {
    constexpr std::string_view kSuffix = " starport";
    // The suffix is nine characters long with its leading space, so a title that is nothing but
    // the suffix becomes empty here.
    if (title.size() > 8 && text_width(game, title) > width && title.ends_with(kSuffix))
        title.resize(title.size() - kSuffix.size());
    while (!title.empty() && text_width(game, title) > width) title.pop_back();
    return title;
}

std::optional<save::SaveEntry> save_slots(GroundGame& game, std::uint8_t restore) {
    const std::vector<save::SaveEntry> entries =
        filter_save_slots(save::list_saves_at_location(game), restore);
    if (entries.empty()) {
        shop_menu::clear_text_window(game);
        shop_menu::print_wrapped(game, bytes_of("No saved game."), true, kMessageColour);
        state::capture_frame(game, "message");
        state::wait_ticks(game, kMessageWait);
        shop_menu::clear_text_window(game);
        return std::nullopt;
    }
    // The labels are used side by side with the entries: one picked number indexes both lists
    // below, so neither may be sorted or filtered after this point.
    const std::vector<save::SlotLabel> labels = save::slot_labels(entries);
    std::int32_t widest_number = 0;
    std::int32_t widest_date = 0;
    for (const save::SlotLabel& l : labels) {
        widest_number = std::max(widest_number, text_width(game, l.name));
        widest_date = std::max(widest_date, text_width(game, l.details));
    }
    // Places the title column between the widest number and the widest date. With left 6, width
    // 300, numbers up to 12 pixels and dates up to 60, first is 6 + 12 + 19 = 37 and second is 300
    // + 6 - 60 - 1 = 245, which leaves 245 - 37 - 4 = 204 pixels for a title.
    const std::int32_t left = ds_word(game, shop_menu::kWindowLeft);
    const std::int32_t first = left + widest_number + 19;
    const std::int32_t second = ds_word(game, shop_menu::kWindowWidth) + left - widest_date - 1;
    // Kept because the list needs its own tab stops. They are put back right after the list
    // closes, ahead of every return and of the overwrite question.
    const auto stop1 = static_cast<std::uint16_t>(state::peek_ds(game, menu::kTabStop1, 2));
    const auto stop2 = static_cast<std::uint16_t>(state::peek_ds(game, menu::kTabStop2, 2));
    shop_menu::set_text_span(game, static_cast<std::int16_t>(first),
                             static_cast<std::int16_t>(second));
    std::vector<ui::ListRow> rows;
    for (const save::SlotLabel& l : labels)
        rows.push_back(ui::ListRow{
            bytes_of(l.name + "^" + fit_title(game, l.state, second - first - 4) + "^" + l.details),
            1, 0, 0, 0, 0, 1});
    // Five lines fewer than kMessageLine, but at least one row: 21 gives 16, and 5 or less gives
    // 1.
    const std::int32_t visible =
        std::max<std::int32_t>(ds_word(game, shop_menu::kMessageLine) - 5, 1);
    const std::uint16_t picked = ui::list_window(
        game, bytes_of(restore != 0 ? "Restore which game?" : "Save to which position?"), rows,
        {static_cast<std::size_t>(visible), 0, 0, 0, 1}, shop_menu::kPick);
    shop_menu::set_text_span(game, static_cast<std::int16_t>(stop1),
                             static_cast<std::int16_t>(stop2));
    // 0 means nothing was picked; the upper bound protects the picked - 1 index.
    if (picked == 0 || picked > entries.size()) return std::nullopt;
    const save::SaveEntry& chosen = entries[picked - 1u];
    // Only a save onto a position that is not Missing asks first. A No gives up the whole choice
    // instead of returning to the list.
    if (restore == 0 && !std::holds_alternative<save::Missing>(chosen.status) &&
        !confirm(game, "Overwrite position " + labels[picked - 1u].name + "?"))
        return std::nullopt;
    return chosen;
}

// Only a save made at the starport draws the starport screen again. Restores go through
// OverGround, whatever from_starport says, and show their message with show_message.
void slot_save_restore(GroundGame& game, std::uint8_t restore, bool from_starport) {
    const bool starport_save = from_starport && restore == 0;
    std::optional<save::SaveEntry> chosen;
    if (starport_save) {
        set_guard(game, 0);
        set_cells(game, kListScreen);
        chosen = save_slots(game, 0);
        // The starport is redrawn whether or not a position was chosen, as the list has covered
        // it. The message window's words are set afterwards so that starport_message prints there.
        render::back_buffer(game);
        starport::draw_starport_screen(game, 0);
        render::front_buffer(game);
        set_cells(game, kMessageWindow);
        shop_menu::clear_text_window(game);
        set_guard(game, 1);
    } else {
        OverGround over(game);
        chosen = save_slots(game, restore);
        // Finished before act_on runs, so its message appears over the restored ground screen.
        over.finish();
    }
    if (!chosen) return;
    const std::optional<std::string> message =
        act_on(game, restore, from_starport ? kSavedInStarport : kSavedOnGround, chosen->file_name);
    if (!message) return;
    if (starport_save)
        starport_message(game, *message);
    else
        state::show_message(game, *message);
}

void save_restore_service(GroundGame& game, std::uint8_t restore) {
    // One of these conditions is enough for the drive prompt; the position list needs all of them
    // to be false.
    const bool drive = game.mode == kModeHeadless || game.recording || game.continuation ||
                       game.host->agent_driven() || !save::save_location(game);
    if (!drive) {
        slot_save_restore(game, restore, true);
        return;
    }
    set_guard(game, 0);
    const std::string_view routine = restore != 0 ? "restore" : "save";
    set_cells(game, restore != 0 ? kRestoreDrive : kMessageWindow);
    shop_menu::clear_text_window(game);
    shop_menu::print_wrapped(
        game, bytes_of(restore != 0 ? "Select drive to restore from:" : "Select drive to save to:"),
        true, kTitleColour);
    // Called with the routine's name before a decision is raised. A run with a continuation raises
    // none, but the key is read below in either case.
    state::call_continuation(game, routine);
    if (!game.continuation && game.host->wants_decision()) {
        const prompts::OptionEntry entries[] = {{"continue", "Continue", ' '},
                                                {"back", "Back", kEsc}};
        prompts::raise(game, prompts::list_prompt("t", routine, engine::play::kAck, entries));
    }
    const std::uint16_t key = starport::shop_key(game);
    shop_menu::clear_text_window(game);
    set_guard(game, 1);
    // With no save location the prompt is still shown and its key still read; only the file work
    // is left out. Any key but Esc counts as going on.
    if (key == kEsc || !save::save_location(game)) return;
    const std::optional<std::string> message = act_on(game, restore, kSavedInStarport, kDriveFile);
    if (message) starport_message(game, *message);
}

}  // namespace ks1::services
