/*
 * Carries play from the ground to the space stage and back. The ground's host, clock and files
 * move into the stage for the flight, since one owner at a time holds them, while the party and
 * side blocks go over as copies. A fresh launch enters by a two-character code and a saved one
 * resumes in the flight loop; both finish in return_to_ground, which hands the objects back,
 * copies the party block home and lands unless the game ended. A failed build or restore also
 * hands the objects back before the error is returned.
 */
#include "ks1/space/launch.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/io/host_notes.h"
#include "engine/io/key_queue_host.h"
#include "ks1/ground/anchors.h"
#include "ks1/ground/landing.h"
#include "ks1/ground/party.h"
#include "ks1/ground/state/state.h"
#include "ks1/save/file.h"
#include "ks1/space/flight_loop.h"
#include "ks1/space/space_entry.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_save.h"

namespace ks1::state {
namespace {

constexpr std::string_view kMissingSdat = "launch: missing S.DAT";
constexpr std::string_view kBadSharedParty = "space: invalid shared party block";

// What the ground lends the stage for the flight; it holds empty ones meanwhile.
struct LentObjects {
    std::unique_ptr<engine::GameHost> host;
    std::unique_ptr<engine::Clock> clock;
    std::unique_ptr<engine::files::GameFiles> files;
    bool from_overlay = false;  // the files are the ground's overlay, moved into a box
};

// The ground reads through its overlay when it has one, so that is what it lends; the empty
// overlay it keeps meanwhile hides its boxed files too.
LentObjects lend(GroundGame& ground) {
    LentObjects lent;
    lent.host = std::exchange(ground.host, std::make_unique<engine::KeyQueueHost>());
    lent.clock = std::exchange(ground.clock, std::make_unique<engine::VirtualClock>());
    if (ground.overlay) {
        lent.files = std::make_unique<engine::files::OverlayFiles>(std::move(*ground.overlay));
        lent.from_overlay = true;
    } else {
        lent.files = std::move(ground.files);
    }
    // This runs in both branches: it replaces the moved-from overlay, or sets up one where there
    // was none, which give_back then has to remove.
    ground.overlay.emplace();
    return lent;
}

void give_back(GroundGame& ground, LentObjects lent) {
    ground.host = std::move(lent.host);
    ground.clock = std::move(lent.clock);
    if (lent.from_overlay) {
        // The cast is sound only because from_overlay is set just where lend boxed an
        // OverlayFiles, so the flag must travel with the pointer.
        ground.overlay = std::move(static_cast<engine::files::OverlayFiles&>(*lent.files));
    } else {
        ground.files = std::move(lent.files);
        // Removes the empty overlay that lend put in, which would otherwise go on hiding the
        // returned files.
        ground.overlay.reset();
    }
}

// Empties the stage of its three lent objects, so the stage must not run again after this.
LentObjects take_lent(SpaceGame& space) {
    return {std::move(space.host), std::move(space.clock), std::move(space.files),
            space.lent_overlay};
}

// A segment that is not in memory gives an empty block, not an error.
Bytes segment_copy(const GroundGame& ground, std::uint16_t segment) {
    const auto it = ground.memory.segments.find(segment);
    return it == ground.memory.segments.end() ? Bytes{} : it->second;
}

// Builds the stage over the lent objects; on failure they go back to the ground.
engine::Result<SpaceGame> build_stage(GroundGame& ground, ByteView s_dat, Bytes party, Bytes side,
                                      LentObjects lent) {
    const bool from_overlay = lent.from_overlay;
    auto made = SpaceGame::create(s_dat, std::move(party), std::move(side), std::move(lent.host),
                                  std::move(lent.clock), std::move(lent.files));
    if (!made) {
        // The failure carries the three objects create was given, so the ground can have them
        // back; the overlay flag is not among them and comes from the local copy.
        SpaceGame::Failure& f = made.error();
        give_back(ground,
                  {std::move(f.host), std::move(f.clock), std::move(f.files), from_overlay});
        return engine::fail(std::move(f.text));
    }
    made->lent_overlay = from_overlay;
    return std::move(*made);
}

// Reads a little-endian word: bytes 0x34, 0x12 give 0x1234. The second address wraps at 16 bits,
// so a word at 0xFFFF takes its high byte from 0.
std::uint16_t ds_word(const GroundGame& ground, std::uint16_t at) {
    return static_cast<std::uint16_t>(ground.memory.ds[at] |
                                      ground.memory.ds[static_cast<std::uint16_t>(at + 1)] << 8);
}

}  // namespace

engine::Result<bool> launch_from_ground(GroundGame& ground) {
    const std::optional<Bytes> s_dat = read_game_file(ground, "S.DAT");
    if (!s_dat) return engine::fail(std::string(kMissingSdat));
    // The reset comes before the anchor is captured and the blocks are copied, so both show the
    // party as reset.
    party::reset_for_launch(ground);
    // A move answer that walked onto the launch column ends here: its ticks belong to the
    // ground, and the flight's first decision comes at once.
    if (ground.host && engine::time_granted(*ground.host)) ground.host->release_key();
    // Only an agent-driven host gets an anchor, and a capture that fails leaves it empty without
    // stopping the launch.
    std::optional<Bytes> anchor;
    if (ground.host && ground.host->agent_driven())
        if (auto captured = save::capture_for_launch(ground)) anchor = save::encode(*captured);
    Bytes side = segment_copy(ground, kSideSegment);
    const std::uint8_t entry = ground.drive;
    std::shared_ptr<SpaceObserver> observer;
    if (ground.continuation) {
        Lent<GroundContinuation> continuation(ground.continuation);
        // Called while the ground still owns its real host, clock and files; the party segment is
        // copied later, so a change made to it here reaches the stage.
        continuation->at_point(ground, "launch");
        observer = continuation->space_hooks();
    }
    LentObjects lent = lend(ground);
    Bytes party = segment_copy(ground, kSidePartySegment);
    auto built = build_stage(ground, *s_dat, std::move(party), std::move(side), std::move(lent));
    if (!built) return engine::fail(std::move(built.error()));
    SpaceGame space = std::move(*built);
    space.observer = std::move(observer);
    space.ui_mode = ground.mode != kModeHeadless;
    // The scenario moves only once the stage exists, so a failed build leaves it with the ground.
    space.scenario = std::move(ground.scenario);
    space.launch_anchor = std::move(anchor);
    // The entry byte is used as a character, not written out as digits: 65 gives "0A".
    const std::string code{'0', static_cast<char>(entry)};
    const bool ended = space_entry(space, code);
    return return_to_ground(ground, std::move(space), ended);
}

engine::Result<bool> launch(GroundGame& ground, engine::Bytes save, SpacePlayImage saved) {
    const std::optional<Bytes> s_dat = read_game_file(ground, "S.DAT");
    if (!s_dat) return engine::fail(std::string(kMissingSdat));
    LentObjects lent = lend(ground);
    // Copied rather than moved, because restore_space_state still reads the whole of `saved`
    // below.
    Bytes party = saved.party;
    Bytes side = saved.side_buffer;
    auto built = build_stage(ground, *s_dat, std::move(party), std::move(side), std::move(lent));
    if (!built) return engine::fail(std::move(built.error()));
    SpaceGame space = std::move(*built);
    if (auto restored = restore_space_state(saved, space); !restored) {
        // build_stage has succeeded by now and no longer returns the objects itself, so they are
        // taken out of the stage here.
        give_back(ground, take_lent(space));
        return engine::fail(std::move(restored.error()));
    }
    space.launch_anchor = std::move(save);
    space.scenario = std::move(ground.scenario);
    const std::int16_t result = flight_loop(space, space.loop_point);
    const bool ended = end_flight(space, result);
    return return_to_ground(ground, std::move(space), ended);
}

// Returns `ended` unchanged on success: true means the game is over and no landing was made.
engine::Result<bool> return_to_ground(GroundGame& ground, SpaceGame space, bool ended) {
    // Comes first, so that the landing below works with the ground's own host, clock and files,
    // and the error returns leave them in place.
    give_back(ground, take_lent(space));
    // The clock comes back with the flight's time on it: the fight clock the ground kept from
    // before the launch would set it back, so the ground's next pass takes it up from the clock.
    if (ground.combat) ground.combat->p1.clock.reset();
    ground.scenario = std::move(space.scenario);
    // The continuation goes back to the ground only if the stage has an observer to bind;
    // otherwise it is destroyed when this function returns.
    std::unique_ptr<GroundContinuation> continuation = std::move(ground.continuation);
    if (continuation && space.observer) {
        continuation->bind(ground, std::move(space.observer));
        ground.continuation = std::move(continuation);
    }
    // The block goes home through the far pointer in the data segment, offset word first and
    // segment word after it, not through kSidePartySegment, where launch_from_ground took its
    // copy.
    const std::uint16_t offset = ds_word(ground, kPartyPointer);
    const std::uint16_t segment = ds_word(ground, kPartyPointer + 2);
    const auto it = ground.memory.segments.find(segment);
    // Both ends of the copy are checked before a byte is written, so on this error the ground's
    // party block is unchanged.
    if (it == ground.memory.segments.end() || it->second.size() < offset + kPartyBlockBytes ||
        space.party.size() < kPartyBlockBytes)
        return engine::fail(std::string(kBadSharedParty));
    std::copy_n(space.party.begin(), kPartyBlockBytes, it->second.begin() + offset);
    // Landing needs the flight's party block in ground memory, so it follows the copy.
    if (!ended)
        if (auto landed = landing::land(ground); !landed) return engine::fail(landed.error());
    return ended;
}

}  // namespace ks1::state
