/*
 * Answers the page's requests from preset fields, so a window test can choose the answers and then
 * read back what was asked. Bug, note, load and verdict calls each append a piece ending in "; "
 * to one string, so a single comparison checks their order, count and arguments. Looking up the
 * root, the tab lines or the sheets leaves no entry.
 */
#pragma once

// A stand-in for the Ovrel page's components in window tests: it notes every call and answers
// as told.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/window/page_services.h"

namespace kit {

// Notes each call in `log`; two sheets unless told otherwise.
struct RecordingPageServices final : app::window::PageServices {
    std::string log;
    std::size_t sheet_count = 2;
    std::optional<std::string> fail;  // the error text every action answers with
    std::filesystem::path report_folder;
    app::window::TabLines lines;

    std::filesystem::path find_source_root() override { return "/src"; }
    std::optional<std::expected<app::window::SavedReport, std::string>> submit_bug(
        const std::filesystem::path& root, const app::window::BugReportInput& in) override {
        // Written before the checks, so a refused report is in the log too. A missing hash is
        // logged as nothing: an empty screen without one ends in "frame 0 hash ; ".
        log += "bug " + root.string() + " [" + in.description + "] kind " +
               std::to_string(in.kind) + " frame " + std::to_string(in.screen.size()) + " hash " +
               in.capture.state_hash.value_or("") + "; ";
        // An empty description is refused ahead of `fail`, so the caller gets this text even when
        // an error is preset.
        if (in.description.empty())
            return std::unexpected(std::string("Describe the report first"));
        if (fail) return std::unexpected(*fail);
        return app::window::SavedReport{report_folder, report_folder.filename().string()};
    }
    std::expected<void, std::string> add_note(const std::filesystem::path& root,
                                              const std::string& text, bool faithful) override {
        log += "note " + root.string() + " [" + text + "] " + std::to_string(faithful) + "; ";
        if (text.empty()) return std::unexpected(std::string("Write a note first"));
        return {};
    }
    std::expected<void, std::string> load_notes(const std::filesystem::path&) override {
        log += "load; ";
        if (fail) return std::unexpected(*fail);
        return {};
    }
    std::expected<std::string, std::string> record_test_verdict(const std::filesystem::path&,
                                                                const app::window::TestSheet& sheet,
                                                                app::window::Verdict verdict,
                                                                const std::string& note,
                                                                const std::string& build,
                                                                std::uint64_t seconds) override {
        const std::string v = verdict == app::window::Verdict::Pass ? "PASS" : "FAIL";
        // The time is reduced to one of two words so that expected logs stay the same from run to
        // run; exactly 1'700'000'000 still gives "then".
        log += "verdict " + v + " " + sheet.file_name + " [" + note + "] " + build +
               (seconds > 1'700'000'000 ? " now" : " then") + "; ";
        if (fail) return std::unexpected(*fail);
        return "Recorded " + v + " for " + sheet.file_name;
    }
    app::window::TabLines tab_lines(const ks1::scene::Scene&,
                                    const app::window::WindowApp&) override {
        return lines;
    }
    std::vector<app::window::TestSheet> sheets() override {
        std::vector<app::window::TestSheet> out;
        // Made afresh on each call, so a changed count takes effect at the next one; a count of 2
        // passes the names sheet0 and sheet1.
        for (std::size_t i = 0; i < sheet_count; ++i)
            out.push_back(app::ovrel::parse_test_sheet("", "sheet" + std::to_string(i)));
        return out;
    }
};

}  // namespace kit
