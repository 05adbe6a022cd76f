/*
 * Assembles a space stage from its data and lent objects, and supplies its default palette and a
 * snapshot of its state. The image must exist before the screen and the sound, since both are
 * built from it. On a failed step the lent host, clock and files go back to the caller inside the
 * failure.
 */
#include "ks1/space/space_game.h"

#include "ks1/space/space_image.h"
#include "ks1/space/space_scene.h"

namespace ks1 {

std::expected<SpaceGame, SpaceGame::Failure> SpaceGame::create(
    ByteView s_dat, Bytes party, Bytes side, std::unique_ptr<engine::GameHost> host,
    std::unique_ptr<engine::Clock> clock, std::unique_ptr<engine::files::GameFiles> files) {
    // Captures by reference, so the lent objects are moved out only when a step fails; until then
    // they stay usable, as `*files` is below.
    const auto fail = [&](std::string text) {
        return std::unexpected(
            Failure{std::move(text), std::move(host), std::move(clock), std::move(files)});
    };
    auto parts = state::build_space_image(s_dat, std::move(party), std::move(side));
    if (!parts) return fail(std::move(parts.error()));
    auto loaded = state::load_space_assets(*files);
    if (!loaded) return fail(std::move(loaded.error()));
    auto assets = state::build_space_screen(parts->image, std::move(*loaded));
    if (!assets) return fail(std::move(assets.error()));

    SpaceGame game;
    game.image = std::move(parts->image);
    game.party = std::move(parts->party);
    game.side = std::move(parts->side);
    game.assets = std::move(*assets);
    game.sound = sounds::new_space_sound(game.image);
    game.clock = std::move(clock);
    game.host = std::move(host);
    game.files = std::move(files);
    game.dac = state::default_space_dac();
    return game;
}

namespace state {

std::array<std::uint8_t, 768> default_space_dac() {
    std::array<std::uint8_t, 768> dac{};
    for (unsigned c = 0; c < 64; ++c) {
        const unsigned intensity = (c >> 4 & 1) * 21;
        dac[3 * c] = static_cast<std::uint8_t>(42 * (c >> 2 & 1) + intensity);
        // Colour 6 gets green 21 instead of 42, giving (42, 21, 0); with intensity, colour 20
        // becomes (63, 21, 21).
        dac[3 * c + 1] =
            static_cast<std::uint8_t>((c & 0x17) == 6 ? 21 : 42 * (c >> 1 & 1) + intensity);
        dac[3 * c + 2] = static_cast<std::uint8_t>(42 * (c & 1) + intensity);
    }
    return dac;
}

prompts::DecisionSnapshot space_scene(const SpaceGame& game, std::uint32_t clock) {
    prompts::DecisionSnapshot snapshot;
    snapshot.scene = scene::new_scene(scene::ScreenKind::Space);
    snapshot.scene.party = game.party;
    // Words are read as signed, so a station word of 0xFFFF, meaning none, arrives as -1.
    const auto word = [&](std::uint16_t at) {
        return static_cast<std::int16_t>(space_peek_word(game, at));
    };
    snapshot.space = prompts::SpaceView{word(0x37D6), word(0x387C), word(0x034D), word(0x034F),
                                        word(0x34B8), word(0x0351), word(0x0399), word(0x01C3)};
    snapshot.clock = clock;
    return snapshot;
}

}  // namespace state
}  // namespace ks1
