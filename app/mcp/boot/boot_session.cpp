/*
 * Brings up the game of a play session from a Root and runs its main loop. boot_session picks a
 * road: a saved image, a scenario, the quick start, the title or chargen. Host and clock travel in
 * a Run that is moved from stage to stage until a chargen context or a game owns them. A road that
 * reaches a game sets its scene mode, combat state and scenario hooks before the loop starts. A
 * null game without an error means that the player left before there was one. check_anchor tests a
 * Root without running it.
 */
#include "app/mcp/boot/boot_session.h"

#include <optional>
#include <string>
#include <utility>

#include "app/game_road/chargen_steps.h"
#include "app/game_road/game_assets.h"
#include "app/mcp/boot.h"
#include "app/mcp/boot/boot_scenario.h"
#include "app/mcp/boot/stage_calls.h"
#include "app/mcp/digest.h"
#include "app/mcp/host/host_state.h"
#include "app/scenario/load.h"
#include "app/start/mode_entries.h"
#include "engine/data/exepack.h"
#include "engine/io/clock.h"
#include "engine/present/ly.h"
#include "engine/present/textlog.h"
#include "ks1/chargen/pool.h"
#include "ks1/ground/anchors.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/landing.h"
#include "ks1/ground/rules/compendium_load.h"
#include "ks1/ground/rules/default_npcs.h"
#include "ks1/ground/saving/capture.h"
#include "ks1/ground/state/state_loop.h"
#include "ks1/save/file.h"

namespace app::mcp::boot {

namespace {

using engine::play::Root;
using engine::play::RootKind;
using HostBox = std::unique_ptr<engine::GameHost>;
using ClockBox = std::unique_ptr<engine::Clock>;
using GameBox = std::unique_ptr<ks1::GroundGame>;

constexpr std::string_view kMissingImage = "missing save image";
constexpr std::string_view kDigestDiffers = "snapshot gamefiles digest differs from these assets";
constexpr std::string_view kBadGroundStart = "invalid T.DAT or party block";
constexpr std::string_view kBadTitle = "invalid title assets";
constexpr std::string_view kBadCg = "invalid CG assets";
constexpr std::string_view kBadParty = "invalid generated party";
// Continue Old Game where the host keeps no saves. An answer names no folder of the machine.
constexpr std::string_view kNoSaveLocation =
    "Use game_load with a remaster save path (default: saves/game1.kssav beside the executable)";

// Chargen's outcomes other than a generated party.
constexpr std::uint8_t kLeft = 0;
constexpr std::uint8_t kContinueOld = 1;
constexpr std::uint8_t kQuickParty = 2;

// The host and the clock the stages run on, from the boot's start to the game that takes them.
struct Run {
    // A stage that receives a Run owns both boxes, and its caller must not use them again. Members
    // are destroyed in reverse order, so the clock goes before the host that wrapped it.
    HostBox host;
    ClockBox clock;
};

// The host gets to wrap the clock, so a host must exist before any clock is made. `counter` is the
// value the clock starts from.
ClockBox virtual_clock(engine::GameHost& host, std::uint32_t counter) {
    return host.wrap_clock(std::make_unique<engine::VirtualClock>(counter));
}

// The bare prefix counts as well; the loader is then handed an empty path.
bool is_scenario(std::string_view start) {
    return start.size() >= kScenarioPrefix.size() && start.starts_with(kScenarioPrefix);
}

// A game file decoded by `decode`; its failure behind `prefix`.
template <typename Decode>
auto decode_file(const fs::path& gamefiles, std::string_view name, std::string_view prefix,
                 Decode decode)
    -> engine::Result<typename decltype(decode(engine::ByteView{}))::value_type> {
    auto bytes = read_game_file(gamefiles, name);
    if (!bytes) return engine::fail(bytes.error());
    auto decoded = decode(engine::ByteView(*bytes));
    if (!decoded) return engine::fail(std::string(prefix) + decoded.error().to_text());
    return std::move(*decoded);
}

// `prefix` stands only before a decoding failure. A file that cannot be read fails with the text
// of read_game_file, which already starts with the file's name.
engine::Result<engine::exepack::Unpacked> program(const fs::path& gamefiles, std::string_view name,
                                                  std::string_view prefix) {
    return decode_file(gamefiles, name, prefix,
                       [](engine::ByteView b) { return engine::exepack::unpack(b); });
}

engine::Result<engine::ly::Drawings> drawings(const fs::path& gamefiles, std::string_view name) {
    return decode_file(gamefiles, name, std::string(name) + ": ",
                       [](engine::ByteView b) { return engine::ly::parse(b); });
}

// Scenes wanted, none built yet; the built-in compendium when the game has no party-combat
// state.
engine::Result<void> report_scenes(ks1::GroundGame& game) {
    game.mode = kModeScenes;
    game.scene_map.reset();
    // Combat state that a save or scenario brought along is kept; only a missing one is built.
    if (game.combat) return {};
    auto combat = builtin_party_combat();
    if (!combat) return engine::fail(combat.error());
    game.combat = std::move(*combat);
    return {};
}

// The fields of a ground game that every fresh or chosen game gets before it runs.
engine::Result<void> prepare_new(ks1::GroundGame& game, const fs::path& gamefiles,
                                 const SharedViewRef& observed) {
    game.mouse = true;
    // Dropped first, so that report_scenes builds the built-in state even for a chosen save that
    // carried its own.
    game.combat.reset();
    if (auto ready = report_scenes(game); !ready) return ready;
    // A new game starts with an empty continuation, and its identity is left unrecorded until a
    // scenario is applied.
    scenario_hooks_new(game, gamefiles, {}, observed, false);
    return {};
}

Booted ground_start(engine::Bytes party, Run run, const fs::path& gamefiles,
                    const SharedViewRef& observed) {
    auto t_dat = read_game_file(gamefiles, "T.DAT");
    if (!t_dat) return engine::fail(t_dat.error());
    // The party, host and clock are moved in here, so a failed boot has nothing left to retry with
    // and the road ends.
    std::optional<ks1::GroundGame> booted =
        ks1::state::boot(*t_dat, std::move(party), std::move(run.host), std::move(run.clock),
                         game_file_overlay(gamefiles));
    if (!booted) return engine::fail(std::string(kBadGroundStart));
    auto game = std::make_unique<ks1::GroundGame>(std::move(*booted));
    if (auto ready = prepare_new(*game, gamefiles, observed); !ready)
        return engine::fail(ready.error());
    // The game is handed back only after its main loop has returned.
    ks1::landing::main_loop(*game);
    return game;
}

Booted quick_start(Run run, const fs::path& gamefiles, const SharedViewRef& observed) {
    auto party = read_game_file(gamefiles, "DEFAULT.SAV");
    if (!party) return engine::fail(party.error());
    return ground_start(std::move(*party), std::move(run), gamefiles, observed);
}

Booted chargen_road(Run run, const fs::path& gamefiles, const SharedViewRef& observed) {
    auto cg_dat = program(gamefiles, "CG.DAT", "CG: ");
    if (!cg_dat) return engine::fail(cg_dat.error());
    auto font = drawings(gamefiles, "FONT.LY");
    if (!font) return engine::fail(font.error());
    auto cg_font = drawings(gamefiles, "CG.LY");
    if (!cg_font) return engine::fail(cg_font.error());
    // The context owns the host and the clock from here on, so the code below reaches them through
    // `cg` and not through `run`.
    std::unique_ptr<ks1::CgContext> cg = ks1::cg::run_session(
        cg_dat->exe, std::move(*font), std::move(*cg_font), std::move(run.host),
        std::move(run.clock), game_file_overlay(gamefiles));
    if (!cg) return engine::fail(std::string(kBadCg));
    main::start_chargen(*cg);

    // Goes round again only when the saved-game chooser gives nothing, which brings the menu back.
    // Every other outcome returns.
    for (;;) {
        ks1::pool::PartyOutcome menu = ks1::pool::generate_party(*cg);
        // A null game, not an error: the player left.
        if (menu.outcome == kLeft) return GameBox{};
        if (menu.outcome == kContinueOld) {
            // Asked before the chooser opens, because it needs a folder to list. A host without
            // one gets an answer that points to game_load instead.
            const std::optional<fs::path> saves = cg->host->save_location();
            if (!saves) {
                return engine::fail(std::string(kNoSaveLocation));
            }
            std::optional<ks1::SaveState> chosen = continue_saved_game(*cg, *saves);
            if (!chosen) continue;
            auto game = std::make_unique<ks1::GroundGame>(
                ks1::state::from_save_image(std::move(*chosen), std::move(cg->host),
                                            std::move(cg->clock), game_file_overlay(gamefiles)));
            // With host and clock moved out the context is spent. Releasing it here keeps its
            // fonts and program image from staying in memory for the whole game.
            cg.reset();
            if (auto ready = prepare_new(*game, gamefiles, observed); !ready)
                return engine::fail(ready.error());
            ks1::state::run_main_loop(*game, false);
            return game;
        }
        engine::Bytes party;
        // Only the quick party is read from a file. Each outcome not handled above, whatever its
        // number, is taken as a generated party in menu.party.
        if (menu.outcome == kQuickParty) {
            auto read = read_game_file(gamefiles, "DEFAULT.SAV");
            if (!read) return engine::fail(read.error());
            party = std::move(*read);
        } else {
            // Still works on the chargen context, so it must come before host and clock are moved
            // out of it.
            std::optional<engine::Bytes> block = main::new_game_party_block(*cg, menu.party);
            if (!block) return engine::fail(std::string(kBadParty));
            party = std::move(*block);
        }
        // Takes both boxes out before the context is released, as the reset would otherwise
        // destroy them with it.
        Run ground{std::move(cg->host), std::move(cg->clock)};
        cg.reset();
        return ground_start(std::move(party), std::move(ground), gamefiles, observed);
    }
}

Booted title_road(Run run, const fs::path& gamefiles, const SharedViewRef& observed) {
    auto startup = program(gamefiles, "STARTUP.EXE", "STARTUP: ");
    if (!startup) return engine::fail(startup.error());
    auto title = main::decode_title_assets(startup->exe, [&gamefiles](std::string_view name) {
        return read_game_file(gamefiles, name);
    });
    if (!title) {
        // A fault that names no file gets the general text; one that does is passed on in its own
        // words.
        if (title.error().file.empty()) return engine::fail(std::string(kBadTitle));
        return engine::fail(title.error().text);
    }
    // Only the low 16 bits count: a clock value of 0x12345 gives the seed 0x2345. It is read
    // before the title runs, so the time spent on that screen does not change it.
    const auto seed = static_cast<std::uint16_t>(run.clock->now());
    const bool quit = title_step(*title, seed, *run.clock, *run.host);
    // Storing an error destroys the title state at once, instead of keeping it until the game that
    // follows has ended.
    title = std::unexpected(main::TitleAssetFault{});  // with it the screen's logged text
    if (quit) return GameBox{};
    // The same host and clock go on, so chargen continues from the time the title left.
    return chargen_road(std::move(run), gamefiles, observed);
}

Booted scenario_road(std::string_view path, Run run, const fs::path& gamefiles,
                     const SharedViewRef& observed, const ScenarioLoader& load) {
    auto loaded = load(fs::path(std::string(path)), gamefiles);
    if (!loaded) return engine::fail(loaded.error());
    GameBox game = std::move(loaded->game);
    // The loaded game gets the session's host and clock before anything runs on it, in place of
    // whatever the loader gave it.
    game->host = std::move(run.host);
    game->clock = std::move(run.clock);
    if (auto ready = report_scenes(*game); !ready) return engine::fail(ready.error());
    // The extensions that came with the scenario become the game's continuation.
    scenario_hooks_new(*game, gamefiles, std::move(loaded->extensions), observed, false);
    ks1::state::run_main_loop(*game, false);
    return game;
}

Booted image_road(const Root& root, Run run, const fs::path& gamefiles,
                  const SharedViewRef& observed) {
    if (!root.image) return engine::fail(std::string(kMissingImage));
    auto save = ks1::save::decode(*root.image);
    if (!save) return engine::fail(save.error());
    // Only an anchor is resumed exactly where it stood; an image of another kind is loaded like an
    // ordinary save.
    const bool exact = root.kind == RootKind::Anchor;

    std::optional<ks1::state::SpacePlayImage> space;
    engine::Bytes grounded;
    if (exact && save->play && save->play->space) {
        space = std::move(*save->play->space);
        // Moving the value out leaves the optional engaged, so this reset is what removes the
        // space part. Both the copy encoded next and the game resumed below are then without it,
        // and launch receives the two halves separately.
        save->play->space.reset();
        grounded = ks1::save::encode(*save);
    }

    // The save's clock replaces the one of the common start.
    run.clock = virtual_clock(*run.host, save->clock_counter);

    // Needs the save whole, so it comes before the branches that move it away. What it returns is
    // the continuation for the hooks.
    auto extensions = restore_host_state(*observed, *save);
    if (!extensions) return engine::fail(extensions.error());

    GameBox game;
    // Both branches use up the save, the host and the clock. Nothing after them may read these;
    // `grounded` and `space` were set aside above for that reason.
    if (exact) {
        auto resumed =
            ks1::anchors::resume_exact(std::move(*save), std::move(run.host), std::move(run.clock),
                                       game_file_overlay(gamefiles));
        if (!resumed) return engine::fail(resumed.error());
        game = std::make_unique<ks1::GroundGame>(std::move(*resumed));
    } else {
        game = std::make_unique<ks1::GroundGame>(
            ks1::state::from_save_image(std::move(*save), std::move(run.host), std::move(run.clock),
                                        game_file_overlay(gamefiles)));
    }
    if (auto ready = report_scenes(*game); !ready) return engine::fail(ready.error());
    // With an anchor the identity is recorded right away, from the game as it was just resumed.
    scenario_hooks_new(*game, gamefiles, std::move(*extensions), observed, exact);

    if (space) {
        auto ended = boot::launch(*game, grounded, *space);
        if (!ended) return engine::fail(ended.error());
        // True means that the game ended in the flight, so it is marked and returned without
        // entering the ground loop. False goes on with the loop as for an ordinary save.
        if (*ended) {
            game->game_ended = true;
            return game;
        }
        ks1::state::run_main_loop(*game, false);
    } else if (exact) {
        // An anchor on the ground picks up through resume_main_loop, which can refuse; the boot
        // then fails with its reason.
        if (auto resumed = ks1::state::resume_main_loop(*game); !resumed)
            return engine::fail(resumed.error());
    } else {
        ks1::state::run_main_loop(*game, false);
    }
    return game;
}

}  // namespace

engine::Result<scenario::PreparedScenario> load_scenario(const fs::path& path,
                                                         const fs::path& gamefiles) {
    return scenario::load(path, gamefiles);
}

Booted boot_session(const Root& root, const fs::path& gamefiles, const fs::path& /*base*/,
                    std::unique_ptr<engine::GameHost> host, SharedViewRef observed,
                    const ScenarioLoader& load) {
    // Switched on before any stage runs, so that the text of the first screen is logged too.
    engine::textlog::set_enabled(true);
    Run run;
    // The clock is made first, because the next line moves `host` away.
    run.clock = virtual_clock(*host, root.start_tick);
    run.host = std::move(host);
    // Every kind but a new game starts from its image, and root.scenario is then not looked at.
    if (root.kind != RootKind::NewGame)
        return image_road(root, std::move(run), gamefiles, observed);

    // The view borrows the string inside `root`, which must outlive it. A root without a start
    // text means the quick start.
    const std::string_view start = root.scenario ? std::string_view(*root.scenario) : kQuickStart;
    if (is_scenario(start)) {
        return scenario_road(start.substr(kScenarioPrefix.size()), std::move(run), gamefiles,
                             observed, load);
    }
    if (start == kQuickStart) return quick_start(std::move(run), gamefiles, observed);
    if (start == kTitleStart) return title_road(std::move(run), gamefiles, observed);
    // Whatever start text matched nothing above ends up here, an unknown one included.
    return chargen_road(std::move(run), gamefiles, observed);
}

BootFn default_boot() {
    // Leaves out the loader, so boot_session uses its default one.
    return [](const Root& root, const fs::path& gamefiles, const fs::path& base,
              std::unique_ptr<engine::GameHost> host, SharedViewRef observed) {
        return boot_session(root, gamefiles, base, std::move(host), std::move(observed));
    };
}

engine::Result<void> check_anchor(const Root& root, const fs::path& gamefiles,
                                  const ScenarioLoader& load) {
    auto digest = gamefiles_digest(gamefiles);
    if (!digest) return engine::fail(digest.error());
    // The digest comes first, so that neither image nor scenario is tried against other game files
    // than the root was taken with.
    if (*digest != root.gamefiles) return engine::fail(std::string(kDigestDiffers));
    if (root.image) {
        // Decoded only to learn whether it can be; the result is dropped, as is the scenario
        // loaded below. Booting does this work again.
        if (auto save = ks1::save::decode(*root.image); !save) return engine::fail(save.error());
    }
    if (root.kind == RootKind::NewGame && root.scenario && is_scenario(*root.scenario)) {
        auto loaded = load(fs::path(root.scenario->substr(kScenarioPrefix.size())), gamefiles);
        if (!loaded) return engine::fail(loaded.error());
    }
    return {};
}

engine::Result<engine::Bytes> read_game_file(const fs::path& gamefiles, std::string_view name) {
    const engine::files::FolderFiles folder(gamefiles);
    // Reads at most kBootFileBudget. A failure has the name in front, such as "T.DAT: " and then
    // the reason.
    auto bytes = folder.read_limited(name, kBootFileBudget);
    if (!bytes) return engine::fail(std::string(name) + ": " + bytes.error().to_text());
    return std::move(*bytes);
}

std::unique_ptr<engine::files::OverlayFiles> game_file_overlay(const fs::path& gamefiles) {
    auto files = std::make_unique<engine::files::OverlayFiles>(gamefiles);
    // Each call makes a new overlay and hides the name before handing it out, so no game starts
    // with that entry visible.
    files->hide(kHiddenRoster);
    return files;
}

engine::Result<ks1::squad::CombatState> builtin_party_combat() {
    auto compendium = ks1::compendium::load(ks1::compendium::DEFAULT_NPCS_TOML);
    if (!compendium) return engine::fail(compendium.error());
    ks1::squad::CombatState state = ks1::round::combat_state_new();
    // Only the compendium of the fresh state is replaced. The built-in text is loaded anew on each
    // call, so every game gets its own copy.
    state.compendium = std::move(*compendium);
    return state;
}

}  // namespace app::mcp::boot
