#pragma once

#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/result.h"
#include "engine/io/input.h"

// The record of one choice point: what is asked, where in the 1990 program, which answers are
// offered and the native input that takes each of them.
namespace engine::play {

using input::InputEvent;
using Events = std::vector<InputEvent>;

// Decision kinds.
inline constexpr std::uint8_t kMenu = 0;
inline constexpr std::uint8_t kYesNo = 1;
inline constexpr std::uint8_t kList = 2;
inline constexpr std::uint8_t kText = 3;
inline constexpr std::uint8_t kNumber = 4;
inline constexpr std::uint8_t kAck = 5;
inline constexpr std::uint8_t kGround = 6;
inline constexpr std::uint8_t kSpace = 7;
inline constexpr std::uint8_t kCombatTurn = 8;

// "menu", "yesno", "list", "text", "number", "ack", "ground", "space", "combat.turn"; a kind
// outside 0..8 is named by its number.
std::string kind_name(std::uint8_t kind);

// An opaque stage action (the combat turn's actions among them): calling it produces the value
// the stage receives through GameHost::next_command. Copies of a decision share it.
using StageAction = std::shared_ptr<const std::function<std::any()>>;

// Turns a cell answer (row, column, whether it opens the cell's menu) into a stage action or a
// refusal text. Shared between copies of a decision.
using CellResolver = std::shared_ptr<
    const std::function<Result<StageAction>(std::int16_t row, std::int16_t col, bool menu)>>;

// Where the choice point sits. Fields in this order feed the decision hash.
struct Context {
    std::string program;  // "t", "s", "cg", "title"
    std::string routine;  // the site tag
    std::optional<std::string> table;
    std::optional<std::uint64_t> who;
    std::uint64_t depth = 0;
};

// The site as one word: program + "." + routine ("t.6923").
std::string site_word(const Context& context);

struct DecisionOption {
    std::string id;
    std::string label;
    Events input;
    StageAction action;
    bool enabled = true;
};

struct Row {
    std::string id;  // "list:" + site tag + "/" + row index
    std::string label;
    bool enabled = true;
    std::uint64_t price = 0;
    std::uint32_t limit = 0;
    std::uint32_t qty = 0;  // the quantity the 1990 list holds now
    std::uint32_t min_qty = 0;
    Events input;  // moves the 1990 cursor from the current row to this one
};

// A row's label as one line of text: the '^' that parts its columns (a name, then a price or
// an amount) shown as one space, empty columns left out.
std::string row_text(std::string_view label);

struct List {
    std::vector<Row> rows;
    std::size_t current = 0;
    bool more = false;
    std::uint64_t money = 0;
    Events increase;
    Events decrease;
    Events submit;
};

struct Digits {};
struct UpperAscii {};
struct Ascii {
    std::string alphabet;
};
using Charset = std::variant<Digits, UpperAscii, Ascii>;

// A field's pixel limit and the pixel width of each character code.
struct FieldWidth {
    std::uint32_t pixels = 0;
    std::vector<std::uint8_t> table;
};

struct TextInput {
    std::size_t max_len = 0;
    Charset charset;
    Events submit;
    std::optional<FieldWidth> width;
};

struct TimeInput {
    std::uint32_t max_ticks = 0;
    std::map<std::string, std::uint16_t> directions;  // direction name -> key word
};

using Cell = std::pair<std::int16_t, std::int16_t>;  // (row, column)

struct Movement {
    Cell origin;
    std::vector<Cell> cells;  // reachable cells, sorted by row, then column
    std::uint16_t max_steps = 0;
    std::map<std::string, Cell> directions;  // direction name -> (row delta, column delta)
    Cell bounds;                             // (rows, columns) of the map
};

// Where an answer sits on the 320x200 screen: a row of the list part, otherwise an option.
struct RowBox {
    std::uint64_t index = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Copying a decision copies everything it owns and shares the option actions and the cell
// resolver.
struct Decision {
    std::uint8_t kind = kMenu;
    Context context;
    std::string id;  // "d:" + number, given by the play session
    std::optional<std::string> title;
    std::vector<DecisionOption> options;
    std::optional<std::string> default_id;
    std::string state_hash;
    std::vector<RowBox> row_boxes;
    std::optional<List> list;
    std::optional<TextInput> text;
    std::optional<TimeInput> time;
    std::optional<Movement> movement;
    CellResolver cell_resolver;
};

// An independent copy (actions and cell resolver shared), as a host keeps a presented decision.
Decision decision_of_prompt(const Decision& decision);

}  // namespace engine::play

// The frozen text forms of the hashed decision parts: a record as its type name and its fields
// by name, absent parts as None, present ones in Some(...), texts quoted, lists and maps in
// brackets. A change here breaks every stored journal and snapshot.
namespace engine::play::text_form {

std::string of(const Context& context);
std::string of(const std::optional<std::string>& text);
std::string of(const std::optional<List>& list);
std::string of(const std::optional<TextInput>& text);
std::string of(const std::optional<TimeInput>& time);
std::string of(const std::optional<Movement>& movement);
std::string of(const std::deque<InputEvent>& events);

}  // namespace engine::play::text_form
