/*
 * Defines the abstract interface between the chargen rules and whatever draws, asks and rolls for
 * them, with the plain data passed through it. The interface is stateful: colour, margins, line
 * width, cursor and current window are set by one call and used by later ones, so a routine that
 * changes them for itself should put them back. Windows are named by the index open_window()
 * returns. Menus answer with an item index and can call back into the rules while they run.
 */
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/result.h"
#include "engine/io/files.h"
#include "engine/sim/rng.h"

// What the character-generation rules see of the 1990 screen library: windows, menus, text,
// lines, waits, dice and files. Coordinates are (row, column) pixels of the 320x200 screen; text
// positions are relative to the current window's inner origin; texts become game bytes by the
// low byte of each character.
namespace ks1 {

// Part of the type of record_buffer(), whose span has exactly this many bytes; the offsets in
// cgchar must stay below it.
inline constexpr std::size_t kCgCharacterBytes = 57;
inline constexpr std::size_t kRecordBytes = 256;

// The 256-byte character record of the roster files, the roster area and the party block.
using CharacterRecord = std::array<std::uint8_t, kRecordBytes>;
// The character under generation (the record buffer).
using CgCharacter = std::array<std::uint8_t, kCgCharacterBytes>;

// The description of a 1990 window menu.
struct MenuLayout {
    // Menu answers are indexes into this list, so the caller must keep its own data in the same
    // order.
    std::vector<std::string> items;
    // Frame, bottom shadow and right shadow colours, the title's offset (style 3) and colour.
    std::vector<std::uint16_t> border;
    std::uint16_t highlight = 0;  // XORed over the current item
    std::uint16_t row = 0;
    std::uint16_t col = 0;
    std::uint16_t letter_selects = 0;
    std::uint16_t style = 0;
    std::uint16_t background = 0;
    // pick_skills() passes the table chosen last here, so the next menu can start from it.
    std::uint16_t default_item = 0xFFFF;  // none
};

// Declared ahead because HighlightFn takes a CgScreen& before the class is defined.
class CgScreen;
using HighlightFn = std::function<void(CgScreen&, std::uint16_t index)>;
using ResultFn = std::function<void(std::uint16_t result)>;
using SelectFn = std::function<void(std::uint16_t index)>;
using RepeatFn = std::function<bool(std::uint16_t index)>;

struct CursorPos {
    std::int16_t row = 0;
    std::int16_t col = 0;
    bool operator==(const CursorPos&) const = default;
};

// The operations are declared in their slot order, 0 to 47.
class CgScreen {
public:
    // Lets an implementation, or a wrapper around one, be destroyed through a CgScreen pointer.
    virtual ~CgScreen() = default;

    // The rules draw from this generator directly, so an added, dropped or reordered draw changes
    // the rolls that follow.
    virtual engine::rng::EngineRng& rng() = 0;                               // 0
    // A writable view, not a copy: the service rules change age, rank and service by storing into
    // it. finish_character() copies it out before converting.
    virtual std::span<std::uint8_t, kCgCharacterBytes> record_buffer() = 0;  // 1
    virtual engine::files::GameFiles& files() = 0;                           // 2
    virtual void set_record_copy(const CharacterRecord& record) = 0;         // 3
    // The highlight callback receives the screen so that it can draw for the item, as
    // show_table_skills() does with its preview. Such a callback must restore the window and text
    // state it changes.
    virtual std::uint16_t menu(const MenuLayout& layout, const HighlightFn& highlight,
                               const ResultFn& result) = 0;          // 4
    virtual std::uint16_t menu_plain(const MenuLayout& layout) = 0;  // 5
    virtual std::uint16_t menu_with(const MenuLayout& layout, const HighlightFn& highlight,
                                    const SelectFn& selected) = 0;  // 6
    // The service rules pass an empty function as the second argument; calling it without a test
    // would throw std::bad_function_call.
    virtual std::uint16_t menu_with_default(const MenuLayout& layout,
                                            const SelectFn& unused) = 0;       // 7
    virtual void print_timed(std::string_view text) = 0;                       // 8
    virtual void print(std::string_view text) = 0;                             // 9
    // An absent value differs from an empty string, so callers must test the optional before
    // reading the text.
    virtual std::optional<std::string> text_box(std::uint16_t max_len) = 0;    // 10
    virtual bool yes_no(std::string_view first, std::string_view second) = 0;  // 11
    virtual bool confirm(std::string_view question) = 0;                       // 12
    virtual std::uint16_t press_key() = 0;                                     // 13
    virtual std::uint32_t ticks() = 0;                                         // 14
    virtual bool show_and_wait(std::int16_t ticks) = 0;                        // 15
    // Being noreturn, an override has to throw or end the program; returning would be undefined
    // behaviour.
    [[noreturn]] virtual void fatal(std::string_view message) = 0;             // 16
    virtual void print_in_window(std::uint16_t window, std::int16_t row, std::int16_t col,
                                 std::int16_t top, std::int16_t bottom,
                                 std::string_view text) = 0;  // 17
    // The colour word's high byte is the write mode (0 replace, 8 AND, 16 OR, 24 XOR).
    virtual void fill_rect(std::int16_t row, std::int16_t col, std::int16_t height,
                           std::int16_t width, std::uint16_t colour) = 0;  // 18
    // Keep the returned index, since close_window() and store_cursor() need it. The last three
    // arguments share one type, so the compiler will not notice if they are swapped.
    virtual std::uint16_t open_window(std::int16_t row, std::int16_t col, std::int16_t height,
                                      std::int16_t width, std::uint16_t restore,
                                      std::uint16_t style, std::uint16_t colour) = 0;  // 19
    virtual void close_window(std::uint16_t index) = 0;                                // 20
    // The service rules call this with a window's index before they print there, and with a saved
    // current_window() to go back.
    virtual void store_cursor(std::uint16_t index) = 0;                                // 21
    virtual std::uint16_t current_window() = 0;                                        // 22
    // Holds number 23 so that the later operations keep theirs; with an empty body,
    // implementations need not override it.
    virtual void reserved_23() {}                                                      // 23
    virtual void set_colour(std::uint16_t colour) = 0;                                 // 24
    virtual void reserved_25() {}                                                      // 25
    virtual void set_bottom(std::int16_t value) = 0;                                   // 26
    virtual void set_top(std::int16_t value) = 0;                                      // 27
    // show_table_skills() saves this value and hands it back to set_top() when it is done.
    virtual std::int16_t text_rows() = 0;                                              // 28
    virtual void reserved_29() {}                                                      // 29
    virtual void set_line_width(std::int16_t value) = 0;                               // 30
    virtual std::int16_t line_width() = 0;                                             // 31
    virtual void centre_text(std::string_view text, std::int16_t row) = 0;             // 32
    virtual std::int16_t text_width(std::string_view text) = 0;                        // 33
    virtual CursorPos window_origin() = 0;                                             // 34
    virtual void set_cursor(std::int16_t row, std::int16_t col) = 0;                   // 35
    virtual CursorPos cursor() = 0;                                                    // 36
    virtual void clear_window() = 0;                                                   // 37
    virtual void reset_windows() = 0;                                                  // 38
    virtual void row_line(std::int16_t row, std::int16_t col, std::int16_t length,
                          std::uint16_t colour) = 0;  // 39
    // Takes the column first, unlike row_line(); both are signed 16-bit, so a swapped pair still
    // compiles.
    virtual void column_line(std::int16_t col, std::int16_t row, std::int16_t length,
                             std::uint16_t colour) = 0;  // 40
    virtual void frame_rect(std::int16_t row, std::int16_t col, std::int16_t height,
                            std::int16_t width, std::uint16_t colour) = 0;                    // 41
    virtual void put_char(std::uint16_t code) = 0;                                            // 42
    virtual std::int16_t char_width(std::uint16_t code) = 0;                                  // 43
    virtual void draw_char_at(std::int16_t drawing, std::int16_t row, std::int16_t col) = 0;  // 44
    // `line` picks one row of the box: roll_table() passes the rolled row here with a row height
    // of 8.
    virtual void box_text(std::int16_t row, std::int16_t col, std::int16_t rows, std::int16_t width,
                          std::uint16_t colour,
                          std::int16_t line) = 0;          // 45
    virtual void show_sheet(engine::ByteView record) = 0;  // 46
    virtual std::uint16_t menu_with_items(const MenuLayout& layout,
                                          const RepeatFn& again) = 0;  // 47
};

}  // namespace ks1
