#include "tests/kit/road_save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "engine/io/clock.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/saving/capture.h"
#include "ks1/ground/saving/slots.h"
#include "ks1/ground/state/state_world.h"
#include "ks1/machine/memory_access.h"
#include "ks1/save/file.h"
#include "ks1/save/list.h"
#include "ks1/starport/screen.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/road_saves.h"
#include "tests/kit/road_space.h"
#include "tests/kit/starport.h"
#include "tests/kit/tempdir.h"

namespace {

// The road saves continued as the window continues a saved game, with party combat on: the
// hostile's save is in a fight after the first combat tick, the other is not.
TEST(RoadSave, OnlyTheHostileStartsAFightAtTheFirstTick) {
    for (const bool hostile : {true, false}) {
        SCOPED_TRACE(hostile);
        auto state = ks1::save::decode(kit::road_save(hostile));
        ASSERT_TRUE(state) << state.error();
        EXPECT_EQ(state->mode, ks1::kSavedOnGround);
        auto files = std::make_unique<kit::FakeFiles>();
        for (const auto& [name, bytes] : kit::road_folder_files()) files->put(name, bytes);
        ks1::GroundGame game = ks1::state::from_save_image(
            std::move(*state), std::make_unique<kit::FakeHost>(),
            std::make_unique<engine::VirtualClock>(0), std::move(files));
        game.combat = ks1::round::combat_state_new();
        ASSERT_TRUE(ks1::save::handle_quick_key(game));  // the pending restore
        EXPECT_FALSE(ks1::save::in_fight(game));
        ks1::round::tick(game, {});
        EXPECT_EQ(ks1::save::in_fight(game), hostile);
    }
}

// Entering the road world copies its level record over the starport's cells: they keep the
// port's class (its services all enabled), picture, world name and greetings.
TEST(RoadFolder, EnteringTheWorldKeepsTheStarportsCells) {
    const ks1::GroundGame game = kit::road_game();
    using ks1::state::peek_ds;
    EXPECT_EQ(peek_ds(game, ks1::starport::kPortClass, 1), kit::kPortClass);
    EXPECT_EQ(peek_ds(game, ks1::starport::kServiceMasks + kit::kPortClass, 1), 0xFFu);
    EXPECT_EQ(peek_ds(game, ks1::starport::kPictureChoice, 1), kit::kSystemNames);
    const auto name = peek_ds(game, ks1::starport::kWorldNameIndex, 1);
    const auto at = ks1::state::peek_far_ptr(
        game, static_cast<std::uint16_t>(ks1::starport::kWorldNames + 4 * name));
    EXPECT_EQ(ks1::state::peek_c_string(game, at.segment, at.offset), "ovrel");
    for (const auto& [offset, text] :
         {std::pair<std::uint16_t, std::string>{0, "Welcome to the port."},
          {150, "Good day again."}})
        EXPECT_EQ(ks1::state::peek_c_string(
                      game, ks1::kDataSegment,
                      static_cast<std::uint16_t>(ks1::starport::kGreetings + offset)),
                  text);
}

// Each world the road reaches names its system and itself (the location box's "system:" and
// "planet:", DS 0x5E1F and 0x5E20 from the level record): the first world, the second system's
// where the ship lands, and the third system's.
TEST(RoadFolder, EachWorldNamesItsSystemAndItself) {
    struct Case {
        std::uint16_t world, level;
        const char* system;
        const char* planet;
    };
    const Case cases[] = {{0, 0, "Sys0", "ovrel"},
                          {1, kit::kRoadSecondArea, "Sys1", "World1"},
                          {2, 0, "Sys2", "World2"}};
    ks1::GroundGame game = kit::road_game();
    const auto name = [&](std::uint16_t cell) {
        const auto index = ks1::state::peek_ds(game, cell, 1);
        if (index == 0xFF) return std::string("(none)");
        const auto at = ks1::state::peek_far_ptr(
            game, static_cast<std::uint16_t>(ks1::starport::kWorldNames + 4 * index));
        return ks1::state::peek_c_string(game, at.segment, at.offset);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world);
        ASSERT_TRUE(ks1::state::init_world(game, c.world, c.level));
        EXPECT_EQ(name(0x5E1F), c.system);
        EXPECT_EQ(name(0x5E20), c.planet);
    }
}

// The kit's saves written as write-gamefolder --saves writes them show in the game's save list,
// each in a slot of its own, whole (a summary, neither missing nor damaged).
TEST(RoadSaves, EveryKitSaveShowsInTheSaveList) {
    const kit::TempDir dir;
    kit::write_road_saves(dir.path());
    const auto entries = ks1::save::list_saves(dir.path());
    const auto saves = kit::road_saves();
    std::set<std::string> names;
    for (const kit::RoadSave& save : saves) {
        names.insert(save.file);
        SCOPED_TRACE(save.file);
        const auto slot = std::find_if(entries.begin(), entries.end(),
                                       [&](const auto& e) { return e.file_name == save.file; });
        ASSERT_NE(slot, entries.end());
        // The eight game slots are taken; a further save takes an autosave slot.
        EXPECT_EQ(slot->kind, save.file.starts_with("auto") ? ks1::save::SlotKind::Autosave
                                                            : ks1::save::SlotKind::Game);
        EXPECT_TRUE(std::holds_alternative<ks1::save::SaveSummary>(slot->status));
    }
    EXPECT_EQ(names.size(), saves.size());
}

// In the road's font, which the character screens measure with, each kit save's list line
// keeps its date and time whole on the screen: the name, and the details after the label column
// narrowed away, fit the 301 columns the list's menu window keeps (with 8-pixel advances they
// took 320, and the time was cut).
TEST(RoadSaves, TheListLinesFitTheScreenWithTheirTime) {
    const kit::TempDir dir;
    kit::write_road_saves(dir.path());
    std::vector<ks1::save::SaveEntry> entries = ks1::save::list_saves(dir.path());
    std::erase_if(entries, [](const ks1::save::SaveEntry& e) {
        return std::holds_alternative<ks1::save::Missing>(e.status);
    });
    // The character screens' advances, at DS 0x358E of the road's CG.DAT.
    const engine::Bytes cg = kit::road_cg_dat().segment();
    ASSERT_GE(cg.size(), 0x358Eu + 256);
    const auto advance = [&](char c) { return cg[0x358E + static_cast<unsigned char>(c)]; };
    const auto labels = ks1::save::slot_labels(entries);
    ASSERT_FALSE(labels.empty());
    std::size_t name = 0;
    for (const auto& l : labels) name = std::max(name, l.name.size());
    for (const std::string& line : ks1::save::format_slot_rows(labels, name, 0)) {
        int width = 0;
        for (const char c : line) width += advance(c);
        EXPECT_LE(width, 320 - 8 - 11) << line;
    }
}

}  // namespace
