/*
 * Exercises the starport's save and restore services against real save files, down to the menus
 * shown, the text fitted and the words put back afterwards. The typical path is to build a Desk,
 * stamp files through saved(), give the live byte at kMarker another value, queue keys and call
 * the service. The outcome is then read from three places: the lists the host was shown, the
 * marker inside the files, and game.pending_restore. A restore only leaves its result in
 * pending_restore, so the live memory and the pending copy are compared separately.
 */
#include "ks1/starport/services.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <utility>

#include "engine/play/answerer.h"
#include "ks1/ground/saving/slots.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/walk/area.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/save/file.h"
#include "ks1/starport/shop_menu.h"
#include "tests/kit/play_stage.h"
#include "tests/kit/tempdir.h"
#include "tests/ks1/starport/starport_fixture.h"

namespace starport_save_service_test {

namespace {

using namespace starport_test;
namespace fs = std::filesystem;
namespace state = ks1::state;
namespace services = ks1::services;
namespace save = ks1::save;

constexpr std::uint16_t kMarker = 0x1234;  // a data-segment byte that tells saves apart

// The kit's starport, saving into a temporary folder, in a run that a person drives (mode 0).
struct Desk : Port {
    // Both sides use this folder: the game writes through save_location, and marker_in() reads the
    // files back from the same path. A new Desk per case therefore starts with no saved positions.
    kit::TempDir dir;
    Desk() {
        host().decisions = true;
        game.mode = 0;
        game.save_location = ks1::SaveLocation{dir.path(), "label"};
        ks1::shop_menu::set_text_window(game, ks1::shop_menu::kStarportWindow);
        ks1::render::front_buffer(game);
        state::poke_ds_word(game, ks1::shop_menu::kNoBlink, 1);
        state::poke_ds_byte(game, state::kKeyChars + 0x39, ' ');  // the space bar
    }
    // Writes `file` with the marker byte at `value`.
    void saved(std::string_view file, std::uint8_t value) {
        // The value stays in live memory after the save, so a test that must tell old from new
        // sets the byte again before it calls the service. A failed ASSERT_TRUE here leaves only
        // this helper, not the calling test.
        game.memory.ds[kMarker] = value;
        ASSERT_TRUE(save::save_to_slot(game, ks1::kSavedInStarport, file));
    }
    // Returns nullopt when the file can't be read, which keeps "no save" distinct from a save
    // whose marker is 0.
    std::optional<std::uint8_t> marker_in(std::string_view file) const {
        const auto s = save::read_save_file(dir / std::string(file));
        if (!s) return std::nullopt;
        return s->ds[kMarker];
    }
    // The list decisions shown: title and row labels.
    std::vector<std::pair<std::string, std::vector<std::string>>> lists() {
        std::vector<std::pair<std::string, std::vector<std::string>>> out;
        for (const engine::play::Decision& d : host().presented) {
            // Other decisions, and those without a list, are skipped, so the result holds just the
            // menus, in the order they were presented.
            if (d.context.routine != "11571" || !d.list) continue;
            std::vector<std::string> rows;
            for (const auto& row : d.list->rows) rows.push_back(row.label);
            out.emplace_back(d.title.value_or(""), rows);
        }
        return out;
    }
    std::uint32_t ticks() { return game.clock->counter(); }
};

// With game1 holding 0x11 and live memory 0x22, the marker afterwards tells who won. Enter, Enter
// picks Game 1 and then No, leaving 0x11; Enter, Down, Enter reaches Yes and leaves 0x22.
TEST(StarportSave, PositionListAndOverwriteQuestion) {
    struct Case {
        const char* what;
        bool taken;  // game1 saved before
        std::vector<InputEvent> keys;
        std::uint8_t marker_after;
        std::vector<std::string> question;  // the list after the positions, if any
    };
    const Case cases[] = {
        {"an empty position is written without a question", false, {Key{kEnter}}, 0x22, {}},
        {"No, listed first, keeps the saved game",
         true,
         {Key{kEnter}, Key{kEnter}},
         0x11,
         {"No", "Yes"}},
        {"Yes overwrites", true, {Key{kEnter}, Key{kDown}, Key{kEnter}}, 0x22, {"No", "Yes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Desk d;
        // These two files exist so that a list which let them in would have more than eight rows.
        d.saved("quick.kssav", 0x33);
        d.saved("auto1.kssav", 0x33);
        if (c.taken) d.saved("game1.kssav", 0x11);
        // Must follow the saved() calls, which leave 0x33 or 0x11 in this byte.
        d.game.memory.ds[kMarker] = 0x22;
        d.input(c.keys);
        services::save_restore_service(d.game, 0);
        EXPECT_EQ(d.marker_in("game1.kssav"), c.marker_after);
        const auto lists = d.lists();
        // Stops the test before lists[0] is indexed, as an empty vector would make that undefined.
        ASSERT_GE(lists.size(), 1u);
        EXPECT_EQ(lists[0].first, "Save to which position?");
        // The eight numbered positions only: no quick-save, no autosave.
        ASSERT_EQ(lists[0].second.size(), 8u);
        EXPECT_TRUE(lists[0].second[0].starts_with("Game 1^"));
        if (c.question.empty()) {
            EXPECT_EQ(lists.size(), 1u);
        } else {
            ASSERT_EQ(lists.size(), 2u);
            EXPECT_EQ(lists[1].first, "Overwrite position Game 1?");
            EXPECT_EQ(lists[1].second, c.question);
        }
        EXPECT_TRUE(d.host().events.empty());
        EXPECT_FALSE(d.game.pending_restore);
    }
}

TEST(StarportRestore, ListsSavedPositionsOnlyAndLeavesThePendingRestore) {
    Desk d;
    // Only the third position is filled, so it becomes the first row and a single Enter picks it,
    // though its label still says Game 3.
    d.saved("game3.kssav", 0x44);
    d.game.memory.ds[kMarker] = 0x22;
    d.input({Key{kEnter}});
    services::slot_save_restore(d.game, 1, true);
    const auto lists = d.lists();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].first, "Restore which game?");
    ASSERT_EQ(lists[0].second.size(), 1u);
    EXPECT_TRUE(lists[0].second[0].starts_with("Game 3^")) << lists[0].second[0];
    ASSERT_TRUE(d.game.pending_restore);
    // 0x44 can come only from the file, since the live byte was set to 0x22 after the save.
    EXPECT_EQ(d.game.pending_restore->ds[kMarker], 0x44);
    // Not applied here.
    EXPECT_EQ(d.game.memory.ds[kMarker], 0x22);
}

TEST(StarportRestore, NoSavedGameWhenEveryPositionIsEmpty) {
    Desk d;
    const std::uint32_t before = d.ticks();
    services::slot_save_restore(d.game, 1, true);
    EXPECT_TRUE(d.lists().empty());
    EXPECT_FALSE(d.game.pending_restore);
    // The unsigned subtraction stays right even if the counter wraps between the two readings.
    EXPECT_GE(d.ticks() - before, 36u);  // the message's wait
}

// Argument 1 asks for the restore list and 0 for the save list. Restoring drops missing entries
// but keeps a damaged one and the quick save; saving goes by kind alone, so the missing game1
// stays as a place to write.
TEST(SaveSlots, FilterAndTitles) {
    using save::SlotKind;
    const std::vector<save::SaveEntry> entries = {
        {"game1.kssav", 0, save::Missing{}, SlotKind::Game, 1},
        {"game2.kssav", 0, save::Damaged{"bad"}, SlotKind::Game, 2},
        {"game3.kssav", 0, save::SaveSummary{}, SlotKind::Game, 3},
        {"quick.kssav", 0, save::SaveSummary{}, SlotKind::Quick, 0},
        {"auto1.kssav", 0, save::Missing{}, SlotKind::Autosave, 1},
    };
    auto names = [](const std::vector<save::SaveEntry>& es) {
        std::vector<std::string> out;
        for (const auto& e : es) out.push_back(e.file_name);
        return out;
    };
    EXPECT_EQ(names(services::filter_save_slots(entries, 1)),
              (std::vector<std::string>{"game2.kssav", "game3.kssav", "quick.kssav"}));
    EXPECT_EQ(names(services::filter_save_slots(entries, 0)),
              (std::vector<std::string>{"game1.kssav", "game2.kssav", "game3.kssav"}));

    Desk d;
    // Limits are measured with the service's own text_width, so the cases hold whatever the font's
    // widths are.
    const auto w = [&](std::string_view t) { return services::text_width(d.game, t); };
    struct Case {
        std::string title;
        std::int32_t width;
        std::string fitted;
    };
    // One unit too narrow for "Ovrel starport" drops the whole " starport", giving "Ovrel". At the
    // width of "Ovr" that is still too long, so letters go from the end until "Ovr" fits. "Port"
    // has no such suffix and is cut straight to "Po".
    const Case cases[] = {
        {"Ovrel starport", w("Ovrel starport"), "Ovrel starport"},
        {"Ovrel starport", w("Ovrel starport") - 1, "Ovrel"},
        {"Ovrel starport", w("Ovr"), "Ovr"},
        {"A starport", w("A star"), "A"},  // the suffix goes first, though fewer cuts would do
        {"Port", w("Po"), "Po"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(services::fit_title(d.game, c.title, c.width), c.fitted) << c.title << c.width;
}

TEST(StarportSave, APendingRestoreSilencesTheMessage) {
    for (const bool pending : {false, true}) {
        SCOPED_TRACE(pending);
        Desk d;
        d.game.combat.emplace();  // messages of the ground path go to its log
        if (pending) d.game.pending_restore.emplace();
        d.input({Key{kEnter}});
        services::slot_save_restore(d.game, 0, false);
        // The file is written in both rounds; a pending restore suppresses only the message.
        EXPECT_TRUE(d.marker_in("game1.kssav").has_value());
        const auto& log = d.game.combat->p1.log;
        if (pending) {
            EXPECT_TRUE(log.empty());
        } else {
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back(), "Game saved.");
        }
    }
}

TEST(StarportDrive, AnAgentAnswersTheAcknowledgeAndWritesGameOne) {
    struct Case {
        const char* what;
        std::uint8_t restore;
        const char* answer;
        bool acts;
    };
    const Case cases[] = {
        {"save, continue", 0, "continue", true},
        {"save, back", 0, "back", false},
        {"restore, continue", 1, "continue", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Desk d;
        if (c.restore != 0) d.saved("game1.kssav", 0x55);
        d.game.memory.ds[kMarker] = 0x66;
        // Replaces the host that Desk set up, so decisions are now answered by the hook below
        // instead of by queued keys.
        d.game.host = std::make_unique<kit::SessionHost>();
        auto& host = static_cast<kit::SessionHost&>(*d.game.host);
        std::vector<std::pair<std::string, std::uint8_t>> seen;
        host.session.answer_hook = [&](engine::play::PlaySession& s) {
            // Recorded before choose() is called, while the decision being answered is still the
            // pending one.
            seen.emplace_back(s.pending()->context.routine, s.pending()->kind);
            ASSERT_TRUE(
                engine::answerer::choose(s, {s.pending()->id, engine::play::PickId{c.answer}}));
        };
        services::save_restore_service(d.game, c.restore);
        // Exactly one decision is expected, an acknowledgement: no position list and no overwrite
        // question come up, and game1.kssav is used directly.
        EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::uint8_t>>{
                            {c.restore != 0 ? "restore" : "save", engine::play::kAck}}));
        if (c.restore != 0) {
            EXPECT_EQ(d.game.pending_restore.has_value(), c.acts);
            if (c.acts) {
                EXPECT_EQ(d.game.pending_restore->ds[kMarker], 0x55);
            }
        } else {
            // "continue" writes the live 0x66, while "back" must leave no file at all, hence
            // nullopt.
            EXPECT_EQ(d.marker_in("game1.kssav"),
                      c.acts ? std::optional<std::uint8_t>(0x66) : std::nullopt);
            // Checked for both answers, so neither writing nor backing out may leave the temporary
            // file behind.
            EXPECT_FALSE(fs::exists(d.dir / "game1.kssav.tmp"));
        }
    }
}

TEST(StarportDrive, EventTwentyRestoresThroughTheStarportService) {
    Desk d;
    d.game.mode = ks1::kModeHeadless;
    d.saved("game1.kssav", 0x77);
    d.input({Key{' '}});
    // The event number has to be in memory before world_event() runs, as the call itself doesn't
    // carry it.
    state::poke_ds_byte(d.game, ks1::walk::kEvent, 20);
    ks1::walk::WalkCall call{d.game, ks1::walk::core_routines()};
    ks1::walk::world_event(call);
    ASSERT_FALSE(d.host().presented.empty());
    EXPECT_EQ(d.host().presented.front().context.routine, "restore");
    ASSERT_TRUE(d.game.pending_restore);
    EXPECT_EQ(d.game.pending_restore->ds[kMarker], 0x77);
}

TEST(ReadSixWords, ReadsInOrderAndWritesBack) {
    Desk d;
    // 0xFFFF fills both bytes of its word, so a store or load cut to one byte would show; the
    // other values would survive that.
    const std::array<std::uint16_t, 6> words{1, 2, 3, 4, 5, 0xFFFF};
    state::write_six_words(d.game, state::kTextWindowWords, words);
    EXPECT_EQ(state::read_six_words(d.game, state::kTextWindowWords), words);
    // The first word lands at 0x6E0A and the sixth below it at 0x6E04, so the six are not one
    // rising run of addresses. Checking memory directly catches an order that is wrong in the same
    // way for both reading and writing.
    EXPECT_EQ(d.ds(0x6E0A, 2), 1u);
    EXPECT_EQ(d.ds(0x6E04, 2), 0xFFFFu);
    // A question over the ground puts them back.
    d.input({Key{kEnter}});
    // Enter alone answers false, so accepting the question takes more than the default key.
    EXPECT_FALSE(services::confirm_on_ground(d.game, "Sure?"));
    EXPECT_EQ(state::read_six_words(d.game, state::kTextWindowWords), words);
    EXPECT_EQ(d.ds(services::kScreenRedrawn, 1), 1u);
}

}  // namespace

}  // namespace starport_save_service_test
