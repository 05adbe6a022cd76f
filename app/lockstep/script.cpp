/*
 * Reads a replay script of timed keys with its JSON sidecars and builds the state from which a run
 * starts. parse_script leads: it parses the keys first, because seeds, pokes and the transport
 * refer to steps by index, then reads each sidecar and checks it against what came before. Input
 * files go through read_input, whose UTF-8 check the word splitting depends on. The first failure
 * ends the reading with its message. The state file is emptied only after the inputs have passed,
 * so a refused script leaves an earlier one as it was.
 */
#include "app/lockstep/script.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "app/lockstep/symbolic.h"
#include "engine/core/utf8.h"
#include "engine/data/bin.h"
#include "engine/io/files.h"
#include "ks1/ground/party.h"

namespace app::lockstep {

namespace {

using engine::fail;
using engine::Result;

// The include must expand to a string constant holding a JSON array of key rows, which key_table
// parses.
constexpr std::string_view kKeyTableText =
#include "app/lockstep/key_table.inc"
    ;

// One scalar of well-formed UTF-8 at `i`, with its length.
char32_t scalar_at(std::string_view s, std::size_t i, std::size_t& len) {
    // The lead byte gives the length and its low bits start the value: C2 A0 gives 2, then 2 * 64
    // + 0x20 = U+00A0. The index must be inside the text and on a lead byte.
    const auto b = static_cast<unsigned char>(s[i]);
    len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    // The bound check keeps a sequence cut off by the end from being read past it.
    for (std::size_t k = 1; k < len && i + k < s.size(); ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return c;
}

// Strips Unicode white space, not just ASCII, from both ends and returns a view into the same
// text.
std::string_view trim(std::string_view s) {
    std::size_t len = 0;
    while (!s.empty() && engine::utf8::is_white_space(scalar_at(s, 0, len))) s.remove_prefix(len);
    while (!s.empty()) {
        // A scalar cannot be decoded backwards, so this steps over continuation bytes to its lead
        // byte, then drops everything from there.
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        if (!engine::utf8::is_white_space(scalar_at(s, start, len))) break;
        s.remove_suffix(s.size() - start);
    }
    return s;
}

// The offset of the first white-space scalar, or npos.
std::size_t first_space(std::string_view s) {
    std::size_t len = 0;
    // Advances by whole scalars, so the offset returned is a scalar's first byte.
    for (std::size_t i = 0; i < s.size(); i += len) {
        if (engine::utf8::is_white_space(scalar_at(s, i, len))) return i;
    }
    return std::string_view::npos;
}

// The words are views into the argument, whose text must outlive them.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    s = trim(s);
    while (!s.empty()) {
        const std::size_t end = first_space(s);
        out.push_back(s.substr(0, end));
        if (end == std::string_view::npos) break;
        // Trimming the rest swallows a run of white space, so no empty word arises between two
        // others.
        s = trim(s.substr(end));
    }
    return out;
}

// A decimal or hex number with an optional leading "+" (and "-" where signed).
template <typename T>
std::optional<T> number(std::string_view s, int base) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);  // from_chars reads a "-" itself
    if (s.empty() || s[0] == '+') return std::nullopt;
    T value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    // The whole word must be used and the value must fit T: "12x" gives none, and so does 70000
    // for a 16-bit type.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The key codes of a key word form, or the fault without its line prefix.
Result<std::vector<KeyCode>> key_codes(std::string_view key) {
    // "{name+}" only presses, "{name-}" only releases, and "{name}" or the bare name does both.
    // The name is then either "s" with two hex digits, a raw scancode, or a name from the key
    // table.
    std::string_view name = key;
    bool press = true;
    bool release = true;
    // At least three characters are needed, so "{}" is looked up as a plain name.
    if (key.size() >= 3 && key.front() == '{' && key.back() == '}') {
        name = key.substr(1, key.size() - 2);
        if (name.ends_with('+')) {
            name.remove_suffix(1);
            release = false;
        } else if (name.ends_with('-')) {
            name.remove_suffix(1);
            press = false;
        }
    }
    unsigned make = 0;
    std::uint8_t ascii = 0;
    if (name.size() == 3 && name[0] == 's' && is_hex(name[1]) && is_hex(name[2])) {
        // Both digits were just checked, so the number is there. This form is tried before the
        // table, so it hides a table name of the same shape; a raw code carries no ASCII value.
        make = *number<unsigned>(name.substr(1), 16);
    } else {
        const KeyRow* row = nullptr;
        for (const KeyRow& r : key_table()) {
            if (r.name == name) {
                row = &r;
                break;
            }
        }
        // Quotes the key as written, braces and sign included, not the stripped name.
        if (row == nullptr) return fail("unknown key " + engine::bin::quoted(key));
        make = row->make;
        ascii = row->ascii;
    }
    // A release is sent as the make code plus 0x80, which must fit a byte: 1E is released as 9E,
    // but 80h would wrap to 0.
    if (make >= 0x80) return fail("raw make scancode must be below 80h");
    std::vector<KeyCode> codes;
    if (press) codes.push_back({static_cast<std::uint8_t>(make), ascii});
    // The press precedes the release, and only the press carries the ASCII value.
    if (release) codes.push_back({static_cast<std::uint8_t>(make + 0x80), 0});
    return codes;
}

// The decoded bytes of a poke line, checking its form.
Result<engine::Bytes> poke_line_bytes(std::string_view key) {
    // The form is "!w", a hex number and the bytes as hex, so "!w 1a2b 0f00" gives 0F 00. The
    // middle word is checked as a 32-bit number, but its value is not returned.
    const auto parts = words(key);
    if (parts.size() != 3 || parts[0] != "!w") return fail("invalid poke line");
    if (!number<std::uint32_t>(parts[1], 16)) return fail("invalid poke line");
    auto bytes = schema::parse_hex_bytes(parts[2]);
    if (!bytes) return bytes;
    if (bytes->empty()) return fail("invalid poke line");
    return bytes;
}

Result<Value> read_json(const std::filesystem::path& path) {
    auto text = read_input(path);
    if (!text) return fail(std::move(text.error()));
    // Sidecars are parsed under their own limits, and a JSON error gets the path in front so that
    // the user can tell which file failed.
    auto value = engine::json::read(*text, sidecar_limits());
    if (!value) return fail(path.string() + ": " + value.error());
    return value;
}

bool is_one_of(std::string_view s, std::initializer_list<std::string_view> names) {
    for (const auto n : names)
        if (s == n) return true;
    return false;
}

// The seeds and pokes against the script.
Result<void> check_sidecars(const std::vector<ScriptStep>& steps, const std::vector<Seed>& seeds,
                            const std::vector<Poke>& pokes) {
    // The counts are bounded before any work that grows with them.
    if (seeds.size() > kMaxSeeds || pokes.size() > kMaxPokes) {
        return fail("sidecar count exceeds budget");
    }
    if (seeds.empty() || seeds[0].prog != "STARTUP") {
        return fail("align: replay must begin with STARTUP srand");
    }
    // Several seeds may share a step, but the steps may not go back, and each must name an
    // existing step.
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        if ((i > 0 && seeds[i].step < seeds[i - 1].step) || seeds[i].step >= steps.size() ||
            !is_one_of(seeds[i].prog, {"STARTUP", "CG", "T", "S"})) {
            return fail("invalid seed order/program/step");
        }
    }
    // Groups the pokes by step so that each step can be judged on its own. Pokes past the last
    // step are left out here, which keeps the index in range, and are refused in the final loop.
    std::vector<std::vector<const Poke*>> by_step(steps.size());
    for (const Poke& p : pokes)
        if (p.step < steps.size()) by_step[p.step].push_back(&p);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string& key = steps[i].key;
        if (key.starts_with("!w ")) {
            // A poke line and its sidecar come in pairs: none or two for one line are both errors.
            if (by_step[i].size() != 1) {
                return fail(fmt::format("step {}: exactly one symbolic poke sidecar required", i));
            }
            const Poke& p = *by_step[i][0];
            // Used without a test because parse_keys has already refused lines that do not decode;
            // steps from elsewhere must meet the same condition.
            const auto bytes = poke_line_bytes(key);
            // The hex is compared as text, so "0F" and "0f" disagree. Equal lengths are required
            // before the loop indexes both lists.
            bool same = words(key)[2] == p.hex && p.bytes.size() == bytes->size();
            for (std::size_t k = 0; same && k < p.bytes.size(); ++k)
                same = p.bytes[k].value == (*bytes)[k];
            if (!same) return fail(fmt::format("step {}: poke bytes disagree with keys", i));
        } else if (!by_step[i].empty()) {
            // The reverse case: a poke attached to a step that is no poke line.
            return fail(fmt::format("step {}: unexpected poke sidecar", i));
        }
    }
    for (const Poke& p : pokes)
        if (p.step >= steps.size()) return fail("poke step outside script");
    return {};
}

Result<void> check_transport(const Transport& t, const std::vector<Seed>& seeds,
                             std::size_t steps) {
    // The transport may list fewer seeds than the seed file, but those it has must match the first
    // ones in program and step.
    if (t.seeds.size() > seeds.size()) return fail("align: transport/seed order differs");
    for (std::size_t i = 0; i < t.seeds.size(); ++i) {
        if (t.seeds[i].prog != seeds[i].prog || t.seeds[i].step != seeds[i].step) {
            return fail("align: transport/seed order differs");
        }
    }
    // The remaining rules gather in one flag and share one message, so the message does not tell
    // which one failed.
    bool ok = true;
    for (const SeedTime& s : t.seeds) ok = ok && s.tick <= kMaxTicks;
    for (std::size_t i = 0; i < t.checkpoints.size(); ++i) {
        const Mark& m = t.checkpoints[i];
        ok = ok && m.tick <= kMaxTicks &&
             is_one_of(m.name, {"load_map", "main_loop", "init_world", "show_message",
                                "tileset_loaded", "main_loop_ready"}) &&
             (i == 0 || t.checkpoints[i - 1].tick <= m.tick);
    }
    for (std::size_t i = 0; i < t.cg_reads.size(); ++i) {
        ok = ok && t.cg_reads[i].tick <= kMaxTicks &&
             (i == 0 || t.cg_reads[i - 1].tick <= t.cg_reads[i].tick);
    }
    // The stop is optional; when given, it must lie on a step of the script and have one of these
    // reasons.
    if (t.stop) {
        ok = ok && t.stop->step < steps &&
             is_one_of(t.stop->reason, {"S", "save", "exit", "death", "restore"});
    }
    if (!ok) return fail("invalid clock transport");
    return {};
}

}  // namespace

// Describes the first fault with its byte index, or returns none for well-formed text. A sequence
// cut off by the end of the text is "incomplete"; a wrong byte inside one is "invalid".
std::optional<std::string> utf8_fault(std::string_view s) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = at(i);
        // Width 0 marks bytes that cannot start a sequence: stray continuation bytes, C0 and C1,
        // which could only begin overlong forms, and F5 upwards, which would pass U+10FFFF.
        const std::size_t width = b < 0x80                   ? 1
                                  : (b >= 0xC2 && b <= 0xDF) ? 2
                                  : (b >= 0xE0 && b <= 0xEF) ? 3
                                  : (b >= 0xF0 && b <= 0xF4) ? 4
                                                             : 0;
        const auto bad = [&](std::size_t n) {
            return fmt::format("invalid utf-8 sequence of {} bytes from index {}", n, i);
        };
        const auto incomplete = [&] {
            return fmt::format("incomplete utf-8 byte sequence from index {}", i);
        };
        if (width == 0) return bad(1);
        if (width == 1) {
            ++i;
            continue;
        }
        if (i + 1 >= s.size()) return incomplete();
        const unsigned char b1 = at(i + 1);
        bool second = cont(b1);
        if (width == 3) {
            // After E0 a second byte below A0 would be an overlong form, and after ED one above 9F
            // would encode a surrogate.
            second = b == 0xE0   ? (b1 >= 0xA0 && b1 <= 0xBF)
                     : b == 0xED ? (b1 >= 0x80 && b1 <= 0x9F)
                                 : second;
        } else if (width == 4) {
            // After F0 a second byte below 90 would be overlong, and after F4 one above 8F would
            // pass U+10FFFF.
            second = b == 0xF0   ? (b1 >= 0x90 && b1 <= 0xBF)
                     : b == 0xF4 ? (b1 >= 0x80 && b1 <= 0x8F)
                                 : second;
        }
        if (!second) return bad(1);
        for (std::size_t k = 2; k < width; ++k) {
            if (i + k >= s.size()) return incomplete();
            // Reports how many bytes were good before the break: E2 82 41 is an invalid sequence
            // of 2 bytes.
            if (!cont(at(i + k))) return bad(k);
        }
        i += width;
    }
    return std::nullopt;
}

Result<std::string> read_input(const std::filesystem::path& path) {
    auto text = engine::files::read_path_text(path, kMaxInputBytes);
    if (!text) {
        // Going over the size budget has a fixed message without the path; other read errors name
        // the file.
        if (text.error().message == engine::files::kBudgetExceeded)
            return fail("lockstep input exceeds 1 MiB");
        return fail(path.string() + ": " + text.error().to_text());
    }
    // scalar_at trusts lead bytes for their length, so malformed text must be stopped here.
    if (auto fault = utf8_fault(*text)) return fail(std::move(*fault));
    return std::move(*text);
}

// Accepts exactly "!m", a column, a row and a button. "!m 319 199 R" gives mask 16 at 319, 199; a
// column of 320, a row of 200 or a lower-case button gives none.
std::optional<Click> parse_click(std::string_view key) {
    const auto parts = words(key);
    if (parts.size() != 4 || parts[0] != "!m") return std::nullopt;
    const auto col = number<std::int16_t>(parts[1], 10);
    const auto row = number<std::int16_t>(parts[2], 10);
    if (!col || !row || *col < 0 || *col > 319 || *row < 0 || *row > 199) return std::nullopt;
    std::uint16_t mask = 0;
    if (parts[3] == "L")
        mask = 4;
    else if (parts[3] == "R")
        mask = 16;
    else
        return std::nullopt;
    return Click{mask, 0, static_cast<std::uint16_t>(*col), static_cast<std::uint16_t>(*row)};
}

// Parsed on the first call and shared afterwards, so references to rows stay valid. The rows keep
// the order of the table, and key_codes takes the first match.
const std::vector<KeyRow>& key_table() {
    static const std::vector<KeyRow> rows = [] {
        // The result is used without a check, as the text is built into the program.
        const Value table = *engine::json::read(kKeyTableText);
        std::vector<KeyRow> out;
        for (const Value& row : table) {
            out.push_back({row.at("name").get<std::string>(), row.at("make").get<std::uint8_t>(),
                           row.at("ascii").get<std::uint8_t>()});
        }
        return out;
    }();
    return rows;
}

// Each line is a wait in ticks and an optional key, with "#" starting a comment. The waits add up,
// so a step's time depends on all the lines before it.
Result<std::vector<ScriptStep>> parse_keys(std::string_view text) {
    std::vector<ScriptStep> steps;
    std::uint32_t total = 0;
    std::size_t number_of_line = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        ++number_of_line;
        const std::size_t line_no = number_of_line;
        // The cut at "#" comes before the length check, so a long comment does not count. Lines
        // that end up empty make no step but still count for the line numbers in messages.
        line = trim(line.substr(0, line.find('#')));
        if (line.size() > kMaxLineBytes) return fail(fmt::format("line {} exceeds 1 KiB", line_no));
        if (line.empty()) continue;

        const std::size_t cut = first_space(line);
        const std::string_view wait_word = line.substr(0, cut);
        const std::string_view key_word =
            cut == std::string_view::npos ? std::string_view{} : trim(line.substr(cut));
        // number() would let a leading "+" through, so the digits are checked first; what can
        // still fail below is a value beyond 32 bits.
        for (const char c : wait_word)
            if (c < '0' || c > '9') return fail(fmt::format("line {}: invalid WAIT", line_no));
        const auto wait = number<std::uint32_t>(wait_word, 10);
        if (!wait) return fail("invalid WAIT");
        // The total never exceeds kMaxTicks, so this subtraction cannot wrap, whereas adding first
        // could.
        if (*wait > kMaxTicks - total) return fail("replay exceeds 200000 ticks");
        total += *wait;

        ScriptStep step;
        // Waits of 3 and 2 make totals of 3 and 5, due at ticks 2 and 4. A total of 0 stays at 0
        // instead of wrapping, so waits of 0 and 1 at the start are both due at 0.
        step.due = total == 0 ? 0 : total - 1;
        // A literal space would be lost in the trimming, so it has to be spelled as a word.
        step.key = key_word == "SPACE" ? std::string(" ") : std::string(key_word);
        const std::string_view key = step.key;
        // A wait without a key still makes a step, one with no key codes.
        if (key.empty()) {
        } else if (key.starts_with("!w ")) {
            // Only the form matters here and the bytes are dropped; check_sidecars decodes the
            // line again to compare them.
            auto bytes = poke_line_bytes(key);
            if (!bytes) return fail(std::move(bytes.error()));
        } else if (key.starts_with("!m ")) {
            if (!parse_click(key)) {
                return fail(
                    fmt::format("line {}: invalid click line (`!m <col> <row> L|R`)", line_no));
            }
        } else {
            auto codes = key_codes(key);
            if (!codes) return fail(fmt::format("line {}: {}", line_no, codes.error()));
            step.codes = std::move(*codes);
        }
        steps.push_back(std::move(step));
        // Tested while the list grows, so an overlong script stops early.
        if (steps.size() > kMaxSteps) return fail("too many steps");
    }
    if (steps.empty()) return fail("empty lockstep script");
    return steps;
}

// Lists the named places of all five blocks: leaves from the schema first, then records laid out
// by the constants below, then the general symbol table for names still absent.
std::vector<schema::SymbolEntry> run_symbols() {
    const Value& props = schema::reviewed_schema().at("properties");
    std::vector<schema::SymbolEntry> out;
    for (const char* part : {"party", "t", "cg", "startup", "s"}) {
        // Base 0 makes addresses count from the start of each part's own block, so entries of
        // different parts may share an address; the name's prefix tells them apart.
        auto leaves = schema::collect_symbols(props.at(part), part, 0);
        out.insert(out.end(), leaves.begin(), leaves.end());
    }
    static constexpr const char* kShipFields[] = {"x", "y", "active", "dstx", "dsty"};
    for (std::uint64_t i = 0; i < 18; ++i) {
        for (std::uint64_t k = 0; k < 5; ++k) {
            // Eighteen records of five 2-byte fields, 10 bytes each: s.ships[1].active lies at
            // 15024 + 10 + 4 = 15038.
            out.push_back(
                {fmt::format("s.ships[{}].{}", i, kShipFields[k]), 15024 + 10 * i + 2 * k, 2});
        }
    }
    // collect_into expands only "chars" and "objects" into records, so the monsters' item node is
    // fetched here and walked once per record.
    const Value& monster =
        schema::first_alternative(props.at("t")).at("properties").at("monsters").at("items");
    for (std::uint64_t d = 0; d < 32; ++d) {
        const std::string head = fmt::format("t.monsters[{}]", d);
        // The records are 46 bytes apart, so t.monsters[2] starts at 25634 + 92 = 25726.
        auto leaves = schema::collect_symbols(monster, head, 25634 + 46 * d);
        out.insert(out.end(), leaves.begin(), leaves.end());
        // The whole record as one bytes entry, over the same span as the leaves just added; this
        // list, unlike the party's tiling, may overlap.
        out.push_back({head + ".raw", 25634 + 46 * d, 46, false, true});
    }
    // Fifteen pieces of 256 bytes, from 6208 up to 10048.
    for (std::uint64_t k = 0; k < 15; ++k)
        out.push_back({fmt::format("cg.pool[{}]", k), 6208 + 256 * k, 256, false, true});
    const symbolic::SymbolTable own(out);
    for (const auto& entry : symbolic::build_symbol_table().entries()) {
        // A name already listed keeps its entry from above; the general table only fills gaps.
        if (own.find(entry.name) == nullptr) out.push_back(entry);
    }
    return out;
}

Result<LockstepState> parse_script(const std::filesystem::path& keys,
                                   const std::filesystem::path& seeds,
                                   const std::optional<std::filesystem::path>& pokes,
                                   const std::filesystem::path& state,
                                   const std::optional<std::filesystem::path>& transport) {
    LockstepState out;
    // The steps must exist before any sidecar can be checked against them.
    auto text = read_input(keys);
    if (!text) return fail(std::move(text.error()));
    auto steps = parse_keys(*text);
    if (!steps) return fail(std::move(steps.error()));
    out.steps = std::move(*steps);

    auto seeds_doc = read_json(seeds);
    if (!seeds_doc) return fail(std::move(seeds_doc.error()));
    auto seed_list = seeds_from_value(*seeds_doc);
    if (!seed_list) return fail(std::move(seed_list.error()));
    out.seeds = std::move(*seed_list);
    // Without a pokes file the list stays empty, and check_sidecars then refuses a script that has
    // a "!w" line.
    if (pokes) {
        auto pokes_doc = read_json(*pokes);
        if (!pokes_doc) return fail(std::move(pokes_doc.error()));
        auto poke_list = pokes_from_value(*pokes_doc);
        if (!poke_list) return fail(std::move(poke_list.error()));
        out.pokes = std::move(*poke_list);
    }
    if (auto checked = check_sidecars(out.steps, out.seeds, out.pokes); !checked) {
        return fail(std::move(checked.error()));
    }
    if (transport) {
        auto doc = read_json(*transport);
        if (!doc) return fail(std::move(doc.error()));
        auto t = transport_from_value(*doc);
        if (!t) return fail(std::move(t.error()));
        // The seeds have passed their own check by now, so the transport can be compared with them
        // entry by entry.
        if (auto checked = check_transport(*t, out.seeds, out.steps.size()); !checked) {
            return fail(std::move(checked.error()));
        }
        // The parts move into the result only after the check; without a transport these fields
        // keep their defaults.
        out.seed_times = std::move(t->seeds);
        out.checkpoints = std::move(t->checkpoints);
        out.cg_reads = std::move(t->cg_reads);
        out.horizon = std::move(t->stop);
        if (t->s) {
            out.s_reads = std::move(t->s->reads);
            out.s_events = std::move(t->s->events);
        }
    }

    out.symbols = run_symbols();
    out.base_party = ks1::party::empty_party_block();
    out.state_path = state;
    // A bare file name has no parent, and there is nothing to create for it. A directory that
    // already exists is not an error.
    if (state.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(state.parent_path(), ec);
        if (ec) return fail(ec.message());
    }
    // The state file is made anew here, at the end of the reading, and each record is appended
    // to it as it is taken, so a run that is stopped leaves every record up to its end.
    errno = 0;
    out.out.open(state, std::ios::binary | std::ios::trunc);
    // errno was cleared before the open, so a non-zero value comes from it; EIO stands in when the
    // stream failed without setting one.
    if (!out.out) return fail(std::strerror(errno != 0 ? errno : EIO));
    return out;
}

}  // namespace app::lockstep
