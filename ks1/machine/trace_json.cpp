// The drained form of the ground trace: one JSON line per closed entry.
#include "ks1/machine/trace.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "engine/core/panic.h"
#include "engine/io/harness.h"
#include "engine/io/host.h"
#include "ks1/machine/machine.h"

namespace ks1::trace {

namespace {

// Decimal forms of the bytes, the bulk of every line.
struct ByteTexts {
    // Digits are stored without a terminator, so `text` is usable only together with `size`: 7 is
    // one character, 255 is three.
    std::array<std::array<char, 4>, 256> text{};
    std::array<std::uint8_t, 256> size{};
    ByteTexts() {
        for (unsigned v = 0; v < 256; ++v) {
            const auto s = fmt::format_int(v);
            size[v] = static_cast<std::uint8_t>(s.size());
            std::copy_n(s.data(), s.size(), text[v].data());
        }
    }
};

void append_number(std::string& out, std::uint64_t v) {
    const fmt::format_int s(v);
    out.append(s.data(), s.size());
}

void append_words(std::string& out, const std::vector<std::uint16_t>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i) out += ',';
        append_number(out, words[i]);
    }
}

// Produces [[segment,offset,[bytes]],...]. A write of bytes 1 and 255 at segment 4096, offset 16
// becomes [[4096,16,[1,255]]], and an empty list becomes [].
void append_writes(std::string& out, const std::vector<TraceWrite>& writes) {
    // Built on the first call and shared by later ones, so each byte costs a table lookup instead
    // of a number conversion.
    static const ByteTexts kBytes;
    out += '[';
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const TraceWrite& w = writes[i];
        if (i) out += ',';
        out += '[';
        append_number(out, w.segment);
        out += ',';
        append_number(out, w.offset);
        out += ",[";
        for (std::size_t k = 0; k < w.bytes.size(); ++k) {
            if (k) out += ',';
            out.append(kBytes.text[w.bytes[k]].data(), kBytes.size[w.bytes[k]]);
        }
        out += "]]";
    }
    out += ']';
}

void append_entry(std::string& out, const TraceEntry& e) {
    out += "{\"name\":";
    out += engine::harness::json_quote(e.name);
    out += ",\"args\":[";
    append_words(out, e.args);
    out += "],\"ax\":";
    // An unset result is written as null, which keeps it distinct from a recorded result of 0.
    if (e.ax_set) {
        append_number(out, e.ax);
    } else {
        out += "null";
    }
    out += ",\"calls\":[";
    for (std::size_t i = 0; i < e.calls.size(); ++i) {
        const TraceCall& c = e.calls[i];
        if (i) out += ',';
        out += "{\"name\":";
        out += engine::harness::json_quote(c.name);
        out += ",\"args\":[";
        append_words(out, c.args);
        out += "],\"ret\":";
        if (c.ret_set) {
            append_number(out, c.ret);
        } else {
            out += "null";
        }
        out += '}';
    }
    out += "],\"writes\":";
    append_writes(out, e.writes);
    out += ",\"entry\":";
    // Dereferenced without a test: write_json stops the process before this call when the entry
    // memory is absent.
    append_writes(out, *e.entry_memory);
    out += "}\n";
}

}  // namespace

std::string write_json(Mem& mem) {
    std::string out;
    for (const TraceEntry& e : mem.closed) {
        if (!e.entry_memory)
            engine::fatal(3,
                          "ground: TRACE " + e.name + " has no entry memory; use Mem::trace_enter");
        append_entry(out, e);
        // Tested after each entry, so the text can pass the budget by at most one entry before the
        // process ends.
        if (out.size() > kTraceJsonBudget) budget_exceeded();
    }
    // Must follow the loop, because it releases the closed list that the loop reads.
    recompute_retained(mem);
    return out;
}

void flush_to_host(Machine& game) {
    // When one of these conditions fails, the closed entries stay in the trace untouched.
    if (!game.recording || !game.host->dumps_enabled() || game.trace.closed.empty()) return;
    // Filtering comes first so that entries outside the comparison are neither formatted nor
    // counted against the JSON budget.
    keep_compared_routines(game.trace);
    const std::string text = write_json(game.trace);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    game.host->write_dump("trace.jsonl", ByteView(bytes, text.size()), true);
}

}  // namespace ks1::trace
