#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/result.h"
#include "engine/io/host.h"
#include "engine/io/input.h"
#include "engine/io/script.h"
#include "engine/io/step.h"

// The script harness: a host that runs a stage headless from an input script and records every
// step into a dump folder.
namespace engine::harness {

// `text` as a JSON string literal: \" \\ \t \n \r escaped, 0x20..0x7E as they are, every other
// character as \u escapes of its UTF-16 code units (lower-case hex).
std::string json_quote(std::string_view text);

// "step_" and the step number zero-padded to at least four digits.
std::string step_folder_name(std::uint64_t step);

// What the host adds to a stage's step record: the instruction that was current.
struct StepInput {
    std::optional<std::uint16_t> key;
    std::optional<std::uint32_t> ticks;
    std::optional<input::MouseEvent> mouse;
};

// The one-line step journal (step.json), keys in their fixed order, with its line feed.
std::string step_json(const StepInput& input, const StepRecord& record);

using DumpFile = std::pair<std::string, Bytes>;

class HarnessHost final : public GameHost {
public:
    static constexpr std::uint64_t kDefaultPollLimit = 50'000'000;
    static constexpr std::uint32_t kDefaultHoldPeriod = 4;
    static constexpr std::size_t kMaxAppendStreams = 64;

    // `input` holds the script's input lines (keys, ticks, pointer events); `checkpoints` its
    // clock checkpoint lines in file order.
    HarnessHost(std::vector<script::ScriptEvent> input, std::vector<script::At> checkpoints,
                std::filesystem::path dump_root);

    // With dumping off, harness errors and the end of the script stop the run instead of
    // ending the process.
    void set_dumping(bool on) { dumping_ = on; }
    bool stopped() const { return step_number_ == kStopped; }
    // Polls without a step boundary after which the run counts as a runaway.
    void set_poll_limit(std::uint64_t limit) { poll_limit_ = limit; }
    std::uint64_t poll_limit() const { return poll_limit_; }
    std::uint64_t step_number() const { return step_number_; }
    const std::vector<DumpFile>& root_dumps() const { return root_dumps_; }

    bool agent_driven() override { return false; }
    bool observes_state() override { return false; }
    bool wants_decision() override { return false; }
    Result<std::optional<std::uint32_t>> clock_checkpoint(std::string_view name) override;
    std::optional<std::uint32_t> take_checkpoint(std::string_view name) override;
    Result<input::InputEvent> poll_event_checked(Clock& clock) override;
    bool scripted_input_pending() override;
    bool dumps_enabled() override { return dumping_; }
    void write_dump(std::string_view name, ByteView bytes, bool append) override;
    std::uint16_t read_key() override;
    bool key_available() override { return true; }
    void write_step(const StepRecord& record) override;
    void write_dumps(std::span<const DumpFile> files) override;
    input::InputEvent poll_event(Clock& clock) override;
    bool more_input() override { return false; }
    PointerState pointer() override;
    void set_pointer(std::int16_t x, std::int16_t y) override;

private:
    static constexpr std::uint64_t kStopped = ~std::uint64_t{0};

    struct ClockPoint {
        script::Checkpoint name;
        std::uint32_t tick = 0;
    };

    // No instruction left, no idle ticks pending and the boundary already reported.
    bool input_used_up() const;
    std::optional<script::ScriptEvent> take_instruction();
    void take_mouse(const script::Mouse& mouse);
    input::InputEvent release_input();
    void end_of_script();
    void stop();
    Result<void> write_root_dumps();
    std::filesystem::path step_folder() const;

    std::deque<script::ScriptEvent> pending_script_;
    std::filesystem::path dump_root_;
    std::vector<DumpFile> root_dumps_;
    std::deque<input::InputEvent> input_queue_;
    std::deque<ClockPoint> clock_points_;
    std::optional<script::ScriptEvent> current_event_;
    std::uint64_t step_number_ = 0;
    std::uint64_t poll_limit_ = kDefaultPollLimit;
    std::uint64_t polls_ = 0;
    std::set<std::string> append_streams_;
    std::uint32_t idle_ticks_ = 0;
    std::uint32_t hold_period_ = kDefaultHoldPeriod;
    std::uint32_t hold_count_ = 0;
    std::optional<input::MouseEvent> last_mouse_;
    PointerState pointer_state_{};
    bool dumping_ = true;
    bool primed_ = false;
    bool clock_script_ = false;
};

}  // namespace engine::harness
