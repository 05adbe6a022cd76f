#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/clock.h"
#include "ks1/space/space_game.h"
#include "tests/kit/bytes.h"
#include "tests/kit/exe.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/game_folder.h"
#include "tests/kit/tempdir.h"

// Space-stage fixtures: a space image with named cells poked in, and a SpaceGame built from the
// synthetic game folder written to a temporary folder.
namespace kit {

// One nine-byte click-map entry.
struct ClickEntry {
    std::int16_t first = 0;
    std::int16_t second = 0;
    std::uint16_t first_extent = 0;
    std::uint16_t second_extent = 0;
    std::uint8_t code = 0;
};

class SpaceImage {
public:
    SpaceImage() : bytes_(0x10000, 0) {}

    SpaceImage& byte(std::uint16_t at, std::uint8_t v);
    SpaceImage& word(std::uint16_t at, std::uint16_t v);
    SpaceImage& dword(std::uint16_t at, std::uint32_t v);
    // The offset word, then the segment word.
    SpaceImage& far_ptr(std::uint16_t at, std::uint16_t offset, std::uint16_t segment = 0x261D);
    SpaceImage& bytes(std::uint16_t at, ByteView v);
    // A NUL-terminated text at `at` and a far pointer to it in the cell.
    SpaceImage& far_string(std::uint16_t cell, std::uint16_t at, std::string_view text);
    // The font's advance table (DS:0x288A) all `advance`, and its flag table (DS:0x2E51).
    SpaceImage& font_tables(std::uint8_t advance, std::uint8_t flags = 0);
    // Entry k of the clip table at DS:0x1A0A: the file name at `name_at` and the rate.
    SpaceImage& clip(unsigned k, std::uint16_t name_at, std::string_view name, std::uint16_t rate);
    // A click map at `base`, ended by an entry with code 0.
    SpaceImage& click_map(std::uint16_t base, const std::vector<ClickEntry>& entries);
    // Entry i of the text table at DS:0x0CB3.
    SpaceImage& label(unsigned i, std::int16_t row, std::int16_t column, std::uint16_t text_at,
                      std::string_view text, std::uint8_t colour);

    const Bytes& image() const { return bytes_; }
    // The first `size` bytes: what S.DAT's DGROUP holds.
    Bytes dgroup(std::size_t size = kSpaceDgroupBytes) const;

private:
    Bytes bytes_;
};

// The space image of the default game folder: font advances of 8 and a clip table naming three
// of the set's sound files at 8,000 samples a second.
SpaceImage default_space_image();

// S.DAT around a DGROUP with the relocations given (offset and segment relative to the load
// image).
Bytes s_dat(ByteView dgroup, const std::vector<Relocation>& relocations = {});

// A space game built by SpaceGame::create from a game folder written to a temporary folder, with
// a FakeHost and a VirtualClock it keeps pointers to.
struct SpaceFixture {
    TempDir dir;
    ks1::SpaceGame game;
    FakeHost* host = nullptr;
    engine::VirtualClock* clock = nullptr;
};

// A FakeHost that plays keys into a running space stage: each key of the script waits until the
// key bytes are empty and its count of presented frames has passed since the last key. Every
// presented frame records the ship's cells. A poll that gives no key lets a tick pass; after
// `poll_limit` such polls in a row it throws instead of letting the stage wait for ever.
class SpaceKeysHost : public FakeHost {
public:
    struct Step {
        std::uint16_t key = 0;  // a key word as the window gives it (0x100 + scan code for arrows)
        unsigned frames = 0;    // presented frames to let pass before the key
    };
    struct Ship {
        std::int16_t first = 0, second = 0, vx = 0, vy = 0, thrust = 0, heading = 0;
        std::uint8_t fuel = 0;
    };
    ks1::SpaceGame* game = nullptr;
    std::deque<Step> script;
    std::vector<Ship> shown;
    unsigned poll_limit = 20000;
    std::function<void()> on_present;  // called after each presented frame is recorded

    void present(std::span<const std::uint32_t> pixels) override;
    engine::input::InputEvent poll_event(engine::Clock& clock) override;

private:
    unsigned frames_ = 0;
    unsigned idle_ = 0;
};

// The key table of the station keys at DS:0x27A5 (scan code to the upper-case letter) for the
// letters and the space bar.
SpaceImage& with_key_table(SpaceImage& image);

std::unique_ptr<SpaceFixture> space_fixture(const GameFolderPlan& plan = default_game_folder(),
                                            std::unique_ptr<FakeHost> host = nullptr);

}  // namespace kit
