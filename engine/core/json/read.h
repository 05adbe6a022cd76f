#pragma once

// The strict JSON reader: one JSON text to an ordered value, with a nesting limit, repeated keys
// refused (or resolved), a leading byte-order mark refused, and every error ending in
// " at line L column C". Numbers written without fraction or exponent that fit in 64 bits stay
// integers (unsigned up to 2^64-1, signed down to -2^63); every other number is a float.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json/value.h"
#include "engine/core/result.h"

namespace engine::json {

// What a repeated key in one object does.
enum class Repeats {
    Refuse,                   // "duplicate field `k`"
    KeepFirstPlaceLastValue,  // the member stays where it first stood, with the last value
};

struct Limits {
    // Levels of arrays and objects, the outermost counting as the first; one more is
    // "recursion limit exceeded".
    std::size_t max_depth = 127;
    Repeats repeats = Repeats::Refuse;
    // A value that opens past max_depth is passed over whole, without building it or limiting
    // its depth, and stands as a discarded value (`is_discarded()`); a record reader that takes
    // it reports "recursion limit exceeded" where it opened (json/record.h does), while one that
    // skips its key never meets it.
    bool pass_deep_values = false;
};

// A place in the text, both counted from 1; the column counts bytes.
struct Position {
    std::uint32_t line = 1;
    std::uint32_t column = 0;
};

// " at line L column C".
std::string at_text(Position at);

// Reads `text` as one JSON value; only JSON white space (space, tab, line feed, carriage
// return) may surround it.
Result<Value> read(std::string_view text, const Limits& limits = {});

// Where each value of a document stood, for readers that report faults in the values.
// Values are numbered in document order; a container has a mark where it opens and one
// where it closes, a scalar one mark after it.
struct Mark {
    std::uint32_t offset = 0;  // bytes of the text read when the value was taken
    std::uint32_t span = 1;    // marks of this value with everything inside it
};

struct Document {
    Value value;
    std::vector<Mark> marks;
    std::vector<std::uint32_t> line_starts;  // offset of each line's first byte

    Position position(std::uint32_t offset) const;
};

// read() that also keeps the marks.
Result<Document> read_document(std::string_view text, const Limits& limits = {});

}  // namespace engine::json
