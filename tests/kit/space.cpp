/*
 * Builds synthetic 64 KiB data images, packs them into an executable, and starts or drives a space
 * game on them. The poke methods write little-endian values into one byte buffer and return the
 * image so that calls chain; the table writers are made of them, and a later write replaces an
 * earlier one at the same place. The front of that buffer becomes the DGROUP that s_dat puts
 * behind a zeroed stretch. space_fixture writes the folder first, then reads S.DAT back from it to
 * create the game. SpaceKeysHost paces its scripted keys by the frames presented to it.
 */
#include "tests/kit/space.h"

#include <stdexcept>

#include "engine/io/files.h"
#include "ks1/gamefiles.h"
#include "ks1/space/space_image.h"

namespace kit {

namespace {

constexpr std::uint16_t kFontAdvance = 0x288A;
constexpr std::uint16_t kFontFlags = 0x2E51;
constexpr std::uint16_t kClipTable = 0x1A0A;
constexpr std::uint16_t kTextTable = 0x0CB3;

}  // namespace

SpaceImage& SpaceImage::byte(std::uint16_t at, std::uint8_t v) {
    bytes_[at] = v;
    return *this;
}

SpaceImage& SpaceImage::word(std::uint16_t at, std::uint16_t v) {
    bytes_[at] = static_cast<std::uint8_t>(v);
    // The sum is an int, so the cast wraps it: a word at 0xFFFF has its high byte at 0, still
    // inside the buffer.
    bytes_[static_cast<std::uint16_t>(at + 1)] = static_cast<std::uint8_t>(v >> 8);
    return *this;
}

SpaceImage& SpaceImage::dword(std::uint16_t at, std::uint32_t v) {
    word(at, static_cast<std::uint16_t>(v));
    return word(static_cast<std::uint16_t>(at + 2), static_cast<std::uint16_t>(v >> 16));
}

SpaceImage& SpaceImage::far_ptr(std::uint16_t at, std::uint16_t offset, std::uint16_t segment) {
    word(at, offset);
    return word(static_cast<std::uint16_t>(at + 2), segment);
}

SpaceImage& SpaceImage::bytes(std::uint16_t at, ByteView v) {
    for (std::size_t i = 0; i < v.size(); ++i) bytes_[static_cast<std::uint16_t>(at + i)] = v[i];
    return *this;
}

SpaceImage& SpaceImage::far_string(std::uint16_t cell, std::uint16_t at, std::string_view text) {
    Bytes b(text.begin(), text.end());
    // The text takes size + 1 bytes at `at`; leave that room before the next one.
    b.push_back(0);
    bytes(at, b);
    // The default segment makes the pointer lead back into this same image.
    return far_ptr(cell, at);
}

SpaceImage& SpaceImage::font_tables(std::uint8_t advance, std::uint8_t flags) {
    for (std::uint16_t c = 0; c < 256; ++c) {
        byte(static_cast<std::uint16_t>(kFontAdvance + c), advance);
        byte(static_cast<std::uint16_t>(kFontFlags + c), flags);
    }
    return *this;
}

SpaceImage& SpaceImage::clip(unsigned k, std::uint16_t name_at, std::string_view name,
                             std::uint16_t rate) {
    // Six bytes an entry, the far pointer and then the rate: k = 2 starts at 0x1A0A + 12 = 0x1A16,
    // its rate at 0x1A1A.
    const auto entry = static_cast<std::uint16_t>(kClipTable + 6 * k);
    far_string(entry, name_at, name);
    return word(static_cast<std::uint16_t>(entry + 4), rate);
}

SpaceImage& SpaceImage::click_map(std::uint16_t base, const std::vector<ClickEntry>& entries) {
    std::uint16_t at = base;
    for (const ClickEntry& e : entries) {
        word(at, static_cast<std::uint16_t>(e.first));
        word(static_cast<std::uint16_t>(at + 2), static_cast<std::uint16_t>(e.second));
        word(static_cast<std::uint16_t>(at + 4), e.first_extent);
        word(static_cast<std::uint16_t>(at + 6), e.second_extent);
        byte(static_cast<std::uint16_t>(at + 8), e.code);
        at = static_cast<std::uint16_t>(at + 9);
    }
    // `at` is now past the last entry. Only the code byte of the end entry is written, its other
    // eight bytes keep what they held; an empty list puts the 0 at base + 8.
    return byte(static_cast<std::uint16_t>(at + 8), 0);
}

SpaceImage& SpaceImage::label(unsigned i, std::int16_t row, std::int16_t column,
                              std::uint16_t text_at, std::string_view text, std::uint8_t colour) {
    // Nine bytes an entry: i = 2 starts at 0x0CB3 + 18 = 0x0CC5 and has its colour at 0x0CCD.
    const auto at = static_cast<std::uint16_t>(kTextTable + 9 * i);
    word(at, static_cast<std::uint16_t>(row));
    word(static_cast<std::uint16_t>(at + 2), static_cast<std::uint16_t>(column));
    far_string(static_cast<std::uint16_t>(at + 4), text_at, text);
    return byte(static_cast<std::uint16_t>(at + 8), colour);
}

Bytes SpaceImage::dgroup(std::size_t size) const {
    if (size > bytes_.size()) throw std::invalid_argument("kit: a DGROUP above 64 KiB");
    return Bytes(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(size));
}

SpaceImage default_space_image() {
    SpaceImage image;
    image.font_tables(8);
    std::vector<std::string> sounds;
    for (const auto& entry : ks1::gamefiles::expected_files())
        if (entry.name.ends_with(".VMF")) sounds.emplace_back(entry.name);
    // Names lie 16 bytes apart (0x3300, 0x3310, 0x3320), so each may have 15 characters and its
    // NUL. With fewer than three .VMF names, sounds.at throws.
    std::uint16_t name_at = 0x3300;
    for (unsigned k = 0; k < 3; ++k) {
        image.clip(k, name_at, sounds.at(k), 8000);
        name_at = static_cast<std::uint16_t>(name_at + 16);
    }
    return image;
}

Bytes s_dat(ByteView dgroup, const std::vector<Relocation>& relocations) {
    MzExe exe;
    exe.relocations = relocations;
    // The DGROUP must begin exactly kSpaceDataSegment bytes into the load image, hence the zero
    // filling before it.
    exe.image.assign(kSpaceDataSegment, 0);
    exe.image.insert(exe.image.end(), dgroup.begin(), dgroup.end());
    return pack(exe);
}

void SpaceKeysHost::present(std::span<const std::uint32_t> pixels) {
    FakeHost::present(pixels);
    ++frames_;
    // Frames count even without a game, but nothing is recorded and on_present is not called.
    if (!game) return;
    const auto word = [&](std::uint16_t at) {
        return static_cast<std::int16_t>(ks1::state::space_peek_word(*game, at));
    };
    shown.push_back({word(0x37D6), word(0x387C), word(0x034D), word(0x034F), word(0x0351),
                     word(0x0353), ks1::state::party_byte(*game, 252)});
    if (on_present) on_present();
}

engine::input::InputEvent SpaceKeysHost::poll_event(engine::Clock& clock) {
    calls.emplace_back("poll_event");
    const bool keys_clear = !game || (ks1::state::space_peek_byte(*game, 0x483A) == 0 &&
                                      ks1::state::space_peek_byte(*game, 0x463C) == 0);
    // Queued events go ahead of the script and touch neither the frame count nor the idle count.
    if (!events.empty()) {
        engine::input::InputEvent e = events.front();
        events.pop_front();
        return e;
    }
    if (!script.empty() && keys_clear && frames_ >= script.front().frames) {
        const std::uint16_t key = script.front().key;
        script.pop_front();
        frames_ = 0;
        idle_ = 0;
        return engine::input::Key{key};
    }
    // With the default limit 20,000 idle polls pass and the next one throws. Only a scripted key
    // sets the count back to 0.
    if (++idle_ > poll_limit)
        throw std::runtime_error("kit: the space stage waits for a key past its script");
    clock.wait_tick();
    return engine::input::Idle{};
}

SpaceImage& with_key_table(SpaceImage& image) {
    constexpr std::string_view kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    constexpr std::uint8_t kFirst[] = {0x10, 0x1E, 0x2C};
    // Scan codes rise by one along a keyboard row: 'E', the third of the first row, has 0x10 + 2 =
    // 0x12 and goes to 0x27B7.
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t i = 0; i < kRows[r].size(); ++i)
            image.byte(static_cast<std::uint16_t>(0x27A5 + kFirst[r] + i),
                       static_cast<std::uint8_t>(kRows[r][i]));
    image.byte(0x27A5 + 0x39, ' ');
    return image;
}

std::unique_ptr<SpaceFixture> space_fixture(const GameFolderPlan& plan,
                                            std::unique_ptr<FakeHost> host) {
    auto fixture = std::make_unique<SpaceFixture>();
    write_game_folder(fixture->dir.path(), plan);
    if (!host) host = std::make_unique<FakeHost>();
    auto clock = std::make_unique<engine::VirtualClock>();
    // Both raw pointers are taken before the moves below empty the unique_ptrs; the fixture does
    // not own what they point to.
    FakeHost* host_ptr = host.get();
    engine::VirtualClock* clock_ptr = clock.get();
    auto files = std::make_unique<engine::files::FolderFiles>(fixture->dir.path());
    const auto sdat = files->read("S.DAT");
    if (!sdat) throw std::runtime_error("kit: the game folder has no S.DAT");
    auto game = ks1::SpaceGame::create(*sdat, plan.party_block, {}, std::move(host),
                                       std::move(clock), std::move(files));
    if (!game) throw std::runtime_error("kit: " + game.error().text);
    fixture->game = std::move(*game);
    fixture->host = host_ptr;
    fixture->clock = clock_ptr;
    return fixture;
}

}  // namespace kit
