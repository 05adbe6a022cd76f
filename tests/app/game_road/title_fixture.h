#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/io/clock.h"
#include "engine/io/host.h"
#include "engine/play/decision.h"
#include "ks1/play/prompts.h"
#include "ks1/screens/title.h"
#include "tests/kit/fake_host.h"

// The title fixture shared by the window's title pass and the play sessions' title step.
namespace titletest {

// A startup image whose logo frame k is drawn at byte column 15 + k, with the key sequence
// "spin", no title text and the default palette registers.
ks1::TitleState title_state();

// Keys that become available at given ticks; every present is noted with the tick it came at.
class TitleHost : public kit::FakeHost {
public:
    explicit TitleHost(engine::Clock& clock) : clock_(clock) {}

    std::deque<std::pair<std::uint32_t, std::uint16_t>> timed_keys;
    std::vector<std::uint32_t> present_ticks;
    std::function<void()> on_present;

    bool key_available() override;
    std::uint16_t read_key() override;
    void present(std::span<const std::uint32_t> pixels) override;
    std::size_t count(std::string_view name) const;

private:
    engine::Clock& clock_;
};

// The tick at which logo frame f (from 1) looks for a key: 36 ticks after the start, 8 more
// after the first frame, 2 after each later one.
std::uint32_t key_tick(std::uint32_t start, std::uint32_t frame);

struct TitleRun {
    bool escape = false;
    std::vector<std::uint32_t> present_ticks;
    std::vector<int> logo_frames;  // the frame drawn on the page shown, at each frame present
    std::vector<engine::play::Decision> decisions;
    std::vector<ks1::prompts::DecisionSnapshot> snapshots;
    std::size_t key_polls = 0;
    std::size_t scenes = 0;
};

// Runs a title on a fixture state, over a clock at the given start and a host.
using TitleRunner =
    std::function<bool(ks1::TitleState& state, engine::Clock& clock, engine::GameHost& host)>;

// One title over a clock at `start` with keys given per logo frame (frame number, key).
TitleRun run_title(const TitleRunner& title, std::uint32_t start,
                   const std::vector<std::pair<std::uint32_t, std::uint16_t>>& keys,
                   bool decisions = false, bool agent = false);

}  // namespace titletest
