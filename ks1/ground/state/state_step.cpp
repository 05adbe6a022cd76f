/*
 * Gathers one step of the game into a record for the host: `dump_party` takes out the draws, texts
 * and frames collected so far, reads the machine's memory through far pointers, and hands
 * everything over with `write_step`. The evidence readers share one rule: a null far pointer gives
 * empty bytes, while a size or terminator that doesn't fit ends in `evidence_error`, which never
 * returns. The readers leave the game unchanged, but `dump_party` empties the per-step lists, so a
 * second call would not repeat them.
 */
#include "ks1/ground/state/state_step.h"

#include <fmt/format.h>

#include "engine/core/panic.h"
#include "engine/io/step.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/trace.h"

namespace ks1::state {

namespace {

// Far pointers and sizes of the buffers the 1990 program kept outside its data segment.
constexpr std::uint16_t kActiveMapSize = 0x5C3A;   // width byte, then height byte
// Entry k starts at 0x6096 + 26 * k, so map 2 has its width at 0x60CA and its height at 0x60CB.
constexpr std::uint16_t kStoredMapSizes = 0x6096;  // width and height bytes, 26 bytes apart
constexpr std::uint16_t kMessage = 0x00B8;
constexpr std::uint16_t kFontList = 0x7131;
constexpr std::uint16_t kLedList = 0x6261;
constexpr std::uint16_t kGroundList = 0x641C;
constexpr std::uint16_t kTopList = 0x63F7;
constexpr std::uint16_t kDictionary = 0x6D69;
constexpr std::uint16_t kDictionaryIndex = 0x6D71;
constexpr std::uint16_t kSoundLengths = 0x6F00;   // u32 each
constexpr std::uint16_t kSoundPointers = 0x6F4C;  // far pointer each
constexpr std::uint16_t kSounds = 19;

constexpr std::uint32_t kSegmentBytes = 0x10000;
constexpr std::uint32_t kMapCellBytes = 720;
// Allows at most 91 cells, since 91 * 12 = 1092; at 720 bytes each that is 65520 bytes, just under
// one segment.
constexpr std::uint32_t kMapBlockLimit = 1092;  // width x 12 x height
constexpr std::size_t kLayoutRecordLimit = 255;
constexpr std::uint32_t kLayoutRecordBytes = 10;
constexpr std::size_t kDictionaryIndexLimit = 2049;
constexpr std::uint8_t kDictionaryEnd = 0x40;  // '@'
constexpr std::uint32_t kSoundLimit = 64000;

[[noreturn]] void evidence_error(std::string_view text) {
    engine::fatal(3, fmt::format("ground: {}", text));
}

// Both halves must be zero; an offset of 0 in a nonzero segment is an ordinary pointer.
bool is_null(FarPtr p) {
    return p.offset == 0 && p.segment == 0;
}

std::uint8_t ds_byte(const GroundGame& game, std::uint32_t at) {
    return static_cast<std::uint8_t>(peek(game, kDataSegment, static_cast<std::uint16_t>(at), 1));
}

// The sum is cut to 16 bits, so an index past offset 0xFFFF wraps to the start of the same segment
// instead of moving to the next one. Callers that must not wrap bound the index themselves.
std::uint8_t far_byte(const GroundGame& game, FarPtr p, std::uint32_t i) {
    return static_cast<std::uint8_t>(
        peek(game, p.segment, static_cast<std::uint16_t>(p.offset + i), 1));
}

// The offset word is stored first and the segment word two bytes later, so consecutive entries of
// a pointer table are 4 bytes apart.
FarPtr far_ptr_at(const GroundGame& game, FarPtr p, std::uint32_t i) {
    return FarPtr{static_cast<std::uint16_t>(
                      peek(game, p.segment, static_cast<std::uint16_t>(p.offset + i), 2)),
                  static_cast<std::uint16_t>(
                      peek(game, p.segment, static_cast<std::uint16_t>(p.offset + i + 2), 2))};
}

// `size_at` is the address of the width byte, with the height right after it. A 2 by 3 map gives 2
// * 3 * 720 = 4320 bytes. Both bounds are checked before the read, so the block can't run past the
// end of its segment.
Bytes map_evidence(const GroundGame& game, std::uint16_t pointer, std::uint32_t size_at) {
    const FarPtr p = peek_far_ptr(game, pointer);
    if (is_null(p)) return {};
    const std::uint32_t w = ds_byte(game, size_at);
    const std::uint32_t h = ds_byte(game, size_at + 1);
    const std::uint32_t bytes = w * h * kMapCellBytes;
    if (w * 12 * h > kMapBlockLimit || p.offset + bytes > kSegmentBytes)
        evidence_error("invalid map evidence length");
    return read_far_bytes(game, p, 0, bytes);
}

Bytes message_evidence(const GroundGame& game) {
    const FarPtr p = peek_far_ptr(game, kMessage);
    if (is_null(p)) return {};
    Bytes text;
    // Stops at the segment's end, so text without a terminator is reported below instead of
    // wrapping round. The closing zero is part of the result.
    for (std::uint32_t i = 0; i < kSegmentBytes - p.offset; ++i) {
        text.push_back(far_byte(game, p, i));
        if (text.back() == 0) break;
    }
    if (text.empty() || text.back() != 0) evidence_error("unterminated message evidence");
    return text;
}

// The in-memory form of a .LY file: a count byte and the far pointer of a table of record
// lists, each list ended by a record whose first byte is 0.
Bytes layout_evidence(const GroundGame& game, std::uint16_t pointer) {
    const FarPtr p = peek_far_ptr(game, pointer);
    if (is_null(p)) return {};
    const std::uint8_t count = far_byte(game, p, 0);
    // The table pointer follows the count byte directly, hence the odd index 1.
    const FarPtr table = far_ptr_at(game, p, 1);
    Bytes out{count};
    for (std::uint32_t e = 0; e < count; ++e) {
        const FarPtr list = far_ptr_at(game, table, 4 * e);
        std::size_t records = 0;
        while (far_byte(game, list, records * kLayoutRecordBytes) != 0) {
            // Stopping at 255 records also keeps the count within the single byte written for each
            // list.
            if (++records > kLayoutRecordLimit) evidence_error("layout evidence budget exceeded");
        }
        // Pointers and end markers are left out; the length byte takes their place, so the result
        // doesn't depend on where the lists lie in memory. Two lists of 3 and 0 records give 1 + 1
        // + 30 + 1 = 33 bytes.
        out.push_back(static_cast<std::uint8_t>(records));
        const Bytes body = read_far_bytes(game, list, 0, records * kLayoutRecordBytes);
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

// Returns the text up to and including '@', and an index with one 16-bit distance for each zero
// byte met in it. The nth zero byte pairs with the nth pointer of the table.
std::pair<Bytes, Bytes> dictionary_evidence(const GroundGame& game) {
    const FarPtr text_ptr = peek_far_ptr(game, kDictionary);
    if (is_null(text_ptr)) return {};
    const FarPtr table = peek_far_ptr(game, kDictionaryIndex);
    const std::int64_t base = std::int64_t{text_ptr.segment} * 16 + text_ptr.offset;
    Bytes text;
    Bytes index;
    std::size_t words = 0;
    for (std::uint32_t i = 0; i < kSegmentBytes - text_ptr.offset; ++i) {
        const std::uint8_t b = far_byte(game, text_ptr, i);
        text.push_back(b);
        if (b == kDictionaryEnd) break;
        if (b != 0) continue;
        if (words > kDictionaryIndexLimit) evidence_error("dictionary evidence budget exceeded");
        const FarPtr word = far_ptr_at(game, table, static_cast<std::uint32_t>(4 * words));
        // Compares linear addresses, because different segment and offset pairs can name the same
        // byte. With text at 2000:0010 and a word at 2001:0005, that is 0x20015 - 0x20010 = 5.
        const std::int64_t distance = std::int64_t{word.segment} * 16 + word.offset - base;
        if (distance < 0 || distance > 0xFFFF) evidence_error("invalid dictionary pointer");
        // Low byte first; the range check above guarantees that two bytes hold the distance.
        index.push_back(static_cast<std::uint8_t>(distance));
        index.push_back(static_cast<std::uint8_t>(distance >> 8));
        ++words;
    }
    if (text.empty() || text.back() != kDictionaryEnd)
        evidence_error("unterminated dictionary evidence");
    return {std::move(text), std::move(index)};
}

}  // namespace

Bytes vmf_evidence(const GroundGame& game, std::uint16_t n) {
    if (n >= kSounds) return {};
    const FarPtr p = peek_far_ptr(game, static_cast<std::uint16_t>(kSoundPointers + 4 * n));
    if (is_null(p)) return {};
    const std::uint32_t length =
        peek(game, kDataSegment, static_cast<std::uint16_t>(kSoundLengths + 4 * n), 4);
    // The limit is tested first, so a huge length can't overflow the 32-bit sum in the second
    // test.
    if (length > kSoundLimit || p.offset + length > kSegmentBytes)
        evidence_error("invalid VMF evidence size");
    return read_far_bytes(game, p, 0, length);
}

// The list has the same names in the same order on every call; a buffer with a null pointer still
// gets its entry, with no bytes.
std::vector<DumpFile> dump_buffers(const GroundGame& game) {
    std::vector<DumpFile> files;
    files.emplace_back("map_active.bin", map_evidence(game, dseg::kMapPointer, kActiveMapSize));
    for (std::uint16_t k = 0; k < 8; ++k)
        files.emplace_back(fmt::format("map_{}.bin", k),
                           map_evidence(game, static_cast<std::uint16_t>(dseg::kLevelMaps + 4 * k),
                                        kStoredMapSizes + 26u * k));
    files.emplace_back("message.bin", message_evidence(game));
    files.emplace_back("font.ly", layout_evidence(game, kFontList));
    files.emplace_back("led.ly", layout_evidence(game, kLedList));
    files.emplace_back("ground.ly", layout_evidence(game, kGroundList));
    files.emplace_back("top.ly", layout_evidence(game, kTopList));
    auto [text, index] = dictionary_evidence(game);
    files.emplace_back("dictionary.bin", std::move(text));
    files.emplace_back("dictionary_index.bin", std::move(index));
    for (std::uint16_t n = 0; n < kSounds; ++n)
        files.emplace_back(fmt::format("sound_{}.bin", n), vmf_evidence(game, n));
    return files;
}

// Coordinates, leader and level are sign-extended, so a stored 0xFFFF word or 0xFF level reads as
// -1; key and orders stay unsigned.
std::vector<std::pair<std::string, std::int64_t>> step_values(const GroundGame& game) {
    const auto i16 = [&](std::uint16_t at) -> std::int64_t {
        return static_cast<std::int16_t>(peek(game, kDataSegment, at, 2));
    };
    return {
        {"x", i16(0x6B6C)},
        {"y", i16(0x63F5)},
        {"level", static_cast<std::int8_t>(peek(game, kDataSegment, 0x00E8, 1))},
        {"key", peek(game, kDataSegment, 0x6FE4, 1)},
        {"leader", i16(0x6B6A)},
        {"orders", peek(game, kDataSegment, 0x0094, 1)},
    };
}

void dump_party(GroundGame& game) {
    trace::flush_to_host(game);
    const std::vector<std::uint16_t> draws = std::move(game.rng_draws);
    const std::vector<engine::TextRecord> texts = std::move(game.text_records);
    std::vector<DumpFile> frames = std::move(game.frames);
    // A moved-from container has no promised contents, so each is cleared explicitly before the
    // next step adds to it.
    game.rng_draws.clear();
    game.text_records.clear();
    game.frames.clear();
    // Alters the game's own trace, and must come before the text is made from it.
    trace::keep_compared_routines(game.trace);
    const std::string trace_text = trace::write_json(game.trace);
    const std::vector<std::pair<std::string, std::int64_t>> values = step_values(game);
    const ByteView party = segment_9000(game);

    std::vector<DumpFile> files;
    files.emplace_back("party.bin", Bytes(party.begin(), party.end()));
    files.emplace_back("ds.bin", Bytes(game.memory.ds.begin(), game.memory.ds.end()));
    files.emplace_back("trace.jsonl", Bytes(trace_text.begin(), trace_text.end()));
    // An invalid buffer ends the run here, before the host has been given any dump or step.
    for (DumpFile& f : dump_buffers(game)) files.push_back(std::move(f));
    for (DumpFile& f : frames) files.push_back(std::move(f));

    if (game.overlay) {
        std::vector<DumpFile> written;
        for (const auto& [name, bytes] : game.overlay->written_files())
            written.emplace_back(name, *bytes);
        game.host->write_dumps(written);
    }

    engine::StepRecord record;
    record.draws = draws;
    record.texts = texts;
    record.program = game.program;
    record.planes = game.screen.planes;
    record.regs = game.screen.palette;
    record.vars = values;
    record.files = files;
    record.counter = game.clock->counter();
    record.rng_state = game.rng_state;
    game.host->write_step(record);
}

}  // namespace ks1::state
