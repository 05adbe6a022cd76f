/*
 * Writes the host continuation as compact JSON and reads it back. encode_host_state and
 * host_continuation share write_document, so both give the same layout. The readers parse under
 * common limits and hand the four scenario members to extensions_of, whichever form the text had.
 * Reading reports faults as results, while host_continuation panics, since its input is the host's
 * own text. restore_host_state joins the two sides by moving what was read into the shared view.
 */
#include "app/mcp/host/host_state.h"

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/core/json/record.h"
#include "engine/core/json/write.h"
#include "engine/core/panic.h"

namespace app::mcp {

namespace {

using engine::fail;
using engine::Result;
using engine::json::Node;
using engine::json::Value;
using Member = std::pair<std::string_view, Node>;

// The order carries meaning: the index is the field number that read_extension branches on, the
// position of the value in the array form, and the order in which missing members are reported.
constexpr std::string_view kExtensionFields[] = {"pending_srand", "npc_sheets", "encounter_defs",
                                                 "pending_space"};
constexpr engine::json::Shape kExtensionsShape{
    "struct Extensions", "struct Extensions with 4 elements", kExtensionFields};

// Both readers use these limits, so a text meets the same depth bound and the same rule on repeats
// whichever one reads it.
constexpr engine::json::Limits kLimits{kMaxContinuationDepth, engine::json::Repeats::Refuse};

// Goes through the JSON writer rather than adding quotes by hand, so quotes, backslashes and
// control characters in the text are escaped.
void quoted(std::string& out, std::string_view text) {
    out += engine::json::compact(Value(std::string(text)));
}

// An NPC number as a map key: an optional "+", then decimal digits that fit in 64 bits.
Result<std::uint64_t> npc_number(const Node& at, std::string_view key) {
    if (key.empty()) return fail(at.fault("cannot parse integer from empty string"));
    std::string_view digits = key;
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return fail(at.fault("invalid digit found in string"));
    std::uint64_t n = 0;
    // Overflow is only noted here and reported after the loop, so a bad character further on wins
    // over the size: twenty nines followed by "x" is an invalid digit, not a number too large.
    bool overflow = false;
    for (char c : digits) {
        if (c < '0' || c > '9') return fail(at.fault("invalid digit found in string"));
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the test itself cannot wrap. With n = 1844674407370955161 a
        // digit 5 still fits and gives UINT64_MAX, while a digit 6 sets the flag.
        if (n > (UINT64_MAX - digit) / 10) overflow = true;
        n = n * 10 + digit;
    }
    if (overflow) return fail(at.fault("number too large to fit in target type"));
    return n;
}

Result<std::vector<Member>> map_members(const Node& node) {
    if (!node.value().is_object()) return fail(engine::json::invalid_type(node, "a map"));
    return node.members();
}

// Reads member `field` of the scenario continuation into `out`.
Result<void> read_extension(std::size_t field, const Node& node, scenario::Extensions& out) {
    // encounter_defs is the one member that is a list; the other three are maps and share the loop
    // below.
    if (field == 2) {
        auto items = engine::json::to_sequence(node);
        if (!items) return fail(std::move(items.error()));
        for (const Node& item : *items) out.encounter_defs.push_back(item.value());
        return {};
    }
    auto members = map_members(node);
    if (!members) return fail(std::move(members.error()));
    for (const auto& [key, value] : *members) {
        if (field == 0) {
            auto seed = engine::json::to_u32(value);
            if (!seed) return fail(std::move(seed.error()));
            out.pending_srand.insert_or_assign(std::string(key), *seed);
        } else if (field == 1) {
            auto number = npc_number(value, key);
            if (!number) return fail(std::move(number.error()));
            // Different spellings can name one number: "7", "+7" and "007" all land on key 7, and
            // the later entry replaces the earlier one.
            out.npc_sheets.insert_or_assign(*number, value.value());
        } else {
            out.pending_space.insert_or_assign(std::string(key), value.value());
        }
    }
    return {};
}

// The four members among `members`, read in document order; a missing one is reported where
// `object` closes, in member order.
Result<scenario::Extensions> extensions_of(const Node& object, std::span<const Member> members) {
    // Filled as the members are read; on a fault the partly filled value is dropped and the caller
    // gets only the error.
    scenario::Extensions out;
    std::array<bool, 4> seen{};
    for (const auto& [key, value] : members) {
        for (std::size_t field = 0; field < seen.size(); ++field) {
            // A key that matches none of the four names falls through the loop, which is how
            // unknown members are skipped.
            if (key != kExtensionFields[field]) continue;
            if (auto ok = read_extension(field, value, out); !ok)
                return fail(std::move(ok.error()));
            seen[field] = true;
        }
    }
    for (std::size_t field = 0; field < seen.size(); ++field) {
        if (!seen[field]) {
            return fail(object.fault_at_end("missing field `" +
                                            std::string(kExtensionFields[field]) + "`"));
        }
    }
    return out;
}

// One item that is not text fails the whole list, so no shortened list is returned.
Result<std::deque<std::string>> read_messages(const Node& node) {
    auto items = engine::json::to_sequence(node);
    if (!items) return fail(std::move(items.error()));
    std::deque<std::string> out;
    for (const Node& item : *items) {
        auto text = engine::json::to_text(item);
        if (!text) return fail(std::move(text.error()));
        out.push_back(std::move(*text));
    }
    return out;
}

void write_document(std::string& out, const scenario::Extensions& extensions,
                    const journal::Journal& story, const std::deque<std::string>& messages) {
    out += '{';
    write_extension_members(out, extensions);
    // No comma is written here between the closing brace of "pending_space" and "story", so the
    // journal's writer has to supply it.
    journal::write_json_field(out, "story", story);
    out += R"(,"messages":[)";
    bool first = true;
    for (const std::string& text : messages) {
        if (!std::exchange(first, false)) out += ',';
        quoted(out, text);
    }
    out += "]}";
}

}  // namespace

// Leaves out the enclosing braces, so the members can stand alone in encode_extensions or be
// followed by others in write_document.
void write_extension_members(std::string& out, const scenario::Extensions& e) {
    out += R"("pending_srand":{)";
    bool first = true;
    for (const auto& [name, seed] : e.pending_srand) {
        // std::exchange yields true once and false from then on, so a comma goes before each entry
        // but the first: three entries get two commas. The flag must be set back to true before
        // the next list.
        if (!std::exchange(first, false)) out += ',';
        quoted(out, name);
        out += fmt::format(":{}", seed);
    }
    out += R"(},"npc_sheets":{)";
    first = true;
    for (const auto& [number, sheet] : e.npc_sheets) {
        if (!std::exchange(first, false)) out += ',';
        out += fmt::format("\"{}\":", number);
        out += engine::json::compact(sheet);
    }
    out += R"(},"encounter_defs":[)";
    first = true;
    for (const Value& def : e.encounter_defs) {
        if (!std::exchange(first, false)) out += ',';
        out += engine::json::compact(def);
    }
    out += R"(],"pending_space":{)";
    first = true;
    for (const auto& [name, value] : e.pending_space) {
        if (!std::exchange(first, false)) out += ',';
        quoted(out, name);
        out += ':';
        out += engine::json::compact(value);
    }
    out += '}';
}

std::string encode_extensions(const scenario::Extensions& extensions) {
    std::string out = "{";
    write_extension_members(out, extensions);
    out += '}';
    return out;
}

std::string encode_host_state(const HostState& state) {
    std::string out;
    write_document(out, state.extensions, state.story, state.messages);
    return out;
}

std::string host_continuation(const SharedView& view) {
    scenario::Extensions extensions;
    // An empty string is not a JSON document, so it is not parsed; the default Extensions is
    // written as empty maps and an empty list.
    if (!view.continuation.empty()) {
        auto read = read_extensions(view.continuation);
        if (!read) engine::panic("serialized scenario continuation");
        extensions = std::move(*read);
    }
    std::string out;
    try {
        write_document(out, extensions, view.journal, view.messages);
    } catch (const std::exception&) {
        // An exception from the writers ends in a panic too, so a caller never receives half a
        // document.
        engine::panic("serializable host continuation");
    }
    return out;
}

Result<scenario::Extensions> read_extensions(std::string_view text) {
    auto doc = engine::json::read_document(text, kLimits);
    if (!doc) return fail(std::move(doc.error()));
    const Node root = engine::json::root(*doc);
    // The array form pairs each value with the name at its position, after which both forms take
    // the same path through extensions_of.
    if (root.value().is_array()) {
        auto fields = engine::json::record(root, kExtensionsShape);
        if (!fields) return fail(std::move(fields.error()));
        std::vector<Member> members;
        for (std::size_t field = 0; field < std::size(kExtensionFields); ++field)
            members.emplace_back(kExtensionFields[field], *fields->required(field));
        return extensions_of(root, members);
    }
    if (!root.value().is_object()) {
        return fail(engine::json::invalid_type(root, kExtensionsShape.name));
    }
    return extensions_of(root, root.members());
}

Result<HostState> read_host_state(std::string_view text) {
    auto doc = engine::json::read_document(text, kLimits);
    if (!doc) return fail(std::move(doc.error()));
    const Node root = engine::json::root(*doc);
    if (!root.value().is_object())
        return fail(engine::json::invalid_type(root, "struct HostState"));
    HostState out;
    // Collects what is neither "story" nor "messages". The keys are views that do not own their
    // text, so this list must not outlive the parsed document.
    std::vector<Member> kept;
    for (const auto& [key, value] : root.members()) {
        if (key == "story") {
            auto story = journal::read_journal(value);
            if (!story) return fail(std::move(story.error()));
            out.story = std::move(*story);
        } else if (key == "messages") {
            auto messages = read_messages(value);
            if (!messages) return fail(std::move(messages.error()));
            out.messages = std::move(*messages);
        } else {
            kept.emplace_back(key, value);
        }
    }
    auto extensions = extensions_of(root, kept);
    if (!extensions) return fail(std::move(extensions.error()));
    out.extensions = std::move(*extensions);
    return out;
}

}  // namespace app::mcp

namespace app::mcp {

engine::Result<scenario::Extensions> restore_host_state(SharedViewCell& view,
                                                        const ks1::SaveState& save) {
    HostState state;
    // Without a play section or with empty bytes, state keeps its defaults, and the view's journal
    // and messages are still replaced by empty ones.
    if (save.play && !save.play->host_state.empty()) {
        const engine::Bytes& bytes = save.play->host_state;
        auto read = read_host_state(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (!read) return engine::fail("play: invalid host continuation: " + read.error());
        state = std::move(*read);
    }
    // The view is touched only after the whole document has been read. Each take() ends with its
    // own statement, so the second does not meet the first still holding the cell.
    view.take()->journal = std::move(state.story);
    view.take()->messages = std::move(state.messages);
    // The explicit move is needed because a member of a local variable is not moved by a plain
    // return.
    return std::move(state.extensions);
}

}  // namespace app::mcp
