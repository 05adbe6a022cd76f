#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/result.h"
#include "engine/data/bin.h"

namespace engine::bin {

// SKYF.DAT: words of the 1990 character set, each ended by '^', the list ended by '@'.
struct Dictionary {
    std::vector<Bytes> words;  // the word index is the position here
    Bytes tail;                // what follows the first '@'
};

Decoded<Dictionary> read_dictionary(ByteView bytes);

}  // namespace engine::bin

namespace engine::msg {

// SKYF.MSG: a count, a table of (token count, token offset) and the token lists back to back.
// A token below 0x8000 is a dictionary word; 0x8000..0xFFFE one character; 0xFFFF a placeholder.
struct Messages {
    std::vector<std::vector<std::uint16_t>> messages;
    Bytes tail;  // what follows the last token list
};

bin::Decoded<Messages> read_messages(ByteView bytes);

}  // namespace engine::msg
