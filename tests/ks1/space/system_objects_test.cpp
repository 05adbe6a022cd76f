/*
 * Checks how a numbered .STP system file becomes the object tables in the game image, and how
 * objects are placed on their orbits. load_system_sprites reads and validates the file, fills the
 * tables, has the positions worked out and puts the ship at its dock or at the file's default
 * place. read_orbit_objects does the orbit step alone, so the tests also call it directly after
 * poking table entries. The orbit time and the old object sizes are inputs that survive in the
 * image from earlier use, hence each orbit test sets what it depends on first.
 */
#include "ks1/space/system_objects.h"

#include <gtest/gtest.h>

#include "ks1/space/space_image.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/space.h"

namespace {

using namespace ks1;
using namespace ks1::state;
using engine::Bytes;

// The fields stand in file order, one byte each.
struct Obj {
    std::uint8_t dock = 0, orbit = 0, phase = 0, type = 0, moons = 0, sprite = 0;
};

// Builds a file of 3 + 6n bytes: object count, default ship x and y, then six bytes for each
// object.
Bytes stp(std::uint8_t x, std::uint8_t y, const std::vector<Obj>& objects) {
    Bytes out{static_cast<std::uint8_t>(objects.size()), x, y};
    for (const auto& o : objects)
        out.insert(out.end(), {o.dock, o.orbit, o.phase, o.type, o.moons, o.sprite});
    return out;
}

std::pair<std::int16_t, std::int16_t> place(const SpaceGame& g, std::uint16_t k) {
    return {static_cast<std::int16_t>(space_word_element(g, kObjectX, k)),
            static_cast<std::int16_t>(space_word_element(g, kObjectY, k))};
}

std::pair<std::int16_t, std::int16_t> ship(const SpaceGame& g) {
    return {static_cast<std::int16_t>(space_peek_word(g, kShipX)),
            static_cast<std::int16_t>(space_peek_word(g, kShipY))};
}

using Place = std::pair<std::int16_t, std::int16_t>;

TEST(SystemObjects, RefusedFilesLeaveTheImageUnchanged) {
    std::vector<Obj> many(81, Obj{});
    Bytes trailing = stp(1, 2, {Obj{}});
    trailing.push_back(0);
    // Two objects need 15 bytes; the header still says two while 14 remain.
    Bytes short_file = stp(1, 2, {Obj{}, Obj{}});
    short_file.pop_back();
    struct Case {
        const char* name;
        std::optional<Bytes> file;
        std::string error;
    } cases[] = {
        {"missing", std::nullopt, "Unable to open system file 3.STP"},
        {"one byte more", trailing, "3.STP: "},
        {"one byte short", short_file, "3.STP: "},
        {"81 objects", stp(1, 2, many), "STP: unsupported object count/sprite"},
        {"sprite 38", stp(1, 2, {Obj{}, Obj{.sprite = 38}}),
         "STP: unsupported object count/sprite"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = kit::space_fixture();
        kit::FakeFiles files;
        if (c.file) files.put("3.STP", *c.file);
        const Bytes before = f->game.image;
        const auto got = load_system_sprites(f->game, files, 3);
        ASSERT_FALSE(got.has_value());
        EXPECT_TRUE(got.error().starts_with(c.error)) << got.error();
        // For these two cases the table holds just the prefix, so the length check makes sure that
        // a reason follows it.
        if (c.error == "3.STP: ") {
            EXPECT_GT(got.error().size(), c.error.size());
        }
        EXPECT_EQ(f->game.image, before);
    }
    // The reader's own text follows the name.
    auto f = kit::space_fixture();
    kit::FakeFiles files{{"3.STP", trailing}};
    EXPECT_NE(load_system_sprites(f->game, files, 3).error().find("trailing bytes"),
              std::string::npos);
}

TEST(SystemObjects, EmptySystemPutsTheShipAtTheDefault) {
    auto f = kit::space_fixture();
    kit::FakeFiles files{{"0.STP", stp(40, 50, {})}};
    ASSERT_TRUE(load_system_sprites(f->game, files, 0).has_value());
    EXPECT_EQ(space_peek_byte(f->game, kSystemDigit), '0');
    EXPECT_EQ(space_peek_word(f->game, kObjectCount), 0);
    EXPECT_EQ(ship(f->game), Place(40, 50));
}

TEST(SystemObjects, OrbitsAndTables) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    // Dock numbers are the world number plus 1, which leaves 0 for objects that are no dock.
    set_party_byte(g, 7, 1);  // the party is on world 1: dock number 2
    const Bytes file =
        stp(7, 8,
            {
                Obj{.dock = 0, .orbit = 9, .phase = 0, .type = 1, .sprite = 3},
                Obj{.dock = 1, .orbit = 255, .phase = 0, .sprite = 6},
                // a planet with one moon, then a top-level station
                Obj{.dock = 2, .orbit = 9, .phase = 1, .type = 2, .moons = 1, .sprite = 23},
                Obj{.orbit = 1, .phase = 6, .type = 3, .sprite = 26},
                Obj{.orbit = 0, .phase = 13, .type = 4, .sprite = 37},
            });
    kit::FakeFiles files{{"5.STP", file}};
    space_poke_word(g, kOrbitTime, 0);
    // A moon's radius includes the size left in the table by an earlier pass, so the sizes must
    // start at 0 for the first positions to be predictable.
    for (std::uint16_t k = 0; k < 5; ++k) space_set_word_element(g, kObjectSize, k, 0);
    ASSERT_TRUE(load_system_sprites(g, files, 5).has_value());
    EXPECT_EQ(space_peek_byte(g, kSystemDigit), '5');
    EXPECT_EQ(space_peek_word(g, kObjectCount), 5);
    EXPECT_EQ(space_peek_word(g, kDefaultShipX), 7);
    EXPECT_EQ(space_peek_word(g, kDefaultShipY), 8);
    // The table keeps the orbit byte plus 1, the g of the notes below; 255 wraps within the byte.
    EXPECT_EQ(space_word_element(g, kObjectOrbit, 0), 10);
    EXPECT_EQ(space_word_element(g, kObjectOrbit, 1), 0);  // 255 wraps to 0
    EXPECT_EQ(space_word_element(g, kObjectType, 3), 3);
    EXPECT_EQ(space_word_element(g, kObjectDock, 2), 2);
    // g = 10 at phase 0: 2g x 7 to the right of the centre.
    EXPECT_EQ(place(g, 0), Place(326, 186));
    // g = 0: radius 0, the centre.
    EXPECT_EQ(place(g, 1), Place(186, 186));
    // phase 1: (6, 3) x 20 up and right.
    EXPECT_EQ(place(g, 2), Place(306, 126));
    // the moon, quarter 1 phase 2 around its planet, radius g + its old size 0 = 2.
    EXPECT_EQ(place(g, 3), Place(302, 122));
    // g = 1, phase 13: quarter 3, phase 1: (6, 3) x 2 down and right of the centre.
    EXPECT_EQ(place(g, 4), Place(198, 192));
    // Sizes follow from the sprite numbers: 23 gives 3, 26 gives 5 and 37 gives 2. They are stored
    // after the object is placed.
    EXPECT_EQ(space_word_element(g, kObjectSize, 2), 3);
    EXPECT_EQ(space_word_element(g, kObjectSize, 3), 5);
    EXPECT_EQ(space_word_element(g, kObjectSize, 4), 2);
    EXPECT_EQ(ship(g), place(g, 2));

    // A second pass: the moon's radius now counts its size 5.
    ASSERT_TRUE(read_orbit_objects(g).has_value());
    // The radius is now 2 + 5 = 7 and the table step (2, 2), so the moon lies 14 left of and 14
    // above its planet.
    EXPECT_EQ(place(g, 3), Place(306 - 14, 126 - 14));

    // A short party block: the first object with dock number 1.
    g.party.resize(7);
    ASSERT_TRUE(load_system_sprites(g, files, 5).has_value());
    EXPECT_EQ(ship(g), place(g, 1));
    // No object matches: the default place.
    g.party.assign(3974, 0);
    // World 9 asks for dock number 10, which no object has.
    set_party_byte(g, 7, 9);
    ASSERT_TRUE(load_system_sprites(g, files, 5).has_value());
    EXPECT_EQ(ship(g), Place(7, 8));
}

TEST(SystemObjects, NegativeTimeUsesTheEntriesBeforeTheOffsets) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    const Bytes file = stp(0, 0,
                           {
                               Obj{.orbit = 0, .moons = 1, .sprite = 0},  // g = 1
                               Obj{.orbit = 0, .sprite = 0},
                           });
    kit::FakeFiles files{{"1.STP", file}};
    // Both objects have phase 0 in the file, so the time alone makes their phase negative.
    space_poke_word(g, kOrbitTime, static_cast<std::uint16_t>(-3));
    for (std::uint16_t k = 0; k < 2; ++k) space_set_word_element(g, kObjectSize, k, 0);
    ASSERT_TRUE(load_system_sprites(g, files, 1).has_value());
    // phase -3: entries 35 and 40 (1, 5) for the planet, 45 and 50 (5, 2) for the moon.
    EXPECT_EQ(place(g, 0), Place(188, 176));
    EXPECT_EQ(place(g, 1), Place(188 + 5, 176 - 2));
    // phase -4 leaves both where they are.
    space_poke_word(g, kOrbitTime, static_cast<std::uint16_t>(-4));
    // Marker values that no orbit step wrote: finding them again shows that the position was
    // skipped, not recomputed.
    space_set_word_element(g, kObjectX, 0, 11);
    space_set_word_element(g, kObjectY, 0, 12);
    ASSERT_TRUE(read_orbit_objects(g).has_value());
    EXPECT_EQ(place(g, 0), Place(11, 12));
}

TEST(SystemObjects, OrbitErrorsStopAtTheFailingObject) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    space_poke_word(g, kOrbitTime, 0);
    // The count is read as signed, so 0xFFFF is refused as -1 and not taken as a large number.
    space_poke_word(g, kObjectCount, 0xFFFF);
    EXPECT_EQ(read_orbit_objects(g).error(), "39AF: invalid object count");
    space_poke_word(g, kObjectCount, 81);
    EXPECT_EQ(read_orbit_objects(g).error(), "39AF: invalid object count");

    space_poke_word(g, kObjectCount, 3);
    for (std::uint16_t k = 0; k < 3; ++k) {
        // These are table values, already including the plus 1 that loading adds, so the radius is
        // 2 x 1 x 7 = 14.
        space_set_word_element(g, kObjectOrbit, k, 1);
        space_set_word_element(g, kObjectPhase, k, 0);
        space_set_word_element(g, kObjectSprite, k, 0);
        space_set_word_element(g, kObjectMoons, k, 0);
        space_set_word_element(g, kObjectX, k, 0);
    }
    // Stands for g = -1. The divisor is checked before object 1 is placed, so its x keeps the 0
    // written above while object 0 has already moved.
    space_set_word_element(g, kObjectOrbit, 1, 0xFFFF);  // 16g + 16 = 0
    EXPECT_EQ(read_orbit_objects(g).error(), "39AF: zero orbit divisor");
    EXPECT_EQ(place(g, 0), Place(186 + 14, 186));
    EXPECT_EQ(place(g, 1).first, 0);

    space_set_word_element(g, kObjectOrbit, 1, 1);
    // Unlike loading, the orbit step does not check the list beforehand. An error leaves the
    // objects before the failing one updated and those after it untouched, so a caller must not
    // expect the old positions back.
    space_set_word_element(g, kObjectSprite, 1, 38);
    EXPECT_EQ(read_orbit_objects(g).error(), "39AF: invalid sprite");
    EXPECT_EQ(place(g, 1), Place(186 + 14, 186));  // placed before the sprite check
    EXPECT_EQ(place(g, 2).first, 0);
}

}  // namespace
