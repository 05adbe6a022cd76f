/*
 * Loads the character pool from a roster file, saves it to UCHARS.DAT, and draws the notices for
 * both in the heading band. Loading fills the record table and the roster area of the image
 * together. Saving takes the records from the table but the save flag and count byte from the
 * image, so the two must agree.
 */
#include <string>

#include "ks1/chargen/pool.h"
#include "ks1/chargen/tables.h"

namespace ks1::pool {

namespace {

constexpr std::uint16_t kUnreadable = 0x2AF1;
constexpr std::uint16_t kSaving = 0x2A40;
constexpr std::uint16_t kWriteFailed = 0x2A61;
constexpr std::uint16_t kNotSaving = 0x2A7F;
constexpr std::uint16_t kPoolSaveFlag = 0x2781;
constexpr std::int16_t kFailurePause = 36;

}  // namespace

void show_heading(Roster& roster, CgScreen& screen, std::uint16_t address) {
    screen.fill_rect(0, 0, 49, 320, 2);
    screen.set_colour(0);
    screen.centre_text(tables::ds_string(roster.tables, address), 20);
    screen.set_colour(2);
}

std::uint16_t load_pool_file(Roster& roster, CgScreen& screen, std::string_view name) {
    const auto bytes = screen.files().read_limited(name, kPoolFileBudget);
    if (!bytes) {
        show_heading(roster, screen, kUnreadable);
        screen.show_and_wait(kFailurePause);
        return 0xFFFF;
    }
    // Reached only after a successful read, so a failed one leaves the old pool in place.
    record::load_roster(roster.records, roster.tables, *bytes);
    return 0;
}

void save_pool(Roster& roster, CgScreen& screen) {
    if (tables::ds_byte(roster.tables, kPoolSaveFlag) == 0) {
        show_heading(roster, screen, kNotSaving);
        screen.show_and_wait(kFailurePause);
        return;
    }
    show_heading(roster, screen, kSaving);
    // A pool that cannot be encoded is reported as a failed write; UCHARS.DAT keeps its content.
    auto bytes = record::roster_file_bytes(roster.records);
    bool written = false;
    // Byte 0 is overwritten with the image's count cell, which needs at least one byte to exist.
    if (bytes && !bytes->empty()) {
        (*bytes)[0] = tables::ds_byte(roster.tables, record::kCount);
        written = screen.files().write("UCHARS.DAT", *bytes).has_value();
    }
    if (!written) {
        show_heading(roster, screen, kWriteFailed);
        screen.show_and_wait(kFailurePause);
    }
}

}  // namespace ks1::pool
