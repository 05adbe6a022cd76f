#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/data/pal.h"
#include "engine/io/clock.h"
#include "engine/io/host.h"
#include "ks1/chargen/context.h"
#include "ks1/save/list.h"
#include "ks1/save/state.h"
#include "ks1/screens/title.h"

// The two screens the window game runs itself: the title page at the start of every pass, and
// the chooser of a saved game behind "Continue Old Game".
namespace app::main {

// Passes every draw of `inner` on, folding it into `hash` as four bytes, lowest first (FNV-1a).
class HashingRandom final : public ks1::title::Random {
public:
    HashingRandom(ks1::title::Random& inner, std::uint64_t& hash) : inner_(inner), hash_(hash) {}
    std::uint32_t next() override;

private:
    ks1::title::Random& inner_;
    std::uint64_t& hash_;
};

// Where the title animation stands.
struct TitleFrame {
    std::uint64_t running_hash = 0;
    std::uint32_t n = 4;  // the frame index, 0..7
    std::uint32_t s = 1;  // the step; 7 once the key sequence was typed
    std::uint64_t i = 0;  // keys of the sequence typed so far
    bool first = true;
};

inline constexpr std::uint64_t kTitleHashStart = 0xcbf29ce484222325ULL;

// The 64-bit state hash that the title decision carries (as "s:" and 16 hex digits), in the
// window game and in play sessions alike.
std::uint64_t title_state_hash(const ks1::TitleState& state, const TitleFrame& frame,
                               engine::Clock& clock);

// The decision offered on every logo frame: Enter starts, Escape quits.
engine::play::Decision title_decision(std::uint64_t state_hash);

// Shows the title's current page and waits `ticks` ticks, pumping the host on every tick.
void show_title_frame(std::span<const std::uint8_t, 768> palette, ks1::TitleState& state,
                      engine::Clock& clock, engine::GameHost& host, std::uint32_t ticks);

// The starfield, the title page and the logo animation until a key ends it: true for Escape.
bool run_title_screen(ks1::TitleState& state, ks1::title::Random& random, engine::Clock& clock,
                      engine::GameHost& host, std::span<const std::uint8_t, 768> palette);

// The column widths of the saved-game list: A the longest name, C the longest date text, W the
// label column, 53 - (A + C + 2), or 0 when that sum is above 53.
struct ListWidths {
    std::size_t name = 0;
    std::size_t date = 0;
    std::size_t label = 0;
};
ListWidths list_widths(const std::vector<ks1::save::SlotLabel>& labels);

// One line per triple: the name padded to `name_width`, a space, the label padded and cut to
// `label_width` characters, a space, the date text.
std::vector<std::string> game_list_lines(const std::vector<ks1::save::SlotLabel>& labels,
                                         std::size_t name_width, std::size_t label_width);

// Lists the saves folder on the chargen screen and reads the game chosen; nothing when there is
// none, the player cancelled, or the chosen file cannot be read.
std::optional<ks1::SaveState> choose_saved_game(ks1::CgContext& cg,
                                                const std::filesystem::path& saves);

}  // namespace app::main
