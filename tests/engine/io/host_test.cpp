/*
 * Checks what the GameHost base class answers when a derived host overrides only read_key,
 * key_available and poll_event. The defaults report no value, false or an empty state, the clock
 * passes through unchanged, and the checked poll goes through the plain one. The last test is
 * separate and covers AnyRef, a typed view of a caller's variable.
 */
#include "engine/io/host.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/io/clock.h"

namespace {

using engine::input::InputEvent;

// Implements only what every host must.
class BareHost final : public engine::GameHost {
public:
    std::uint16_t read_key() override { return 13; }
    bool key_available() override { return false; }
    InputEvent poll_event(engine::Clock& clock) override {
        // Waiting one tick leaves a trace on the clock, which lets a test prove that this method
        // ran and with which clock.
        clock.wait_tick();
        return engine::input::Key{27};
    }
};

TEST(GameHost, DefaultsOfAHostWithNothingToOffer) {
    BareHost host;
    EXPECT_FALSE(host.agent_driven());
    EXPECT_FALSE(host.observes_state());
    EXPECT_FALSE(host.wants_decision());
    EXPECT_EQ(host.take_transport(), std::nullopt);
    EXPECT_EQ(host.install_transport(engine::play::TransportState{{13}, {}, {}}), std::nullopt);
    EXPECT_EQ(host.save_location(), std::nullopt);
    EXPECT_FALSE(host.stop_requested());
    // Two layers are checked: the call succeeds, and the value inside is empty. Having no
    // checkpoint is not a failure.
    const auto checkpoint = host.clock_checkpoint("main_loop");
    ASSERT_TRUE(checkpoint.has_value());
    EXPECT_EQ(*checkpoint, std::nullopt);
    EXPECT_EQ(host.take_checkpoint("main_loop"), std::nullopt);
    EXPECT_FALSE(host.scripted_input_pending());
    EXPECT_FALSE(host.dumps_enabled());
    EXPECT_FALSE(host.more_input());
    EXPECT_EQ(host.pointer(), engine::PointerState{});
    EXPECT_FALSE(host.next_command().has_value());
}

TEST(GameHost, WrapClockHandsTheSameClockBack) {
    BareHost host;
    auto clock = std::make_unique<engine::VirtualClock>(7);
    // The address is taken before the move empties clock. Equal addresses prove that no wrapper
    // was put around it.
    engine::Clock* given = clock.get();
    EXPECT_EQ(host.wrap_clock(std::move(clock)).get(), given);
}

TEST(GameHost, CheckedPollAnswersAsThePlainPoll) {
    BareHost host;
    engine::VirtualClock clock;
    const auto event = host.poll_event_checked(clock);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(*event, InputEvent(engine::input::Key{27}));
    EXPECT_EQ(clock.counter(), 1u);  // the plain poll ran with the stage's clock
}

TEST(GameHostDeathTest, WriteDumpOfAHostThatCannotStreamEndsWithCode3) {
    BareHost host;
    const engine::Bytes bytes{1, 2};
    // The call runs in a child process, so its exit does not end the test program. The pattern is
    // matched against the child's stderr.
    EXPECT_EXIT(host.write_dump("trace.jsonl", bytes, true), testing::ExitedWithCode(3),
                "^input: step streaming is unavailable\n$");
}

TEST(AnyRef, GivesTheValueOnlyAsItsOwnType) {
    int counter = 5;
    engine::AnyRef ref(counter);
    // The type must match exactly: long is refused although an int would convert to it.
    EXPECT_EQ(ref.get<long>(), nullptr);
    ASSERT_NE(ref.get<int>(), nullptr);
    *ref.get<int>() += 1;  // the host may change what it is handed
    EXPECT_EQ(counter, 6);
}

}  // namespace
