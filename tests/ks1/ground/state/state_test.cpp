/*
 * Builds ground games in the two ways the state module offers and checks what each leaves in
 * memory. new_game takes a ready data image and installs the party block at once, while boot takes
 * a whole program and keeps the block back as a pending start. The later tests cover the two slots
 * a game owns, continuation and scenario: the object is moved out of its slot for the length of a
 * call and put back afterwards, whatever the callee did to the slot. The logging and fake classes
 * look at the slot from inside the call to show this.
 */
#include "ks1/ground/state/state.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ks1/machine/memory_access.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using ground_test::make_game;
using ks1::GroundGame;
namespace state = ks1::state;

std::unique_ptr<engine::GameHost> host() {
    return std::make_unique<kit::FakeHost>();
}
// The starting tick count chosen here is the number the tests later expect in bios_ticks.
std::unique_ptr<engine::Clock> clock_at(std::uint32_t now) {
    return std::make_unique<engine::VirtualClock>(now);
}
std::unique_ptr<engine::files::GameFiles> files() {
    return std::make_unique<kit::FakeFiles>();
}

// The image holds only three bytes, so ds[3] reading 0 shows that the rest of the data segment is
// zero-filled. The block is stored with its own length of seven bytes, and offset 6 reads its last
// byte, 3.
TEST(NewGame, InstallsThePartyBlockBehindItsFarPointer) {
    const engine::Bytes ds = {1, 2, 3};
    const engine::Bytes party = {9, 8, 7, 6, 5, 4, 3};  // any length
    GroundGame game = state::new_game(ds, party, host(), clock_at(1234), files());
    EXPECT_EQ(game.memory.bios_ticks, 1234u);
    EXPECT_EQ(game.memory.ds[2], 3);
    EXPECT_EQ(game.memory.ds[3], 0);
    EXPECT_EQ(state::peek_far_ptr(game, ks1::kPartyPointer), (state::FarPtr{0, 0x9000}));
    ASSERT_EQ(game.memory.segments.size(), 1u);
    EXPECT_EQ(game.memory.segments.at(0x9000), party);
    EXPECT_EQ(state::party_peek_byte(game, 6), 3u);
    EXPECT_EQ(game.mode, ks1::kModeHeadless);
    EXPECT_EQ(game.screen.palette, engine::pal::kDefaultRegisters);
    EXPECT_EQ(game.dac, engine::pal::default_dac());
}

// The image's own pointer, 2222:1111, must not survive, because the block is installed at
// 9000:0000 whatever the image says.
TEST(NewGame, ReplacesAPartyPointerInTheGivenImage) {
    kit::DsImage ds;
    ds.far_ptr(ks1::kPartyPointer, 0x1111, 0x2222);
    GroundGame game = make_game(ds.image());
    EXPECT_EQ(state::peek_far_ptr(game, ks1::kPartyPointer), (state::FarPtr{0, 0x9000}));
}

// The program's party pointer has a relocated segment word, as a far pointer of the 1990
// program would.
engine::Bytes program_with_party_pointer() {
    kit::DsImage ds;
    ds.far_ptr(ks1::kPartyPointer, 0x0004, 0x0123).dword(ks1::kRngStateCell, 0xCAFEF00D);
    // A far pointer stores its offset word first, so the segment word lies two bytes in. The
    // relocation's segment is relative to the load segment, hence the subtraction. Loading adds
    // 0x1000 to the stored word, which turns 0x0123 into the 0x1123 that the boot test expects.
    const kit::Relocation segment_word = {static_cast<std::uint16_t>(ks1::kPartyPointer + 2),
                                          ks1::kDataSegment - ks1::kLoadSegment};
    return kit::t_dat(ds.image(), {segment_word});
}

// Unlike new_game, boot leaves segment 0x9000 as a zeroed block of full size and keeps the given
// bytes in pending_start. The member byte and the object make the given block differ from that
// zeroed one.
TEST(Boot, LeavesThePartyBlockAsThePendingStart) {
    kit::PartyBlockBuilder party;
    party.member_byte(0, 0x10, 0x41).object(255, {1, 2, 3, 4, 5});
    auto game =
        state::boot(program_with_party_pointer(), party.block(), host(), clock_at(77), files());
    ASSERT_TRUE(game.has_value());
    EXPECT_EQ(game->memory.segments.at(0x9000), engine::Bytes(ks1::kPartyBlockBytes, 0));
    // Until the 1990 start routine runs, the pointer is the one the program starts with.
    EXPECT_EQ(state::peek_far_ptr(*game, ks1::kPartyPointer), (state::FarPtr{0x0004, 0x1123}));
    EXPECT_EQ(game->pending_start, party.block());
    // The generator state is lifted out of the program's data image, where the helper stored this
    // value at kRngStateCell.
    EXPECT_EQ(game->rng_state, 0xCAFEF00Du);
    EXPECT_EQ(game->memory.bios_ticks, 77u);
    const engine::pal::Registers in_order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(game->screen.palette, in_order);
}

TEST(Boot, NoneForAPartyBlockOfAnotherSizeOrAnUnusableProgram) {
    const engine::Bytes program = program_with_party_pointer();
    // One byte below and one byte above the required size: the length must match exactly.
    for (std::size_t size : {ks1::kPartyBlockBytes - 1, ks1::kPartyBlockBytes + 1})
        EXPECT_FALSE(state::boot(program, engine::Bytes(size, 0), host(), clock_at(0), files()))
            << size;
    const engine::Bytes party(ks1::kPartyBlockBytes, 0);
    EXPECT_FALSE(state::boot(kit::t_dat({}), party, host(), clock_at(0), files()));
    // Two signature bytes with no executable header behind them.
    EXPECT_FALSE(state::boot(engine::Bytes{'M', 'Z'}, party, host(), clock_at(0), files()));
}

// Logs its calls and what the game's slot held during them.
class LoggingContinuation final : public ks1::GroundContinuation {
public:
    // The log is held by reference and must outlive the continuation. The tests declare it before
    // the game, so it is destroyed after the game and the continuation inside it.
    explicit LoggingContinuation(std::vector<std::string>& log) : log_(log) {}

    void record(GroundGame&) override { log_.push_back("record"); }
    // The line is logged before the throw or the replacement, so the log shows the call even when
    // it unwinds. "lent" means that the game's slot was empty during the call.
    void at_point(GroundGame& game, std::string_view point) override {
        log_.push_back("at_point " + std::string(point) + (game.continuation ? " held" : " lent"));
        if (point == "throw") throw std::runtime_error("unwound");
        // This fills the empty slot and does not destroy the running object, which the caller owns
        // at this moment.
        if (point == "replace") game.continuation = std::make_unique<LoggingContinuation>(log_);
    }
    void call(GroundGame& game, std::string_view point) override {
        log_.push_back("call " + std::string(point) + (game.continuation ? " held" : " lent"));
    }
    std::shared_ptr<ks1::SpaceObserver> space_hooks() override { return nullptr; }
    void bind(GroundGame&, std::shared_ptr<ks1::SpaceObserver>) override {}

private:
    std::vector<std::string>& log_;
};

// run_continuation does nothing for "init_world" because continuation_enabled is still off, while
// call_continuation ignores that flag and reaches "save". This is why the log holds two lines
// after three calls with a continuation installed.
TEST(Continuation, AtPointOnlyWhileEnabledCallAlways) {
    std::vector<std::string> log;
    GroundGame game = make_game();
    state::run_continuation(game, "main_loop");  // none installed
    auto owned = std::make_unique<LoggingContinuation>(log);
    // The raw address is taken before the move, so the test can tell that the very same object
    // came back and not an equal one.
    const ks1::GroundContinuation* installed = owned.get();
    game.continuation = std::move(owned);

    state::run_continuation(game, "init_world");
    state::call_continuation(game, "save");
    game.continuation_enabled = true;
    state::run_continuation(game, "main_loop");
    EXPECT_EQ(log, (std::vector<std::string>{"call save lent", "at_point main_loop lent"}));
    EXPECT_EQ(game.continuation.get(), installed);
}

TEST(Continuation, PutBackAfterUnwindingAndReplacingDuringTheCall) {
    std::vector<std::string> log;
    GroundGame game = make_game();
    auto owned = std::make_unique<LoggingContinuation>(log);
    const ks1::GroundContinuation* installed = owned.get();
    game.continuation = std::move(owned);
    game.continuation_enabled = true;

    // The slot has to be restored on the exceptional path too; otherwise the game would lose its
    // continuation after any unwinding.
    EXPECT_THROW(state::run_continuation(game, "throw"), std::runtime_error);
    EXPECT_EQ(game.continuation.get(), installed);
    state::run_continuation(game, "replace");
    EXPECT_EQ(game.continuation.get(), installed);  // the one installed meanwhile is dropped
}

// Its apply puts a second FakeHooks into the emptied slot, so a caller that failed to restore the
// original would leave a different object there.
class FakeHooks final : public ks1::ScenarioHooks {
public:
    bool answer = false;
    int applied = 0;

    bool apply(GroundGame& game) override {
        ++applied;
        EXPECT_EQ(game.scenario, nullptr);  // lent out for the call
        game.scenario = std::make_unique<FakeHooks>();
        return answer;
    }
    bool pending() override { return false; }
    std::optional<std::string> probe() override { return std::nullopt; }
    std::optional<std::string> enter_space(ks1::SpaceGame&) override { return std::nullopt; }
    std::optional<std::uint32_t> note(std::string_view) override { return std::nullopt; }
};

// Without hooks the answer is false. With hooks it is whatever apply returned, tried with both
// values, and the count of 2 shows that both calls reached the same object.
TEST(ApplyScenario, AnswersWithTheHooksAndKeepsThem) {
    GroundGame game = make_game();
    EXPECT_FALSE(state::apply_scenario(game));
    auto owned = std::make_unique<FakeHooks>();
    FakeHooks* hooks = owned.get();
    game.scenario = std::move(owned);
    EXPECT_FALSE(state::apply_scenario(game));
    hooks->answer = true;
    EXPECT_TRUE(state::apply_scenario(game));
    EXPECT_EQ(hooks->applied, 2);
    EXPECT_EQ(game.scenario.get(), hooks);
}

}  // namespace
