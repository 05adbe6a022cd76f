/*
 * Replays a stored play snapshot and then passes the same running game to a live window.
 * launch_file loads the snapshot; run_snapshot checks it and boots the game against a LaunchHost,
 * which at first forwards to an inner session host. Tests made when the game asks for input notice
 * that the replay is done and call hand_off_live, which builds the window, swaps the clock and
 * sets live, the switch the forwarding methods look at. Failures during the hand-off are thrown as
 * LaunchStop and become error results in run_snapshot.
 */
#include "app/mcp/launch.h"

#include <cstdio>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "app/play_store/store.h"
#include "engine/core/panic.h"
#include "engine/core/utf8.h"
#include "engine/play/replay.h"
#include "engine/play/session.h"
#include "ks1/build_info.h"
#include "ks1/gamefiles.h"
#include "ks1/ui/scene_copy.h"

namespace app::launch {

namespace {

using engine::input::InputEvent;
using engine::play::PlaySession;

// Indexed by the root's kind, so the order has to follow that enumeration.
constexpr std::string_view kRootKinds[] = {"NewGame", "Save", "Anchor"};

// Throws because the hand-off happens deep inside calls the game makes, such as read_key, whose
// return types have no room for an error. run_snapshot catches it.
[[noreturn]] void stop(std::string text) {
    throw LaunchStop(std::move(text));
}

// Every entry of a registered journal has been answered and the snapshot's decision raised.
bool replayed(const PlaySession& s) {
    return !s.root;
}

bool session_idle(const PlaySession& s) {
    return s.deferred.empty() && !s.grant.runs();
}

void error_line(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace

// --- the clock

std::uint32_t LaunchClock::now() {
    // The clock is looked up through the cell on each call, so the game keeps one LaunchClock
    // while hand_off_live replaces the clock behind it. The cell stays taken until the inner call
    // returns.
    return cell_->take()->clock->now();
}

void LaunchClock::set(std::uint32_t tick) {
    cell_->take()->clock->set(tick);
}

void LaunchClock::wait_tick() {
    cell_->take()->clock->wait_tick();
}

void LaunchClock::idle() {
    cell_->take()->clock->idle();
}

std::uint32_t LaunchClock::counter() {
    const auto held = cell_->take();
    // The offset is zero during the replay and afterwards makes up the difference between the old
    // and the new clock's counter.
    return held->clock->counter() + held->offset;
}

// --- the host

LaunchHost::LaunchHost(mcp::SharedViewRef view, fs::path saves_folder, HandOff hand)
    : session_host(std::move(view), true),
      saves(std::move(saves_folder)),
      hand_off(std::move(hand)) {}

// The strictest of the three tests, made before an event poll: native input must be used up and
// the session idle as well. The other two can hand over with deferred work or a time grant still
// there.
void LaunchHost::full_test() {
    const PlaySession& s = session_host.session;
    if (!live && replayed(s) && !s.decisions.empty() && s.native_input.empty() && session_idle(s))
        hand_off_live(*this);
}

void LaunchHost::short_test() {
    const PlaySession& s = session_host.session;
    if (!live && replayed(s) && !s.decisions.empty()) hand_off_live(*this);
}

// Made before a command is fetched, where the hand-off is right only if the latest decision is a
// combat turn.
void LaunchHost::combat_turn_test() {
    const PlaySession& s = session_host.session;
    if (!live && replayed(s) && !s.decisions.empty() &&
        s.decisions.back().kind == engine::play::kCombatTurn)
        hand_off_live(*this);
}

std::optional<InputEvent> LaunchHost::take_release() {
    if (releases.empty()) return std::nullopt;
    InputEvent e = releases.front();
    releases.pop_front();
    return e;
}

// Until the window is live the game is told that an agent plays it; after that the window's host
// decides.
bool LaunchHost::agent_driven() {
    return live ? live->agent_driven() : true;
}

bool LaunchHost::observes_state() {
    return live ? live->observes_state() : false;
}

bool LaunchHost::wants_decision() {
    return live ? live->wants_decision() : session_host.wants_decision();
}

void LaunchHost::present_decision(engine::play::Decision&& decision) {
    if (live) {
        live->present_decision(std::move(decision));
    } else {
        session_host.present_decision(std::move(decision));
    }
}

void LaunchHost::store_save(std::string_view tag, engine::OfferedSave save) {
    if (live) {
        live->store_save(tag, save);
    } else {
        session_host.store_save(tag, save);
    }
}

std::optional<engine::play::TransportState> LaunchHost::take_transport() {
    if (live) return std::nullopt;
    return session_host.take_transport();
}

std::optional<engine::play::TransportState> LaunchHost::install_transport(
    engine::play::TransportState state) {
    return session_host.install_transport(std::move(state));
}

// Puts the game's clock into the shared cell and gives the game a thin wrapper instead. The inner
// block releases the cell before the wrapper is returned.
std::unique_ptr<engine::Clock> LaunchHost::wrap_clock(std::unique_ptr<engine::Clock> given) {
    {
        const auto held = clock->take();
        held->clock = std::move(given);
        held->offset = 0;
    }
    return std::make_unique<LaunchClock>(clock);
}

std::optional<fs::path> LaunchHost::save_location() {
    // No folder is offered during the replay, so the game learns of a save location only once the
    // window is live.
    if (!live) return std::nullopt;
    return saves;
}

bool LaunchHost::stop_requested() {
    return live ? live->stop_requested() : false;
}

// The result returned here always holds an event; a failed hand-off leaves as a LaunchStop
// exception instead.
engine::Result<InputEvent> LaunchHost::poll_event_checked(engine::Clock& c) {
    return poll_event(c);
}

std::uint16_t LaunchHost::read_key() {
    // Runs before the clearing because a hand-off queues releases itself. A key read has no use
    // for them, and in the other order they would stay queued for a later poll.
    short_test();
    releases.clear();
    return live ? live->read_key() : session_host.read_key();
}

bool LaunchHost::key_available() {
    return live ? live->key_available() : session_host.key_available();
}

void LaunchHost::pump() {
    releases.clear();
    if (live) live->pump();
}

void LaunchHost::release_key() {
    if (!live) session_host.release_key();
}

void LaunchHost::idle() {
    if (live) live->idle();
}

void LaunchHost::present(std::span<const std::uint32_t> pixels) {
    if (live) {
        live->present(pixels);
    } else {
        session_host.present(pixels);
    }
}

void LaunchHost::play_sound(std::uint32_t sound, std::uint32_t rate, engine::Bytes samples,
                            std::uint8_t flag) {
    if (live) live->play_sound(sound, rate, std::move(samples), flag);
}

InputEvent LaunchHost::poll_event(engine::Clock& c) {
    // Comes first so that releases queued by a hand-off in this very call are delivered before the
    // window's own events. With two keys held, this poll and the next return their KeyUp events.
    full_test();
    if (auto release = take_release()) return *release;
    return live ? live->poll_event(c) : session_host.poll_event(c);
}

bool LaunchHost::more_input() {
    // Queued releases count as input, so a caller that drains events while there are more also
    // gets these.
    if (!releases.empty()) return true;
    return live ? live->more_input() : false;
}

engine::PointerState LaunchHost::pointer() {
    return live ? live->pointer() : session_host.pointer();
}

void LaunchHost::set_pointer(std::int16_t x, std::int16_t y) {
    if (live) {
        live->set_pointer(x, y);
    } else {
        session_host.set_pointer(x, y);
    }
}

void LaunchHost::notify(engine::AnyRef value) {
    // The latest scene is copied before the notice is passed on, because a receiver may move the
    // snapshot out, as PlaySessionHost::notify does. hand_off_live shows this copy to the window.
    if (const auto* scene = value.get<ks1::scene::Scene>()) {
        kept_scene = ks1::scene::clone_scene(*scene);
    } else if (const auto* snapshot = value.get<ks1::prompts::DecisionSnapshot>()) {
        kept_scene = ks1::scene::clone_scene(snapshot->scene);
    }
    if (live) {
        live->notify(value);
    } else {
        session_host.notify(value);
    }
}

std::any LaunchHost::next_command() {
    combat_turn_test();
    return live ? live->next_command() : session_host.next_command();
}

// --- the hand-off

void hand_off_live(LaunchHost& host) {
    // The function is taken out and cleared before it is called, so a second attempt stops here,
    // even one made while the window is being built. Moving alone does not guarantee an empty
    // function.
    if (!host.hand_off) stop(std::string(kSingleHandoff));
    HandOff hand_off = std::move(host.hand_off);
    host.hand_off = nullptr;
    auto built = hand_off();
    if (!built) stop(std::move(built.error()));
    LaunchedWindow window = std::move(*built);

    PlaySession& session = host.session_host.session;
    // The session must pass this check before any of its state reaches the window.
    auto verified = engine::play::verified_handoff(session);
    if (!verified) stop(fmt::format("{}: {}", kNoNativeInput, verified.error()));

    // Keys the replay still held down get one KeyUp each, so they do not stay pressed in the live
    // game.
    host.releases.clear();
    for (std::uint16_t word : verified->keys) host.releases.push_back(engine::input::KeyUp{word});

    {
        const auto held = host.clock->take();
        const std::uint32_t now = held->clock->now();
        const std::uint32_t counted = held->clock->counter() + held->offset;
        // The tick is carried over first and the new counter read afterwards, so the offset covers
        // whatever setting the tick did to it.
        window.clock->set(now);
        const std::uint32_t fresh = window.clock->counter();
        held->clock = std::move(window.clock);
        // Keeps the counter continuous: with 5000 counted and a fresh counter of 20 the offset is
        // 4980, and the next reading starts from 5000. If fresh is larger, the unsigned difference
        // wraps and the sum still comes out right.
        held->offset = counted - fresh;
    }

    // The window is brought up to date before it becomes live: pointer, last scene, pending
    // decision, then the frame. host.live is set last, so a stop on the way leaves the host
    // without a live window.
    engine::GameHost& shown = *window.host;
    shown.set_pointer(static_cast<std::int16_t>(verified->mouse.col),
                      static_cast<std::int16_t>(verified->mouse.row));
    if (host.kept_scene) shown.notify(engine::AnyRef(*host.kept_scene));
    if (session.decisions.empty()) stop(std::string(kNoDecision));
    shown.present_decision(engine::play::decision_of_prompt(session.decisions.back()));
    shown.present(verified->frame);
    host.live = std::move(window.host);
}

// --- the launch

engine::Result<std::optional<LaunchedGame>> run_snapshot(const engine::play::Snapshot& snapshot,
                                                         const fs::path& gamefiles,
                                                         const fs::path& exe_folder,
                                                         WindowFactory factory,
                                                         const mcp::boot::BootFn& boot) {
    const ks1::gamefiles::FileSetCheck checked = ks1::gamefiles::check(gamefiles);
    // Unusable game files end the launch; files that are usable but not clean are only reported on
    // stderr.
    if (!checked.usable()) return engine::fail(ks1::gamefiles::report(checked, gamefiles));
    if (!checked.clean()) error_line(ks1::gamefiles::report(checked, gamefiles));
    // The journal and the anchor are checked before the game is booted, so a bad snapshot fails
    // without a partial run.
    if (auto valid = engine::replay::validate_journal(snapshot); !valid)
        return engine::fail(std::move(valid.error()));
    if (auto anchored = mcp::boot::check_anchor(snapshot.root, gamefiles); !anchored)
        return engine::fail(std::move(anchored.error()));
    error_line(fmt::format("snapshot {}: {} boundary, replay {} choices to d:{}", snapshot.id,
                           kRootKinds[static_cast<std::size_t>(snapshot.root.kind) % 3],
                           snapshot.journal.entries.size(), snapshot.sequence));

    auto view = std::make_shared<mcp::SharedViewCell>();
    // Shared with the factory, because the hand-off function moves into the host while the flag is
    // still needed after the game returns.
    auto opened = std::make_shared<bool>(false);
    HandOff hand_off = [factory = std::move(factory), opened] { return factory(opened); };
    auto host = std::make_unique<LaunchHost>(view, exe_folder / "saves", std::move(hand_off));
    // The session must be started before boot takes ownership of the host.
    if (auto started = engine::play::start_session(host->session_host.session, snapshot); !started)
        return engine::fail(std::move(started.error()));

    std::optional<mcp::boot::Booted> booted;
    try {
        booted = boot(snapshot.root, gamefiles, exe_folder, std::move(host), view);
    } catch (const LaunchStop& stopped) {
        return engine::fail(stopped.text());
    } catch (const engine::play::PlayError& error) {
        if (const auto* mismatch = std::get_if<engine::play::ReplayMismatch>(&error.value()))
            return engine::fail(mismatch->text);
        // Not a failure of the replay: reported in its debug form.
        return engine::fail("play session: " + error.to_text());
    } catch (const engine::Panic& panic) {
        return engine::fail(panic.what());
    }
    // The optional only lets the result be assigned inside the try block; the inner value is the
    // boot's own success or error.
    if (!*booted) return engine::fail(std::move(booted->error()));
    std::unique_ptr<ks1::GroundGame> game = std::move(**booted);
    // The game came back without the flag having been set, so the run counts as ended early, not
    // as a finished game.
    if (!*opened) return engine::fail(std::string(kEndedEarly));
    // An empty optional is a success with no game to carry on. The game is returned only when it
    // ended by itself and no stop was requested.
    if (!game || !game->game_ended || game->host->stop_requested())
        return std::optional<LaunchedGame>();
    return std::optional<LaunchedGame>(std::move(game));
}

engine::Result<SnapshotFile> snapshot_file(const fs::path& path) {
    const std::string name = path.filename().string();
    // The last dot splits the name: "run.1.json" gives the id "run.1", while ".json" has no id and
    // "run.JSON" has the wrong ending, so both are refused.
    const std::size_t dot = name.rfind('.');
    if (name == ".." || dot == std::string::npos || dot == 0 || name.substr(dot + 1) != "json")
        return engine::fail(std::string(kNotJson));
    std::string id = name.substr(0, dot);
    // The lossy conversion changes text that is not valid UTF-8, so any difference means the name
    // cannot serve as an id.
    if (engine::utf8::lossy(id) != id) return engine::fail(std::string(kBadFileName));
    fs::path folder = path.parent_path();
    // A bare file name has an empty parent path, which stands for the current folder.
    if (folder.empty()) folder = ".";
    return SnapshotFile{std::move(folder), std::move(id)};
}

engine::Result<std::optional<LaunchedGame>> launch_file(const fs::path& path,
                                                        const fs::path& gamefiles,
                                                        const fs::path& exe_folder,
                                                        WindowFactory factory,
                                                        const mcp::boot::BootFn& boot) {
    auto file = snapshot_file(path);
    if (!file) return engine::fail(std::move(file.error()));
    auto snapshot = play_store::load_snapshot(file->folder, file->id, ks1::kBuildId);
    if (!snapshot) return engine::fail(std::move(snapshot.error()));
    return run_snapshot(*snapshot, gamefiles, exe_folder, std::move(factory), boot);
}

// Passes no boot function, so the one that launch_file's declaration provides is used.
engine::Result<std::optional<LaunchedGame>> snapshot_command(
    const std::filesystem::path& snapshot, const std::filesystem::path& gamefiles,
    const std::filesystem::path& exe_folder, main::ScenarioRequest /*request*/,
    WindowFactory factory) {
    // The scenario request reaches the window through the factory, which main built with it.
    return launch_file(snapshot, gamefiles, exe_folder, std::move(factory));
}

}  // namespace app::launch
