/*
 * Empties the starport door and checks that each entry called through it raises a Panic whose text
 * holds that entry's name. The calls sit in a table of names and closures, so one loop tests them
 * alike.
 */
#include "ks1/ground/state/starport_door.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/panic.h"
#include "ks1/starport/door.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

namespace state = ks1::state;

// Without the starport's door the ground's calls into it break an invariant and say which entry
// was missing; they never fall through silently.
TEST(StarportDoor, AnEntryLeftUnsetPanicsWithItsName) {
    ks1::GroundGame game = ground_test::make_game();
    const struct {
        const char* entry;
        std::function<void()> call;
    } cases[] = {
        {"enter_starport", [&] { state::enter_starport(game); }},
        {"enter_building", [&] { state::enter_building(game); }},
        {"resume_starport", [&] { state::resume_starport(game); }},
        {"save_restore_service", [&] { state::save_restore_service(game, 1); }},
        {"confirm_on_ground", [&] { state::confirm_on_ground(game, "Load?"); }},
        {"slot_save_restore", [&] { state::slot_save_restore(game, 0, false); }},
    };
    state::install_starport_door({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        try {
            c.call();
            ADD_FAILURE() << "no panic";
        } catch (const engine::Panic& p) {
            EXPECT_NE(std::string(p.what()).find(c.entry), std::string::npos) << p.what();
        }
    }
    // Neither install call takes a game, so the door is shared by the whole test program and must
    // be put back for later tests. The checks above are non-fatal, so a failed one still reaches
    // this line.
    ks1::starport::install_door();
}

}  // namespace
