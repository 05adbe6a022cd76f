/*
 * Checks when a clip is played, which values reach the host and the sound state's memory, and how
 * clips are loaded from files. The playing tests go through play, which builds a fresh sound state
 * from a patched image, fills one slot and keeps the host for inspection. The loading tests fill
 * the slots from an image's clip table and fake files, and the last test joins both halves on the
 * game fixture.
 */
#include "ks1/space/space_sound.h"

#include <gtest/gtest.h>

#include "ks1/space/space_image.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/space.h"

namespace {

using namespace ks1;
using engine::Bytes;

// Keeps the host and the sound state next to the answer, so a test can still read what was sent
// and which cells changed after play has returned.
struct Played {
    bool played = false;
    kit::FakeHost host;
    sounds::SpaceSound sound;
};

// Plays clip k of a sound state made from `image` with the given clip in slot k.
Played play(const kit::SpaceImage& image, Bytes clip, std::uint16_t rate, unsigned k = 1) {
    Played p;
    p.sound = sounds::new_space_sound(image.image());
    // Slot 3 is asked for but not filled, so the "clip 3" case reaches play_space_sound's own
    // check without a write past slot 2.
    if (k < 3) p.sound.clips[k] = {std::move(clip), rate};
    p.played = sounds::play_space_sound(p.sound, image.image(), p.host, k);
    return p;
}

// The bytes at 0x3B78 and 0x4627 must both be nonzero for a clip to play; the cases below clear
// one at a time.
kit::SpaceImage sound_on() {
    return kit::SpaceImage().byte(0x3B78, 1).byte(0x4627, 1).word(0x1A28, 8);
}

TEST(SpaceSound, WhenAClipPlays) {
    struct Case {
        const char* name;
        kit::SpaceImage image;
        std::size_t length;
        std::uint16_t rate;
        unsigned k;
        bool played;
    };
    const Case cases[] = {
        {"16 bytes", sound_on(), 16, 8000, 1, true},
        {"15 bytes", sound_on(), 15, 8000, 1, false},
        {"rate 0", sound_on(), 100, 0, 1, false},
        {"clip 3", sound_on(), 100, 8000, 3, false},
        {"sound off", sound_on().byte(0x3B78, 0), 100, 8000, 1, false},
        {"digitized off", sound_on().byte(0x4627, 0), 100, 8000, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Played p = play(c.image, Bytes(c.length, 0x90), c.rate, c.k);
        EXPECT_EQ(p.played, c.played);
        EXPECT_EQ(p.host.sounds.size(), c.played ? 1u : 0u);
    }
}

TEST(SpaceSound, RatesLevelAndDuration) {
    const Played p = play(sound_on(), Bytes(16000, 0x90), 8000, 2);
    ASSERT_TRUE(p.played);
    ASSERT_EQ(p.host.sounds.size(), 1u);
    EXPECT_EQ(p.host.sounds[0].number, 2u);
    // 1,193,180 / 8,000 is about 149.1, which becomes the whole divisor 149, so the rate sent is
    // 8,008 and not the 8,000 asked for.
    EXPECT_EQ(p.host.sounds[0].rate, 8008u);    // (149 / 2 + 1,193,180) / 149
    EXPECT_EQ(p.sound.memory.ds[0x558B], 107);  // the timer value 256 - 149
    EXPECT_EQ(p.sound.last_duration, 364);      // (16,000 x 182 + 7,999) / 8,000
    EXPECT_FALSE(p.host.sounds[0].levels.empty());

    // Level 0xFFFF takes the word at 0x2DC9 plus 2: the player's device is 7.
    const Played q = play(sound_on().word(0x1A28, 0xFFFF).word(0x2DC9, 5), Bytes(100, 0x90), 8000);
    ASSERT_TRUE(q.played);
    EXPECT_EQ(q.sound.memory.ds[0x559A], 7);
}

TEST(SpaceSound, AHeaderMustSayEight) {
    // Clips of plain 0x90 bytes play without this marker; once it is there, the byte at index 8
    // decides. The padding to 64 bytes rules out a refusal for length.
    Bytes clip = {0xFF, 0x55, 0xFF, 0xAA, 0xFF, 0x55, 0xFF, 0xAA, 7};
    clip.resize(64, 0x90);
    const Played bad = play(sound_on(), clip, 8000);
    EXPECT_FALSE(bad.played);
    // The player did not run: its remaining-samples cell is untouched.
    EXPECT_EQ(bad.sound.memory.ds[0x55A0], 0);
    clip[8] = 8;
    EXPECT_TRUE(play(sound_on(), clip, 8000).played);
}

TEST(SpaceSound, NewSoundCopiesThePlayerCells) {
    kit::SpaceImage image;
    // The values 1 to 28 differ, so a copy shifted by one cell would show. The zeros expected at
    // 0x5587 and 0x55A4 pin both ends of the run.
    for (std::uint16_t i = 0; i < 28; ++i)
        image.byte(static_cast<std::uint16_t>(0x2D9A + i), static_cast<std::uint8_t>(i + 1));
    const sounds::SpaceSound sound = sounds::new_space_sound(image.image());
    EXPECT_EQ(sound.memory.ds[0x5588], 1);
    EXPECT_EQ(sound.memory.ds[0x55A3], 28);
    EXPECT_EQ(sound.memory.ds[0x55A4], 0);
    EXPECT_EQ(sound.memory.ds[0x5587], 0);
}

TEST(SpaceSound, LoadClips) {
    kit::SpaceImage image;
    image.clip(0, 0x3300, "A.VMF", 8000)
        .clip(1, 0x3310, "B.VMF", 11025)
        .clip(2, 0x3320, "../C.VMF", 5);
    kit::FakeFiles files;
    // The first 128 bytes are a header that is cut off, so this file of 131 bytes leaves a clip of
    // 3.
    Bytes a(128, 0);
    a.insert(a.end(), {1, 2, 3});
    files.put("A.VMF", a);
    files.put("B.VMF", Bytes(128, 0));
    files.put("../C.VMF", Bytes(200, 0));
    sounds::SpaceSound sound;
    // Old contents, to show that a refused name empties its slot instead of leaving the earlier
    // clip.
    sound.clips[2] = {Bytes{9}, 9};
    state::load_sound_clips(sound, image.image(), files);
    EXPECT_EQ(sound.clips[0], (sounds::SpaceClip{Bytes{1, 2, 3}, 8000}));
    EXPECT_EQ(sound.clips[1], (sounds::SpaceClip{Bytes{}, 11025}));  // a bare header
    EXPECT_EQ(sound.clips[2], sounds::SpaceClip{});  // not a plain name: never asked for
    EXPECT_EQ(files.requests,
              (std::vector<std::string>{"read_limited A.VMF", "read_limited B.VMF"}));

    // A missing file leaves its clip empty; a rate of 0 ends the table.
    kit::FakeFiles none;
    // Table entries are 6 bytes with the rate at offset 4, so this clears the rate of entry 1 and
    // B.VMF is no longer requested.
    image.word(0x1A0A + 6 + 4, 0);
    state::load_sound_clips(sound, image.image(), none);
    EXPECT_EQ(sound.clips[0], sounds::SpaceClip{});
    EXPECT_EQ(none.requests, std::vector<std::string>{"read_limited A.VMF"});
}

TEST(SpaceSound, TheGameFolderClipsLoadAndPlay) {
    auto f = kit::space_fixture();
    SpaceGame& game = f->game;
    state::load_sound_clips(game.sound, game.image, *game.files);
    for (const auto& clip : game.sound.clips) {
        EXPECT_EQ(clip.bytes.size(), 400u);
        EXPECT_EQ(clip.rate, 8000);
    }
    state::space_poke_byte(game, 0x3B78, 1);
    state::space_poke_byte(game, 0x4627, 1);
    EXPECT_TRUE(sounds::play_space_sound(game.sound, game.image, *game.host, 0));
    EXPECT_EQ(f->host->sounds.size(), 1u);
}

}  // namespace
