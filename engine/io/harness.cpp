/*
 * Feeds a stage from a list of script instructions and writes what each step did into numbered
 * folders. poll_event takes one instruction at a time, lets its ticks pass on the clock, then
 * returns one Boundary before it takes the next. write_step pairs its record with the instruction
 * taken last, so a step has to be written before another is taken; it then moves on to the next
 * step number. Clock checkpoints wait in a queue of their own and are consumed in order. Once
 * stopped, the host answers input calls with key 27 and writes nothing more.
 */
#include "engine/io/harness.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "engine/core/panic.h"
#include "engine/io/files.h"

namespace engine::harness {
namespace {

namespace fs = std::filesystem;

// Exit code for script and write failures; a script that runs to its end with its checkpoints
// consumed exits with 0.
constexpr int kHarnessExitCode = 3;

// One line on standard error; a failure to write it is a broken invariant.
void report(const std::string& line) {
    const std::string text = line + "\n";
    if (std::fwrite(text.data(), 1, text.size(), stderr) != text.size() || std::fflush(stderr)) {
        panic("harness: cannot write to standard error");
    }
}

[[noreturn]] void end_process(int code) {
    end_process_now(code);
}

// Next code point of UTF-8 text; a byte that starts no valid sequence stands for U+FFFD.
char32_t next_code_point(std::string_view& s) {
    // The view must not be empty, because the lead byte is read without a check.
    const auto byte = [&](std::size_t i) { return std::uint8_t(s[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    char32_t cp = 0;
    // Smallest code point that needs this many bytes; anything below it is an overlong encoding.
    char32_t min = 0;
    if (lead < 0x80) {
        s.remove_prefix(1);
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    }
    bool ok = length != 0 && s.size() >= length;
    // Each continuation byte adds six bits: E2 82 AC starts with 0x2, becomes 0x82 and ends as
    // 0x20AC.
    for (std::size_t i = 1; ok && i < length; ++i) {
        ok = (byte(i) & 0xC0) == 0x80;
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        // Only the lead byte is dropped, so decoding resumes at the very next byte: the overlong
        // pair C0 80 yields U+FFFD twice.
        s.remove_prefix(1);
        return 0xFFFD;
    }
    s.remove_prefix(length);
    return cp;
}

std::string error_text(const fs::path& path, const std::error_code& error) {
    return fmt::format("{}: {}", path.string(), error.message());
}

Result<void> make_folder(const fs::path& folder) {
    std::error_code error;
    // A folder that already exists is no error, so callers can ask for it before every write.
    fs::create_directories(folder, error);
    if (error) return fail(error_text(folder, error));
    return {};
}

Result<void> write_bytes(const fs::path& path, ByteView bytes, const char* mode) {
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (!file) return fail(error_text(path, std::error_code(errno, std::generic_category())));
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Saved before fclose, which may change errno and hide why fwrite failed.
    const int saved = errno;
    // fclose comes first in the condition so that the file is closed even after a short write. It
    // also flushes buffered bytes, so a full disk may show up only here.
    if (std::fclose(file) != 0 || !written) {
        return fail(
            error_text(path, std::error_code(written ? errno : saved, std::generic_category())));
    }
    return {};
}

// Writes the file whole through a ".tmp" sibling, replacing what was there.
Result<void> replace_file(const fs::path& path, ByteView bytes) {
    if (auto written = files::write_path(path, bytes); !written)
        return fail(fmt::format("{}: {}", path.string(), written.error().to_text()));
    return {};
}

Result<void> append_file(const fs::path& path, ByteView bytes) {
    return write_bytes(path, bytes, "ab");
}

// Writes a named file into `folder`; the name must be a plain file name.
Result<void> write_named(const fs::path& folder, std::string_view name, ByteView bytes,
                         std::string_view refusal) {
    if (!files::is_plain_name(name)) return fail(std::string(refusal));
    return replace_file(folder / std::string(name), bytes);
}

// The view borrows the text's storage. A temporary such as the step_json result lives only until
// the end of the full expression, which is long enough for the replace_file call in write_step.
ByteView as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string quoted_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        out += json_quote(items[i]);
    }
    return out + "]";
}

// Gives each record as a tagged array, for example ["menu",["Yes","No"]]. The visitor needs an
// overload for every alternative of TextRecord, or std::visit does not compile.
std::string text_entry(const TextRecord& entry) {
    struct Visitor {
        std::string operator()(const ShownText& t) const {
            return "[\"text\"," + json_quote(t.text) + "]";
        }
        std::string operator()(const ShownMessage& t) const {
            return "[\"message\"," + json_quote(t.text) + "]";
        }
        std::string operator()(const ShownMenu& t) const {
            return "[\"menu\"," + quoted_list(t.items) + "]";
        }
        std::string operator()(const TextNote& t) const {
            return "[\"note\"," + json_quote(t.text) + "]";
        }
    };
    return std::visit(Visitor{}, entry);
}

template <typename T>
std::string or_null(const std::optional<T>& value) {
    return value ? fmt::format("{}", *value) : "null";
}

// Stays at the maximum instead of wrapping to 0, so a counter that has passed its limit cannot
// fall below it again.
std::uint64_t saturating_add(std::uint64_t a) {
    return a == ~std::uint64_t{0} ? a : a + 1;
}
std::uint32_t saturating_add(std::uint32_t a) {
    return a == ~std::uint32_t{0} ? a : a + 1;
}

}  // namespace

std::string json_quote(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    while (!text.empty()) {
        // Each call consumes at least one byte, which is what ends this loop even on malformed
        // text.
        const char32_t c = next_code_point(text);
        switch (c) {
            case U'"':
                out += "\\\"";
                break;
            case U'\\':
                out += "\\\\";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\r':
                out += "\\r";
                break;
            default:
                if (c >= 0x20 && c <= 0x7E) {
                    out += char(c);
                } else if (c < 0x10000) {
                    out += fmt::format("\\u{:04x}", std::uint32_t(c));
                } else {
                    // Above U+FFFF a surrogate pair is needed. For U+1F600, v is 0xF600, its upper
                    // bits 0x3D give d83d and its lower ten bits 0x200 give de00.
                    const std::uint32_t v = std::uint32_t(c) - 0x10000;
                    out +=
                        fmt::format("\\u{:04x}\\u{:04x}", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
                }
        }
    }
    return out + "\"";
}

std::string step_folder_name(std::uint64_t step) {
    // Step 7 becomes step_0007 and step 12345 becomes step_12345, so names sort in step order only
    // up to 9999.
    return fmt::format("step_{:04}", step);
}

// Built by hand to keep the key order fixed. At most one of key, ticks and mouse is set by
// write_step; the others appear as null, as do all three before the first instruction.
std::string step_json(const StepInput& input, const StepRecord& record) {
    std::string out = "{\"key\":" + or_null(input.key);
    out += fmt::format(",\"rand\":[{}]", fmt::join(record.draws, ","));
    out += fmt::format(",\"rand_state\":{}", record.rng_state);
    out += ",\"text\":[";
    for (std::size_t i = 0; i < record.texts.size(); ++i) {
        if (i) out += ',';
        out += text_entry(record.texts[i]);
    }
    out += "],\"screen\":" + json_quote(record.program);
    out += fmt::format(",\"now\":{},\"ticks\":{}", record.counter, or_null(input.ticks));
    out += ",\"mouse\":";
    out += input.mouse
               ? fmt::format("[{},{},{}]", input.mouse->col, input.mouse->row, input.mouse->event)
               : "null";
    out += ",\"vars\":{";
    for (std::size_t i = 0; i < record.vars.size(); ++i) {
        if (i) out += ',';
        out += json_quote(record.vars[i].first) + fmt::format(":{}", record.vars[i].second);
    }
    // The first brace closes vars, the second the whole object.
    return out + "}}\n";
}

HarnessHost::HarnessHost(std::vector<script::ScriptEvent> input,
                         std::vector<script::At> checkpoints, std::filesystem::path dump_root)
    : pending_script_(input.begin(), input.end()), dump_root_(std::move(dump_root)) {
    for (const script::At& at : checkpoints) clock_points_.push_back({at.name, at.tick});
    // Fixed here, before any point is consumed, so that clock_checkpoint can later tell a script
    // that never had checkpoints from one whose queue has run empty.
    clock_script_ = !clock_points_.empty();
}

bool HarnessHost::input_used_up() const {
    return pending_script_.empty() && idle_ticks_ == 0 && primed_;
}

std::optional<script::ScriptEvent> HarnessHost::take_instruction() {
    if (pending_script_.empty()) return std::nullopt;
    current_event_ = pending_script_.front();
    pending_script_.pop_front();
    // A new instruction owes the stage a Boundary again and restarts the runaway count.
    primed_ = false;
    polls_ = 0;
    return current_event_;
}

void HarnessHost::take_mouse(const script::Mouse& mouse) {
    last_mouse_ = mouse.event;
    // A scripted mouse event moves the pointer with no buttons held.
    pointer_state_ = {0, mouse.event.col, mouse.event.row};
}

// Called once for each tick that passes. Ticks count only while something is queued, and every
// hold_period_ of them releases one event: with a period of 4, a queued key comes out on the
// fourth tick and its KeyUp on the eighth.
input::InputEvent HarnessHost::release_input() {
    if (input_queue_.empty()) return input::Idle{};
    hold_count_ = saturating_add(hold_count_);
    if (hold_count_ < hold_period_) return input::Idle{};
    hold_count_ = 0;
    input::InputEvent event = input_queue_.front();
    input_queue_.pop_front();
    return event;
}

// The stopped state is a reserved step number, so the real one is lost and the host cannot resume.
void HarnessHost::stop() {
    step_number_ = kStopped;
}

// The order of the checks matters: pending ticks pass first, then the Boundary owed for the
// current instruction is returned, and only then is another instruction taken. The very first poll
// returns a Boundary too, since primed_ starts false.
input::InputEvent HarnessHost::poll_event(Clock& clock) {
    if (stopped()) return input::Key{27};
    polls_ = saturating_add(polls_);
    // With a limit of 3 the fourth poll after an instruction trips this. Polls that pass idle
    // ticks count as well.
    if (polls_ > poll_limit_) {
        report(fmt::format("harness: runaway: {} polls without a step boundary (line {})", polls_,
                           script::debug_text(current_event_)));
        if (dumping_) end_process(kHarnessExitCode);
        stop();
        idle_ticks_ = 0;
        input_queue_.clear();
        return input::Key{27};
    }
    if (idle_ticks_ != 0) {
        --idle_ticks_;
        clock.wait_tick();
        return release_input();
    }
    if (!primed_) {
        primed_ = true;
        return input::Boundary{};
    }
    const auto instruction = take_instruction();
    if (!instruction) {
        end_of_script();
        return input::Key{27};
    }
    if (const auto* key = std::get_if<script::Key>(&*instruction)) {
        // The key is only queued here; it reaches the stage through release_input as later Ticks
        // instructions let time pass. The Boundary for this instruction therefore comes before the
        // key itself.
        input_queue_.push_back(input::Key{key->key});
        input_queue_.push_back(input::KeyUp{key->key});
        return input::Idle{};
    }
    if (const auto* ticks = std::get_if<script::Ticks>(&*instruction)) {
        // Zero ticks give a Boundary at once without touching the clock. Setting primed_ keeps the
        // next poll from returning a second one, and the early return keeps count - 1 from
        // wrapping.
        if (ticks->count == 0) {
            primed_ = true;
            return input::Boundary{};
        }
        // This poll passes the first tick itself: a count of 3 leaves 2 idle ticks, and the
        // Boundary follows on the fourth poll.
        idle_ticks_ = ticks->count - 1;
        clock.wait_tick();
        return release_input();
    }
    if (const auto* mouse = std::get_if<script::Mouse>(&*instruction)) {
        take_mouse(*mouse);
        return mouse->event;
    }
    report("harness: metadata must precede input lines");
    end_process(kHarnessExitCode);
}

// Reads keys straight from the script, bypassing input_queue_ and its hold delay. Ticks met on the
// way are discarded without advancing the clock, while mouse events still move the pointer.
std::uint16_t HarnessHost::read_key() {
    if (stopped()) return 27;
    while (const auto instruction = take_instruction()) {
        if (const auto* key = std::get_if<script::Key>(&*instruction)) return key->key;
        if (const auto* mouse = std::get_if<script::Mouse>(&*instruction)) {
            take_mouse(*mouse);
        } else if (!std::holds_alternative<script::Ticks>(*instruction)) {
            report("harness: metadata requires polling input");
            end_process(kHarnessExitCode);
        }
    }
    end_of_script();
    return 27;
}

// True while a Boundary is owed or a key or mouse event comes next. Ticks as the next instruction
// count as nothing pending.
bool HarnessHost::scripted_input_pending() {
    if (stopped() || idle_ticks_ != 0) return false;
    if (!primed_) return true;
    if (pending_script_.empty()) return false;
    const script::ScriptEvent& next = pending_script_.front();
    return std::holds_alternative<script::Key>(next) || std::holds_alternative<script::Mouse>(next);
}

Result<input::InputEvent> HarnessHost::poll_event_checked(Clock& clock) {
    // Polls only while something is left, so a wait for a checkpoint gets an error instead of
    // running into end_of_script, which may end the process.
    if (!stopped() && (idle_ticks_ != 0 || !primed_ || !pending_script_.empty())) {
        return poll_event(clock);
    }
    return fail("boot clock script ran out before checkpoint");
}

Result<std::optional<std::uint32_t>> HarnessHost::clock_checkpoint(std::string_view name) {
    // Names are compared up to their first NUL; without one, find returns npos and the whole name
    // is kept.
    name = name.substr(0, name.find('\0'));
    if (!clock_script_ || stopped()) return std::nullopt;
    if (!clock_points_.empty()) {
        // Copied, because pop_front destroys the element while its name and tick are still needed.
        // The point is consumed even when the names differ.
        const ClockPoint front = clock_points_.front();
        clock_points_.pop_front();
        if (front.name.text() == name) return front.tick;
        return fail(fmt::format("clock checkpoint order: expected {}, reached {}",
                                front.name.text(), name));
    }
    // With all points consumed, a further checkpoint is an error only while input remains.
    if (input_used_up()) return std::nullopt;
    return fail(fmt::format("clock checkpoint missing: {}", name));
}

// Unlike clock_checkpoint, a name that does not match the front point is no error and leaves the
// queue as it is.
std::optional<std::uint32_t> HarnessHost::take_checkpoint(std::string_view name) {
    name = name.substr(0, name.find('\0'));
    if (stopped() || clock_points_.empty() || clock_points_.front().name.text() != name)
        return std::nullopt;
    const std::uint32_t tick = clock_points_.front().tick;
    clock_points_.pop_front();
    return tick;
}

// Root dumps are written before anything can stop the host, as write_root_dumps does nothing once
// stopped. Leftover checkpoints turn the end into a failure when dumping is on.
void HarnessHost::end_of_script() {
    if (auto written = write_root_dumps(); !written) {
        report(fmt::format("harness: {}: {}", dump_root_.string(), written.error()));
        if (dumping_) end_process(kHarnessExitCode);
    }
    if (!clock_points_.empty()) {
        const ClockPoint& next = clock_points_.front();
        report(fmt::format(
            "harness: {} clock checkpoints unconsumed at the end of the script (next: {} {})",
            clock_points_.size(), next.name.text(), next.tick));
        if (dumping_) end_process(kHarnessExitCode);
        stop();
        return;
    }
    if (dumping_) end_process(0);
    stop();
}

std::filesystem::path HarnessHost::step_folder() const {
    return dump_root_ / step_folder_name(step_number_);
}

void HarnessHost::write_dump(std::string_view name, ByteView bytes, bool append) {
    // After the last Boundary, with no input left, dumps are dropped without an error.
    if (stopped() || input_used_up()) return;
    const auto written = [&]() -> Result<void> {
        if (!files::is_plain_name(name)) return fail("step file must be a basename");
        if (auto made = make_folder(step_folder()); !made) return made;
        const fs::path path = step_folder() / std::string(name);
        return append ? append_file(path, bytes) : replace_file(path, bytes);
    }();
    if (!written) {
        report(
            fmt::format("harness: streaming step {} {}: {}", step_number_, name, written.error()));
        end_process(kHarnessExitCode);
    }
    // Only a name new to this step can trip the limit, and it is counted after its bytes are
    // written: the 65th distinct stream ends the process.
    if (append && append_streams_.insert(std::string(name)).second &&
        append_streams_.size() > kMaxAppendStreams) {
        report("harness: too many append streams");
        end_process(kHarnessExitCode);
    }
}

void HarnessHost::write_step(const StepRecord& record) {
    if (stopped()) return;
    // Files named like a stream of this step are appended to it.
    std::vector<bool> streamed(record.files.size(), false);
    // Must come before the replacing writes below, which would wipe what was streamed to the same
    // name earlier in the step.
    for (std::size_t i = 0; i < record.files.size(); ++i) {
        const auto& [name, bytes] = record.files[i];
        if (append_streams_.contains(name)) {
            write_dump(name, bytes, true);
            streamed[i] = true;
        }
    }
    // Repeats the last instruction taken; it stays current until another replaces it.
    StepInput input;
    if (current_event_) {
        if (const auto* key = std::get_if<script::Key>(&*current_event_)) input.key = key->key;
        if (const auto* ticks = std::get_if<script::Ticks>(&*current_event_)) {
            input.ticks = ticks->count;
        }
        if (const auto* mouse = std::get_if<script::Mouse>(&*current_event_)) {
            input.mouse = mouse->event;
        }
    }
    const fs::path folder = step_folder();
    const auto written = [&]() -> Result<void> {
        if (auto made = make_folder(folder); !made) return made;
        for (const auto& [name, bytes] :
             {std::pair{"planes.bin", record.planes}, std::pair{"regs.bin", record.regs},
              std::pair{"work.bin", record.work}}) {
            if (auto done = replace_file(folder / name, bytes); !done) return done;
        }
        for (std::size_t i = 0; i < record.files.size(); ++i) {
            if (streamed[i]) continue;
            const auto& [name, bytes] = record.files[i];
            if (auto done = write_named(folder, name, bytes, "step file must be a basename");
                !done) {
                return done;
            }
        }
        // The journal goes last, so a failure in any file before it leaves this step's journal
        // unwritten.
        return replace_file(folder / "step.json", as_bytes(step_json(input, record)));
    }();
    if (!written) {
        report(fmt::format("harness: step {}: {}", step_number_, written.error()));
        if (dumping_) end_process(kHarnessExitCode);
    }
    // Advances even after a failed write when dumping is off. Stream names are forgotten because
    // the next step has its own folder.
    ++step_number_;
    append_streams_.clear();
}

// Runs on each write_dumps call and again at the end of the script, replacing the same files with
// the latest set.
Result<void> HarnessHost::write_root_dumps() {
    if (stopped() || root_dumps_.empty()) return {};
    if (auto made = make_folder(dump_root_); !made) return made;
    for (const auto& [name, bytes] : root_dumps_) {
        if (auto done = write_named(dump_root_, name, bytes, "dump file must be a basename");
            !done) {
            return done;
        }
    }
    return {};
}

void HarnessHost::write_dumps(std::span<const DumpFile> files) {
    // The new set takes the place of the old one, but files already on disk under names no longer
    // in it are not removed.
    root_dumps_.assign(files.begin(), files.end());
    if (auto written = write_root_dumps(); !written) {
        report(fmt::format("harness: {}: {}", dump_root_.string(), written.error()));
        if (dumping_) end_process(kHarnessExitCode);
    }
}

PointerState HarnessHost::pointer() {
    return pointer_state_;
}

void HarnessHost::set_pointer(std::int16_t x, std::int16_t y) {
    // Buttons keep their state; only the position changes.
    pointer_state_.x = x;
    pointer_state_.y = y;
}

}  // namespace engine::harness
