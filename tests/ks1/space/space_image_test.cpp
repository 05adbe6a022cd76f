/*
 * Checks the 64 KB data image behind the space game: unpacking and relocating it from S.DAT,
 * joining it with the party block, reading words, strings, click maps and labels from it, and
 * creating a game. Cases build small images with the kit's chained writer, where a later write
 * replaces what an earlier one put at the same offset. Image offsets are 16-bit and wrap at the
 * top, which several cases cross on purpose. Game creation takes ownership of its host, clock and
 * files, and returns them in the error if it fails.
 */
#include "ks1/space/space_image.h"

#include <gtest/gtest.h>

#include "ks1/space/space_game.h"
#include "ks1/space/space_scene.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/space.h"

namespace {

using namespace ks1;
using engine::Bytes;

struct SdatCase {
    const char* name;
    Bytes file;
    std::string error;  // empty: accepted
};

TEST(SpaceDataImage, LoadSdatErrorsAndEdges) {
    const kit::SpaceImage image = kit::SpaceImage().word(0, 0x0102).word(0x10, 0xAAAA);
    // 0x3430 is already a multiple of 16, so padding cannot make it long enough. 0x343E bytes
    // reach just past the generator seed, the four bytes at 0x343A.
    const SdatCase cases[] = {
        {"not packed", Bytes(64, 0x11), "S.DAT: "},
        // The packer pads the load image to whole paragraphs.
        {"a paragraph short", kit::s_dat(image.dgroup(0x3430)), "S.DAT: short DGROUP"},
        {"the least", kit::s_dat(image.dgroup(0x343E)), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = state::load_sdat(c.file);
        if (c.error.empty()) {
            ASSERT_TRUE(got.has_value()) << got.error();
            ASSERT_EQ(got->size(), 0x10000u);
            EXPECT_EQ((*got)[0], 0x02);
            EXPECT_EQ((*got)[0x343D], 0);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_TRUE(got.error().starts_with(c.error)) << got.error();
            // An unpacking failure adds its own text after the prefix, so only the presence of
            // that text is checked.
            if (c.error == "S.DAT: ") {
                EXPECT_GT(got.error().size(), c.error.size());
            }
        }
    }
}

TEST(SpaceDataImage, LongDgroupIsCutAndRelocationsApplyInsideIt) {
    Bytes dgroup = kit::SpaceImage().word(0, 0x0102).word(0xFFFE, 0x3344).image();
    dgroup.resize(0x10010, 0x77);
    // Each applied relocation adds 0x1000 to its word: 0x0102 becomes 0x1102 and 0x3344 becomes
    // 0x4344. The entry below the group and the one whose second byte would fall past the image
    // must be skipped.
    const std::vector<kit::Relocation> relocations = {
        {0x0000, 0x161D},  // DGROUP offset 0
        {0x0000, 0x161C},  // 16 bytes below DGROUP
        {0xFFFF, 0x161D},  // the last byte of the image
        {0xFFFE, 0x161D},  // the last word
    };
    const auto got = state::load_sdat(kit::s_dat(dgroup, relocations));
    ASSERT_TRUE(got.has_value()) << got.error();
    ASSERT_EQ(got->size(), 0x10000u);
    EXPECT_EQ(state::image_word(*got, 0), 0x1102);
    EXPECT_EQ(state::image_word(*got, 0xFFFE), 0x4344);
    EXPECT_EQ((*got)[0xFFFF], 0x43);  // only the word at 0xFFFE moved it
}

TEST(SpaceDataImage, BuildChecksThePartyBlockAndPointsAtIt) {
    const Bytes sdat = kit::s_dat(kit::SpaceImage().dgroup());
    const auto bad = state::build_space_image(sdat, Bytes(3973, 0), {});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), "S: invalid party block length");
    const auto good = state::build_space_image(sdat, Bytes(3974, 0), Bytes{1, 2});
    ASSERT_TRUE(good.has_value());
    // The dword is a far pointer, segment 0x9000 and offset 0.
    EXPECT_EQ(state::image_dword(good->image, 0x3456), 0x90000000u);
    EXPECT_EQ(good->side, (Bytes{1, 2}));
}

TEST(SpaceDataImage, AccessorsWrapAtTheTopOfTheSegment) {
    auto f = kit::space_fixture();
    SpaceGame& game = f->game;
    state::space_poke_word(game, 0xFFFF, 0x1234);
    EXPECT_EQ(game.image[0xFFFF], 0x34);
    EXPECT_EQ(game.image[0], 0x12);
    state::space_poke_dword(game, 0xFFFE, 0xA1B2C3D4);
    EXPECT_EQ(state::space_peek_word(game, 0), 0xA1B2);
    EXPECT_EQ(state::space_peek_dword(game, 0xFFFE), 0xA1B2C3D4u);
    state::space_set_word_element(game, 0x100, 3, 0xBEEF);
    EXPECT_EQ(state::space_peek_word(game, 0x106), 0xBEEF);
    state::space_set_ship_word(game, 2, 4, 0x55AA);
    EXPECT_EQ(state::space_peek_word(game, 0x3AB0 + 24), 0x55AA);
    // The argument packs 16-bit offsets from the low end: 0, then 0x3AC8, which is 0x3AB0 + 24,
    // then 0x0106. Each result pairs an offset with the word found there.
    const auto cells = state::space_read_cells_packed(game, 0x0106'3AC8ull << 16);
    EXPECT_EQ(cells[1], (std::pair<std::uint16_t, std::uint16_t>{0x3AC8, 0x55AA}));
    EXPECT_EQ(cells[2], (std::pair<std::uint16_t, std::uint16_t>{0x0106, 0xBEEF}));
    // Ground words do not wrap: at the last offset the missing high byte reads as 0, giving
    // 0x0003, where wrapping would give 0x0103.
    EXPECT_EQ(state::read_ground_words(Bytes{1, 2, 3}, {0, 1, 2, 3, 0, 0})[1], 0x0302);
    EXPECT_EQ(state::read_ground_words(Bytes{1, 2, 3}, {0, 1, 2, 3, 0, 0})[2], 0x0003);
}

TEST(SpaceDataImage, FarStrings) {
    kit::SpaceImage image;
    image.far_string(0x100, 0x200, "HULL").far_ptr(0x110, 0x200, 0x9000);
    image.bytes(0xFFFE, Bytes{'A', 'B'}).bytes(0, Bytes{'C', 0}).far_ptr(0x120, 0xFFFE);
    EXPECT_EQ(state::image_far_string(image.image(), 0x100), (Bytes{'H', 'U', 'L', 'L'}));
    // Offset 0x200 holds a string, but a pointer with segment 0x9000 leads outside the data group,
    // so it gives no value instead of the bytes at that offset.
    EXPECT_FALSE(state::image_far_string(image.image(), 0x110).has_value());
    EXPECT_EQ(state::image_far_string(image.image(), 0x120), (Bytes{'A', 'B', 'C'}));
}

TEST(SpaceDataImage, ClickMapTakesTheFirstEntryThatHoldsThePoint) {
    kit::SpaceImage image;
    // An entry is two starts, two extents and a code, and an extent excludes its end. A covers 10
    // to 14 and 20 to 29, B -5 to 14 and -5 to 34, C 0 to 99 both ways. Order settles overlaps:
    // (12, 25) lies in all three and gives A.
    image.click_map(0x0A58, {{10, 20, 5, 10, 'A'}, {-5, -5, 20, 40, 'B'}, {0, 0, 100, 100, 'C'}});
    const auto hit = [&](std::uint32_t first, std::uint32_t end, std::int16_t a, std::int16_t b) {
        return state::image_click_map_hit(image.image(), 0x0A58, first, end, a, b);
    };
    EXPECT_EQ(hit(0, 7281, 12, 25), 'A');
    EXPECT_EQ(hit(0, 7281, 12, 31), 'B');  // the second extent of A ends before 30
    EXPECT_EQ(hit(0, 7281, 15, 25), 'C');  // the first extents of A and B end before 15
    EXPECT_EQ(hit(0, 7281, -5, -5), 'B');  // signed starts
    EXPECT_EQ(hit(1, 7281, 12, 25), 'B');
    EXPECT_EQ(hit(0, 1, 15, 25), std::nullopt);  // the end index stops the walk
    EXPECT_EQ(hit(0, 7281, 50, 50), 'C');
    EXPECT_EQ(hit(0, 7281, 200, 50), std::nullopt);  // the zero code ends the map
}

TEST(SpaceDataImage, GeneratorFromSeedZero) {
    auto f = kit::space_fixture();
    state::space_poke_dword(f->game, 0x343A, 0);
    std::vector<std::uint16_t> draws;
    for (int i = 0; i < 4; ++i) draws.push_back(state::space_rand_next(f->game));
    // The seed steps first and the draw comes from its high word: 0 becomes 1, giving 0, then
    // 22695478, and 22695478 / 65536 gives 346.
    EXPECT_EQ(draws, (std::vector<std::uint16_t>{0, 346, 130, 10982}));
    // The independent model: four steps of the linear congruence.
    std::uint32_t seed = 0;
    for (int i = 0; i < 4; ++i) seed = seed * 22695477u + 1u;
    EXPECT_EQ(state::space_peek_dword(f->game, 0x343A), seed);
}

TEST(SpaceDataImage, DefaultPalette) {
    const auto dac = state::default_space_dac();
    const auto rgb = [&](unsigned c) {
        return std::array<int, 3>{dac[3 * c], dac[3 * c + 1], dac[3 * c + 2]};
    };
    // Entry 22 is not entry 6 with 21 added to each channel, which would be 63, 42, 21. Green is
    // halved in entry 6 to make brown, while entry 22 is a full yellow.
    EXPECT_EQ(rgb(6), (std::array<int, 3>{42, 21, 0}));
    EXPECT_EQ(rgb(22), (std::array<int, 3>{63, 63, 21}));
    EXPECT_EQ(rgb(8), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(rgb(16), (std::array<int, 3>{21, 21, 21}));
    EXPECT_EQ(rgb(64), (std::array<int, 3>{0, 0, 0}));
}

TEST(SpaceGameCreate, InitialFields) {
    auto f = kit::space_fixture();
    const SpaceGame& game = f->game;
    EXPECT_EQ(game.image.size(), 0x10000u);
    EXPECT_EQ(game.party.size(), 3974u);
    EXPECT_EQ(game.program, "s");
    EXPECT_EQ(game.loop_point[28], 2);
    EXPECT_EQ(game.system_view_mode, -1);
    EXPECT_EQ(game.pointer_box, (std::array<std::int16_t, 4>{0, 639, 0, 199}));
    EXPECT_EQ(game.mouse_raw, (std::array<std::int16_t, 2>{-1, -1}));
    // Columns are doubled, so 320 is screen column 160, the middle of the 0 to 639 box.
    EXPECT_EQ(game.mouse_pos, (std::array<std::int16_t, 2>{320, 100}));
    EXPECT_EQ(game.dac, state::default_space_dac());
    EXPECT_FALSE(game.observer);
    EXPECT_FALSE(game.pointer);
    EXPECT_EQ(game.host.get(), f->host);
    // The sound memory: 28 image bytes at 0x5588 and the clip signature at 0x536E.
    EXPECT_EQ(game.sound.memory.ds[0x536E], 0xFF);
    EXPECT_EQ(game.sound.memory.ds[0x536F], 0x55);
    EXPECT_EQ(game.sound.memory.ds[0x5375], 0xAA);
    EXPECT_TRUE(game.sound.memory.segments.empty());
    EXPECT_TRUE(game.sound.clips[0].bytes.empty());
}

TEST(SpaceGameCreate, AFailureHandsTheLentObjectsBack) {
    kit::GameFolderFiles files = kit::game_folder_files(kit::default_game_folder());
    auto fake = std::make_unique<kit::FakeFiles>();
    for (const auto& [name, bytes] : files)
        if (name != "SPOBJ.DAT") fake->put(name, bytes);
    // The addresses are taken before the objects are moved away. Creation fails on the file left
    // out above, and the error must carry the same three objects so that the caller can use them
    // again.
    auto* files_ptr = fake.get();
    auto host = std::make_unique<kit::FakeHost>();
    auto* host_ptr = host.get();
    auto clock = std::make_unique<engine::VirtualClock>();
    auto* clock_ptr = clock.get();
    auto game = SpaceGame::create(files.at("S.DAT"), files.at("DEFAULT.SAV"), {}, std::move(host),
                                  std::move(clock), std::move(fake));
    ASSERT_FALSE(game.has_value());
    EXPECT_EQ(game.error().text, "SPOBJ.DAT: file not found");
    EXPECT_EQ(game.error().host.get(), host_ptr);
    EXPECT_EQ(game.error().clock.get(), clock_ptr);
    EXPECT_EQ(game.error().files.get(), files_ptr);
}

TEST(SpaceGameCreate, SceneSnapshotCarriesTheShipWords) {
    auto f = kit::space_fixture();
    SpaceGame& game = f->game;
    const std::uint16_t cells[] = {0x37D6, 0x387C, 0x034D, 0x034F, 0x34B8, 0x0351, 0x0399, 0x01C3};
    // Each cell gets its own number, so two swapped fields would show; the last, 0xFFFF, must come
    // out as signed -1.
    for (std::uint16_t i = 0; i < 8; ++i)
        state::space_poke_word(game, cells[i], static_cast<std::uint16_t>(i == 7 ? 0xFFFF : i + 1));
    game.party[7] = 9;
    const auto snapshot = state::space_scene(game, 1234);
    EXPECT_EQ(snapshot.scene.kind, scene::ScreenKind::Space);
    EXPECT_EQ(snapshot.scene.party, game.party);
    EXPECT_EQ(snapshot.clock, 1234u);
    ASSERT_TRUE(snapshot.space.has_value());
    EXPECT_EQ(*snapshot.space, (prompts::SpaceView{1, 2, 3, 4, 5, 6, 7, -1}));
    EXPECT_TRUE(snapshot.members.empty());
}

}  // namespace

namespace {

TEST(SpaceDataImage, TextTableEntriesAreLabels) {
    auto f = kit::space_fixture();
    // Table entries take nine bytes from 0x0CB3, with the far pointer at byte 4 of each. The
    // far_ptr call must follow label 1 because it overwrites the pointer that label wrote; entry 1
    // then loses its text but keeps its colour.
    f->game.image = kit::SpaceImage()
                        .label(0, 10, -20, 0x3000, "HI", 5)
                        .label(1, 1, 2, 0x3010, "NO", 7)
                        .far_ptr(0x0CB3 + 9 + 4, 0x3010, 0x9000)
                        .image();
    const auto labels = ks1::state::space_read_text_table(f->game, 0, 2);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, (engine::Bytes{'H', 'I'}));
    EXPECT_EQ(labels[0].row, 10);
    EXPECT_EQ(labels[0].column, -20);
    EXPECT_EQ(labels[0].colour, 5);
    EXPECT_FALSE(labels[1].text.has_value());
    EXPECT_EQ(labels[1].colour, 7);
}

}  // namespace
