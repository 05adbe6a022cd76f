/*
 * Chooses one line of advice for a gunner station and paints it into a small panel on both display
 * pages. The advice comes from a fixed chain of tests on the game state where the first match
 * wins, so later tests rely on the earlier ones having passed. Painting changes the page selection
 * and the draw style that the stage shares, so both are saved first and put back afterwards.
 */
#include "ks1/space/weapon_panel.h"

#include <array>

#include "ks1/space/encounters.h"
#include "ks1/space/image_words.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_image.h"

namespace ks1::state {

namespace {

using image_words::at;
using image_words::peek_s;

// The page selection of the draw primitives: the shown-page flag, the draw segment and the far
// pointer to the draw page.
constexpr std::array<std::uint16_t, 4> kPageCells = {0x49EE, 0x2A15, 0x2792, 0x2794};

// The view only points into the string and must not outlive it; a temporary made from a literal
// lasts until the print call has returned.
engine::ByteView bytes_view(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void draw_panel(SpaceGame& game, const std::string& hint, bool no_weapon) {
    game.assets.style.mode = 0;
    space_fill_rect(game, 89, 124, 11, 189, 10);
    space_print_at(game, bytes_view(hint), 91, 132, 0);
    if (no_weapon) {
        space_print_at(game, bytes_view("A shipyard"), 116, 166, 7);
        space_print_at(game, bytes_view("can fit one."), 126, 166, 7);
    }
}

}  // namespace

std::optional<std::string> computer_hints(const SpaceGame& game, std::uint16_t gunner) {
    if (!game.help_line.empty()) return game.help_line;
    const std::uint8_t weapon = party_byte(game, kWeaponFitted + gunner);
    if (weapon == 0) return "GUN" + std::to_string(gunner + 1) + ": no weapon fitted";
    if (weapon == kLauncher && !program_running(game, kLaunchProgram))
        return "COMP: run Launch first";
    if (weapon == kLauncher && loaded_tube_numbers(game, 0, 3).empty())
        return "Click Rel: load a tube";
    if (peek_s(game, at(kGunCharge, 2 * gunner)) <= 0) return "Gun charging: wait";
    if (peek_s(game, kCurrentGroup) <= 0) return std::nullopt;
    bool any = false;
    // A column word of 0xFFFF does not count as a find; one other value among the four slots is
    // enough to go on to the target hint.
    for (std::uint16_t s = 0; s < 4; ++s)
        any = any || space_peek_word(game, at(kSlotColumn, 2 * s)) != 0xFFFF;
    if (!any) return "Purple arrows: find hostile";
    return weapon == kLauncher ? "Click Tar (red cross-hair)" : "Click Target";
}

void weapon_panel(SpaceGame& game, std::uint16_t gunner) {
    if (!game.ui_mode || game.observer || !game.host || game.host->agent_driven()) return;
    const std::optional<std::string> hint = computer_hints(game, gunner);
    if (!hint) return;
    std::array<std::uint16_t, 4> kept{};
    for (std::size_t i = 0; i < kPageCells.size(); ++i)
        kept[i] = space_peek_word(game, kPageCells[i]);
    const engine::ly::DrawStyle style = game.assets.style;
    // Read separately from the hint, because a pending help line can take the hint's place even
    // when the gun has no weapon.
    const bool no_weapon = party_byte(game, kWeaponFitted + gunner) == 0;
    select_draw_page(game);
    draw_panel(game, *hint, no_weapon);
    back_buffer(game);
    draw_panel(game, *hint, no_weapon);
    for (std::size_t i = 0; i < kPageCells.size(); ++i)
        space_poke_word(game, kPageCells[i], kept[i]);
    game.assets.style = style;
}

std::string tube_choice_hint(const SpaceGame& game) {
    std::string text = "Click tube ";
    const std::vector<std::string> numbers = loaded_tube_numbers(game, 0, 3);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) text += " or ";
        text += numbers[i];
    }
    return text;
}

std::vector<std::string> loaded_tube_numbers(const SpaceGame& game, std::uint16_t first,
                                             std::uint16_t last) {
    std::vector<std::string> numbers;
    // The test against 4 keeps the scan inside the four tube bytes whatever the caller passes as
    // last. With tube bytes 0, 1, 0, 3 and the range 0 to 3 the result is "2" and "4".
    for (std::uint32_t t = first; t <= last && t < 4; ++t)
        if (space_peek_byte(game, at(kTubes, static_cast<std::int32_t>(t))) != 0)
            numbers.push_back(std::to_string(t + 1));
    return numbers;
}

}  // namespace ks1::state
