/*
 * Sets up scripted runs of the ground stage and of character generation. Script text is read,
 * checked and parsed into lines, whose events feed a HarnessHost that runs beside a VirtualClock
 * instead of a window and real time. run_ground returns a booted game that has not started yet,
 * while run_cg goes through the chargen menu itself. Patches and checkpoints belong to ground
 * scripts, and load_cg_script refuses anything but keys. Faults come back as text in a Result,
 * with path and line number when a script line is at fault.
 */
#include "app/harness/harness.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <variant>

#include <fmt/format.h>

#include "app/lockstep/script.h"
#include "app/start/mode_entries.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "engine/io/harness.h"
#include "ks1/chargen/context.h"
#include "ks1/chargen/pool.h"

namespace app::harness {

namespace {

using engine::fail;
using engine::Result;
namespace script = engine::script;

// Patches and checkpoints prepare a run and are not input; run_ground demands them in one unbroken
// block at the head of the script.
bool is_fixture(const script::ScriptEvent& e) {
    return std::holds_alternative<script::Patch>(e) || std::holds_alternative<script::At>(e);
}

std::unique_ptr<engine::harness::HarnessHost> new_host(std::vector<script::ScriptEvent> input,
                                                       std::vector<script::At> checkpoints,
                                                       const std::filesystem::path& dump) {
    auto host = std::make_unique<engine::harness::HarnessHost>(std::move(input),
                                                               std::move(checkpoints), dump);
    host->set_dumping(true);
    host->set_poll_limit(engine::harness::HarnessHost::kDefaultPollLimit);
    return host;
}

Result<Script> parse_file(const std::filesystem::path& path, std::string_view what) {
    auto text = read_script(path);
    if (!text) return fail(std::move(text.error()));
    auto lines = script::parse(*text);
    if (!lines) {
        return fail(fmt::format("{}:{}: {} {}", path.string(), lines.error().line, what,
                                lines.error().message));
    }
    return std::move(*lines);
}

}  // namespace

Result<std::string> read_script(const std::filesystem::path& path) {
    const auto failed = [&](std::string_view reason) {
        return fail(path.string() + ": " + std::string(reason));
    };
    auto text = engine::files::read_path_text(path, script::kMaxScriptBytes);
    if (!text) {
        // The size limit is recognised by its message, so that the reason can name the limit in
        // bytes; other read errors keep their own text.
        if (text.error().message == engine::files::kBudgetExceeded)
            return failed(fmt::format("script exceeds {} bytes", script::kMaxScriptBytes));
        return failed(text.error().to_text());
    }
    if (auto fault = lockstep::utf8_fault(*text)) return failed(*fault);
    return std::move(*text);
}

// Splits at the first colon: "delay_body:+12" gives kDelayBody and tick 12. A second colon lands
// in the tick part and is refused there.
std::optional<ks1::PendingFault> parse_fault(std::string_view value) {
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view kind = value.substr(0, colon);
    std::string_view tick = value.substr(colon + 1);
    ks1::PendingFault fault;
    if (kind == "delay_entry")
        fault.kind = ks1::PendingFault::kDelayEntry;
    else if (kind == "delay_body")
        fault.kind = ks1::PendingFault::kDelayBody;
    else if (kind == "elapse_nested")
        fault.kind = ks1::PendingFault::kElapseNested;
    else
        return std::nullopt;
    // from_chars takes no plus sign, so one is removed here. The digit test that follows then
    // refuses "++5", "+-5" and a bare "+".
    if (tick.starts_with('+')) tick.remove_prefix(1);
    if (tick.empty() || tick[0] < '0' || tick[0] > '9') return std::nullopt;
    const auto [end, ec] = std::from_chars(tick.data(), tick.data() + tick.size(), fault.tick);
    // The number must fill the rest of the text and fit the field: "12x" stops early and an
    // oversized tick reports a range error, and both give no fault.
    if (ec != std::errc() || end != tick.data() + tick.size()) return std::nullopt;
    return fault;
}

// Checks the syntax of each line only; the order of fixture and input lines is left to run_ground.
Result<Script> load_ground_script(const std::filesystem::path& path) {
    return parse_file(path, "bad line");
}

Result<Script> load_cg_script(const std::filesystem::path& path) {
    auto lines = parse_file(path, "bad key");
    if (!lines) return lines;
    for (const script::ParsedLine& line : *lines) {
        // run_cg passes all events on as input and gives its host no checkpoints, so a patch or a
        // checkpoint has no use there.
        if (!std::holds_alternative<script::Key>(line.event)) {
            return fail(fmt::format("{}:{}: bad key {}", path.string(), line.line,
                                    script::debug_text(line.event)));
        }
    }
    return lines;
}

Result<std::unique_ptr<ks1::GroundGame>> run_ground(engine::ByteView t_dat, engine::ByteView party,
                                                    const Script& lines,
                                                    const std::filesystem::path& dump,
                                                    std::optional<std::uint16_t> seed,
                                                    const std::filesystem::path& gamefiles) {
    // Counts the leading fixture lines: patch, checkpoint, key, key gives 2. A fixture found from
    // that index on refuses the script before anything is booted.
    std::size_t prefix = 0;
    while (prefix < lines.size() && is_fixture(lines[prefix].event)) ++prefix;
    for (std::size_t i = prefix; i < lines.size(); ++i) {
        if (is_fixture(lines[i].event)) {
            return fail("fixture patches and checkpoints must precede input lines");
        }
    }
    std::vector<std::pair<std::uint16_t, std::uint8_t>> patches;
    std::vector<script::At> checkpoints;
    std::vector<script::ScriptEvent> input;
    bool has_mouse = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const script::ScriptEvent& e = lines[i].event;
        if (const auto* p = std::get_if<script::Patch>(&e)) {
            // Patches are collected in script order and handed to the game after the boot; they
            // are not applied here.
            patches.emplace_back(p->offset, p->value);
        } else if (const auto* at = std::get_if<script::At>(&e); at && i < prefix) {
            checkpoints.push_back(*at);
        } else {
            // One mouse line anywhere in the script switches the game's mouse on; a script of keys
            // alone runs with it off.
            has_mouse = has_mouse || std::holds_alternative<script::Mouse>(e);
            input.push_back(e);
        }
    }

    // The party arrives as a view but boot takes bytes of its own, hence the copy.
    auto booted = ks1::state::boot(t_dat, engine::Bytes(party.begin(), party.end()),
                                   new_host(std::move(input), std::move(checkpoints), dump),
                                   std::make_unique<engine::VirtualClock>(),
                                   std::make_unique<engine::files::FolderFiles>(gamefiles));
    if (!booted) {
        return fail("T.DAT: not the EXEPACK program, or the party block is not 0xF86 bytes");
    }
    auto game = std::make_unique<ks1::GroundGame>(std::move(*booted));
    game->fixture_patches = std::move(patches);
    game->overlay = engine::files::overlay_new(gamefiles);
    game->fixed_seed = seed;
    game->recording = true;
    game->rng_recording = true;
    // A recorded run keeps the ground trace: its routines with their memory, for comparison
    // with another recorded run.
    game->trace.on = true;
    game->mouse = has_mouse;
    // Presence alone counts: the variable set to "0" switches the trace on too.
    game->trace_host_calls = std::getenv("KS4_BOOT_TRACE") != nullptr;
    if (const char* value = std::getenv("KS4_FAULT")) {
        const auto fault = parse_fault(value);
        // A value that does not parse fails the whole run, so a mistyped fault cannot pass for a
        // run without one.
        if (!fault) {
            return fail(std::string("KS4_FAULT: expected delay_entry:<tick>, delay_body:<tick> or "
                                    "elapse_nested:<tick>, got ") +
                        value);
        }
        game->pending_fault = *fault;
    }
    return game;
}

Result<void> run_cg(const engine::exepack::Unpacked& cg_dat, const engine::ly::Drawings& font,
                    const engine::ly::Drawings& cg_font, const Script& lines,
                    const std::filesystem::path& dump, std::optional<std::uint16_t> seed, bool disk,
                    const std::filesystem::path& gamefiles) {
    engine::files::OverlayFiles overlay = engine::files::overlay_new(gamefiles);
    if (disk) {
        // With `disk`, the contents of DCHARS.DAT become UCHARS.DAT in the overlay. This comes
        // before the session is made, so a missing roster fails early.
        const auto roster = overlay.read("DCHARS.DAT");
        if (!roster) return fail("--disk: DCHARS.DAT missing");
        if (auto written = overlay.write("UCHARS.DAT", *roster); !written) {
            return fail(written.error().to_text());
        }
    } else {
        // Hidden so that the run does not depend on whether the game folder holds this file.
        overlay.hide("UCHARS.DAT");
    }
    std::vector<script::ScriptEvent> input;
    for (const script::ParsedLine& line : lines) input.push_back(line.event);
    auto cg = ks1::cg::run_session(cg_dat.exe, font, cg_font, new_host(std::move(input), {}, dump),
                                   std::make_unique<engine::VirtualClock>(),
                                   std::make_unique<engine::files::FolderFiles>(gamefiles));
    if (!cg) return fail("CG.DAT: tables not found");
    cg->file_set = std::move(overlay);
    // The seed is fixed either way, from the caller or from the low 16 bits of the virtual clock's
    // tick. This and the file set must be in place before generate_party, which plays the script
    // through.
    cg->fixed_seed = seed ? *seed : static_cast<std::uint16_t>(cg->clock->now());
    ks1::pool::generate_party(*cg);
    return {};
}

}  // namespace app::harness
