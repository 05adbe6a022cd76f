/*
 * Turns a play snapshot into JSON text and back, with `Document` as the middle form in both
 * directions. Going out, document_from_snapshot fills the document and render_document builds a
 * JSON tree from it, then prints the tree. Coming in, parse_document walks the parsed nodes
 * through one reader for each record, and snapshot_from_document builds the session's form from
 * the result. The field tables tie the readers together: a name's position in its table is the
 * field number that read_record hands to the reader's switch, so table, optional mask and switch
 * must change together. No files are touched here; the store reads and writes them.
 */
#include "app/play_store/document.h"

#include <algorithm>
#include <array>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/core/json/read.h"
#include "engine/core/json/record.h"
#include "engine/core/json/write.h"
#include "engine/core/utf8.h"
#include "engine/core/within_memory.h"

namespace app::play_store {

namespace {

namespace json = engine::json;
namespace play = engine::play;
using engine::fail;
using engine::Result;
using json::Node;
using json::Value;

// Indexed by the numeric value of RootKind in root_kind_name and cast back from the index in
// root_kind_of, so the order must be that of the enum.
constexpr std::string_view kKindNames[] = {"newgame", "save", "anchor"};

// The order matters twice: read_document switches on these positions, and a record written as an
// array gives its values in this order. A name moved here without its case would put values in the
// wrong members.
constexpr std::string_view kDocumentFields[] = {"format", "id",      "name",     "created", "build",
                                                "root",   "journal", "sequence", "hash"};
constexpr json::Shape kDocumentShape{"struct Document", "struct Document with 9 elements",
                                     kDocumentFields};
// The first nine names stand where kDocumentFields has them and `parent` comes last as field 9,
// which lets one switch in read_document serve both shapes.
constexpr std::string_view kChainedFields[] = {
    "format", "id", "name", "created", "build", "root", "journal", "sequence", "hash", "parent"};
constexpr json::Shape kChainedShape{"struct Document", "struct Document with 10 elements",
                                    kChainedFields};
constexpr std::string_view kParentFields[] = {"id", "entries", "image"};
constexpr json::Shape kParentShape{"struct ParentFile", "struct ParentFile with 3 elements",
                                   kParentFields};
constexpr std::string_view kRootFields[] = {"kind", "image", "start_tick", "scenario", "gamefiles"};
constexpr json::Shape kRootShape{"struct RootFile", "struct RootFile with 5 elements", kRootFields};
constexpr std::string_view kJournalFields[] = {"hash_version", "entries"};
constexpr json::Shape kJournalShape{"struct JournalFile", "struct JournalFile with 2 elements",
                                    kJournalFields};
constexpr std::string_view kEntryFields[] = {"decision", "pick",       "before",
                                             "after",    "label_hash", "grant"};
constexpr json::Shape kEntryShape{"struct EntryFile", "struct EntryFile with 6 elements",
                                  kEntryFields};
constexpr std::string_view kGrantFields[] = {"requested", "used", "remaining"};
constexpr json::Shape kGrantShape{"struct GrantFile", "struct GrantFile with 3 elements",
                                  kGrantFields};
constexpr std::string_view kRowFields[] = {"row", "qty"};
constexpr json::Shape kRowShape{"struct variant PickFile::Row", "struct variant PickFile::Row",
                                kRowFields};
// A tag's position is the number read_pick switches on: 0 id, 1 row, 2 text, 3 number. pick_value
// writes the same four words, so a renamed tag must change in both places.
constexpr std::string_view kPickTags[] = {"id", "row", "text", "number"};
constexpr json::Variants kPickVariants{"adjacently tagged enum PickFile", "kind", "value",
                                       kPickTags};

// Fields that read as absent when missing or null, one bit per field number.
constexpr std::uint32_t kRootOptional = 1u << 1 | 1u << 3;   // image, scenario
// Bits 3 and 4 make 8 + 16 = 24. For field 3, 24 >> 3 is 3, whose low bit is set, so `after` may
// be absent; for field 2, 24 >> 2 is 6, whose low bit is clear, so `before` is required.
constexpr std::uint32_t kEntryOptional = 1u << 3 | 1u << 4;  // after, label_hash
// Goes only with kChainedShape; the plain shape has no field 9 and is read with a mask of 0.
constexpr std::uint32_t kChainedOptional = 1u << 9;          // parent

// ---- writing

// The texts a document holds must be UTF-8: the writer would put U+FFFD in place of anything
// else, and the snapshot read back would differ from the one saved.
class Writer {
public:
    // Hands back a value even for a bad text, so the tree can be built in one expression with no
    // error path. The caller must therefore ask bad_key() before it uses the tree.
    Value text(std::string_view key, const std::string& text) {
        if (!bad_key_ && engine::utf8::lossy(text) != text) bad_key_ = key;
        return Value(text);
    }
    Value optional_text(std::string_view key, const std::optional<std::string>& text) {
        return text ? this->text(key, *text) : Value(nullptr);
    }
    std::optional<std::string_view> bad_key() const { return bad_key_; }

private:
    // The first bad text's key in the order the tree is built, where journal entries come before
    // the document's own texts. It is a view, so keys passed in must outlive the writer; the
    // callers here pass literals.
    std::optional<std::string_view> bad_key_;
};

// Appends straight to the object's storage, which keeps the members in the order given, and so the
// order of keys in the file. No check is made for a key given twice; callers must pass distinct
// ones.
Value object_of(std::initializer_list<std::pair<std::string_view, Value>> members) {
    Value out = Value::object();
    auto& items = *out.get_ptr<Value::object_t*>();
    items.reserve(members.size());
    for (const auto& [key, value] : members) items.emplace_back(std::string(key), value);
    return out;
}

// Each alternative becomes its tag and its content: a row with id "a" and quantity 2 gives
// {"kind": "row", "value": {"row": "a", "qty": 2}}. read_pick is the inverse, and the two must
// stay in step.
Value pick_value(Writer& w, const PickFile& pick) {
    return std::visit(
        [&](const auto& p) -> Value {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, play::PickId>) {
                return object_of({{"kind", "id"}, {"value", w.text("value", p.text)}});
            } else if constexpr (std::is_same_v<P, play::PickRow>) {
                return object_of(
                    {{"kind", "row"},
                     {"value", object_of({{"row", w.text("row", p.id)}, {"qty", p.qty}})}});
            } else if constexpr (std::is_same_v<P, play::PickText>) {
                return object_of({{"kind", "text"}, {"value", w.text("value", p.text)}});
            } else {
                // Takes whatever alternative the branches above did not name. A new alternative
                // that has a `value` member would compile here and be written as a number, so give
                // it a branch of its own.
                return object_of({{"kind", "number"}, {"value", p.value}});
            }
        },
        pick);
}

// An absent `after` or `label_hash` is written as null rather than left out; kEntryOptional lets
// the reader turn that null back into an absent value.
Value entry_value(Writer& w, const EntryFile& e) {
    return object_of({
        {"decision", w.text("decision", e.decision)},
        {"pick", pick_value(w, e.pick)},
        {"before", w.text("before", e.before)},
        {"after", w.optional_text("after", e.after)},
        {"label_hash", e.label_hash ? Value(*e.label_hash) : Value(nullptr)},
        {"grant", object_of({{"requested", e.grant.requested},
                             {"used", e.grant.used},
                             {"remaining", e.grant.remaining}})},
    });
}

// The entries are built first and the journal is given a null in their place, which fixes the
// position of the `entries` key after `hash_version` until the real array is moved in.
Value document_value(Writer& w, const Document& d) {
    Value entries = Value::array();
    entries.get_ptr<Value::array_t*>()->reserve(d.journal.entries.size());
    for (const EntryFile& e : d.journal.entries) entries.push_back(entry_value(w, e));
    const RootFile& r = d.root;
    Value out = object_of({
        {"format", d.format},
        {"id", w.text("id", d.id)},
        {"name", w.text("name", d.name)},
        {"created", w.text("created", d.created)},
        {"build", w.text("build", d.build)},
        {"root", object_of({{"kind", w.text("kind", r.kind)},
                            {"image", w.optional_text("image", r.image)},
                            {"start_tick", r.start_tick},
                            {"scenario", w.optional_text("scenario", r.scenario)},
                            {"gamefiles", w.text("gamefiles", r.gamefiles)}})},
        {"journal", object_of({{"hash_version", d.journal.hash_version}, {"entries", nullptr}})},
        {"sequence", d.sequence},
        {"hash", w.text("hash", d.hash)},
    });
    // Put in afterwards: the members of an initializer list are copied.
    out["journal"]["entries"] = std::move(entries);
    // The format alone decides whether the key is written: a chained document without a parent
    // gets null, and a parent held by a document of another format is left out of the text.
    if (d.format == kChainedFormat) {
        // Appended after all other members, which puts `parent` last, as in kChainedFields.
        const auto& items = out.get_ptr<Value::object_t*>();
        items->emplace_back("parent", d.parent ? object_of({{"id", w.text("id", d.parent->id)},
                                                            {"entries", d.parent->entries},
                                                            {"image", d.parent->image}})
                                               : Value(nullptr));
    }
    return out;
}

// ---- reading

template <typename T>
Result<void> put(Result<T> read, T& out) {
    // On failure `out` keeps what it held and the reader's error is passed on unchanged.
    if (!read) return fail(std::move(read.error()));
    out = std::move(*read);
    return {};
}

// Chosen for optional members: the overload above cannot match them, since T would have to be both
// the value and its optional. A null in an optional field does not get this far, because
// read_record drops it first.
template <typename T>
Result<void> put(Result<T> read, std::optional<T>& out) {
    if (!read) return fail(std::move(read.error()));
    out = std::move(*read);
    return {};
}

std::optional<std::size_t> field_of(const json::Shape& shape, std::string_view key) {
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (shape.fields[i] == key) return i;
    }
    return std::nullopt;
}

// Reads a record as a strict reader driven by its type does: the fields present, in the order
// the text gives them (an optional one given as null stays absent), then the first missing
// required field in field order. `read` takes a field number and its value.
template <typename Read>
Result<void> read_record(const Node& node, const json::Shape& shape, std::uint32_t optional,
                         Read&& read) {
    auto fields = json::record(node, shape);
    if (!fields) return fail(std::move(fields.error()));
    // The value is used without a check, so the field has to be present when this is called. In
    // the object loop its key has just been met; in the array loop that rests on json::record
    // having accepted the node.
    const auto take = [&](std::size_t field) -> Result<void> {
        auto value = fields->required(field);
        // The shift binds tighter than the `&`, so this tests the field's own bit. A null in a
        // required field goes on to `read`, whose conversion decides about it.
        if ((optional >> field & 1) != 0 && value->value().is_null()) return {};
        return read(field, *value);
    };
    // An array names no fields, so each position is taken in turn, optional ones included, and the
    // search for missing fields below is not needed.
    if (node.value().is_array()) {
        for (std::size_t field = 0; field < shape.fields.size(); ++field) {
            if (auto ok = take(field); !ok) return ok;
        }
        return {};
    }
    // Going by the text's order rather than the table's makes the fault reported the earliest one
    // in the file.
    for (const auto& [key, value] : node.members()) {
        const auto field = field_of(shape, key);
        if (!field) continue;
        if (auto ok = take(*field); !ok) return ok;
    }
    // Runs only once every field present has been read well, so a bad value is reported ahead of a
    // missing one. A grant that lacks both `used` and `remaining` is reported for `used`.
    for (std::size_t field = 0; field < shape.fields.size(); ++field) {
        if ((optional >> field & 1) != 0) continue;
        if (auto present = fields->required(field); !present) return fail(present.error());
    }
    return {};
}

Result<GrantFile> read_grant(const Node& node) {
    GrantFile g;
    auto ok = read_record(node, kGrantShape, 0, [&](std::size_t field, const Node& value) {
        // In the order of kGrantFields, since the field number is the index.
        std::uint32_t* slots[] = {&g.requested, &g.used, &g.remaining};
        return put(json::to_u32(value), *slots[field]);
    });
    if (!ok) return fail(std::move(ok.error()));
    return g;
}

Result<PickFile> read_pick(const Node& node) {
    auto tagged = json::tagged(node, kPickVariants);
    if (!tagged) return fail(std::move(tagged.error()));
    const Node& value = tagged->value;
    switch (tagged->tag) {
        case 0: {
            auto text = json::to_text(value);
            if (!text) return fail(std::move(text.error()));
            return play::PickId{std::move(*text)};
        }
        case 1: {
            // read_record would also accept an array of values; this check holds a row to the
            // object form.
            if (!value.value().is_object()) return fail(json::invalid_type(value, kRowShape.name));
            play::PickRow row;
            auto ok = read_record(value, kRowShape, 0, [&](std::size_t field, const Node& v) {
                return field == 0 ? put(json::to_text(v), row.id) : put(json::to_u32(v), row.qty);
            });
            if (!ok) return fail(std::move(ok.error()));
            return row;
        }
        case 2: {
            auto text = json::to_text(value);
            if (!text) return fail(std::move(text.error()));
            return play::PickText{std::move(*text)};
        }
        // Tag 3, "number", read as a signed 64-bit integer, so negative picks are kept.
        default: {
            auto number = json::to_i64(value);
            if (!number) return fail(std::move(number.error()));
            return play::PickNumber{*number};
        }
    }
}

Result<EntryFile> read_entry(const Node& node) {
    EntryFile e;
    auto ok =
        read_record(node, kEntryShape, kEntryOptional, [&](std::size_t field, const Node& value) {
            switch (field) {
                case 0:
                    return put(json::to_text(value), e.decision);
                case 1:
                    return put(read_pick(value), e.pick);
                case 2:
                    return put(json::to_text(value), e.before);
                case 3:
                    return put(json::to_text(value), e.after);
                case 4:
                    return put(json::to_u32(value), e.label_hash);
                default:
                    return put(read_grant(value), e.grant);
            }
        });
    if (!ok) return fail(std::move(ok.error()));
    return e;
}

// Keeps the text's order, which is the journal's order, and gives up at the first bad entry, so a
// partial list is not returned.
Result<std::vector<EntryFile>> read_entries(const Node& node) {
    auto items = json::to_sequence(node);
    if (!items) return fail(std::move(items.error()));
    std::vector<EntryFile> out;
    for (const Node& item : *items) {
        auto entry = read_entry(item);
        if (!entry) return fail(std::move(entry.error()));
        out.push_back(std::move(*entry));
    }
    return out;
}

Result<JournalFile> read_journal(const Node& node) {
    JournalFile j;
    auto ok = read_record(node, kJournalShape, 0, [&](std::size_t field, const Node& value) {
        return field == 0 ? put(json::to_u32(value), j.hash_version)
                          : put(read_entries(value), j.entries);
    });
    if (!ok) return fail(std::move(ok.error()));
    return j;
}

// `kind` is kept as plain text here. An unknown name therefore parses, and fails only when
// root_kind_of looks it up.
Result<RootFile> read_root(const Node& node) {
    RootFile r;
    auto ok =
        read_record(node, kRootShape, kRootOptional, [&](std::size_t field, const Node& value) {
            switch (field) {
                case 0:
                    return put(json::to_text(value), r.kind);
                case 1:
                    return put(json::to_text(value), r.image);
                case 2:
                    return put(json::to_u32(value), r.start_tick);
                case 3:
                    return put(json::to_text(value), r.scenario);
                default:
                    return put(json::to_text(value), r.gamefiles);
            }
        });
    if (!ok) return fail(std::move(ok.error()));
    return r;
}

Result<ParentFile> read_parent(const Node& node) {
    ParentFile p;
    auto ok = read_record(node, kParentShape, 0, [&](std::size_t field, const Node& value) {
        if (field == 0) return put(json::to_text(value), p.id);
        return put(json::to_bool(value), field == 1 ? p.entries : p.image);
    });
    if (!ok) return fail(std::move(ok.error()));
    return p;
}

// The format a document's text gives, read ahead of its other fields: it decides them.
bool chained_text(const Node& node) {
    // A format that is missing or not an unsigned number yields false; the document is then read
    // with the plain shape, and the reading of the `format` field itself reports the fault.
    const Value& value = node.value();
    const Value* format = nullptr;
    if (value.is_object()) {
        const auto it = value.find("format");
        if (it != value.end()) format = &*it;
    } else if (value.is_array() && !value.empty()) {
        format = &value.front();
    }
    // Compared at 64 bits, so that a large number is not cut down to a match: 4294967298 is 2^32 +
    // 2 and would become 2 in 32 bits.
    return format != nullptr && format->is_number_unsigned() &&
           format->get<std::uint64_t>() == kChainedFormat;
}

Result<Document> read_document(const Node& node) {
    Document d;
    // Settled before any field is read, because keys may come in any order and `parent` may stand
    // ahead of `format`. In a document that is not chained, `parent` is an unknown key and is
    // skipped. Other formats, such as 7, are read with the plain shape and kept in `d.format`;
    // read_document_of in the store refuses them.
    const bool chained = chained_text(node);
    const json::Shape& shape = chained ? kChainedShape : kDocumentShape;
    auto ok = read_record(node, shape, chained ? kChainedOptional : 0,
                          [&](std::size_t field, const Node& value) {
                              switch (field) {
                                  case 0:
                                      return put(json::to_u32(value), d.format);
                                  case 1:
                                      return put(json::to_text(value), d.id);
                                  case 2:
                                      return put(json::to_text(value), d.name);
                                  case 3:
                                      return put(json::to_text(value), d.created);
                                  case 4:
                                      return put(json::to_text(value), d.build);
                                  case 5:
                                      return put(read_root(value), d.root);
                                  case 6:
                                      return put(read_journal(value), d.journal);
                                  case 7:
                                      return put(json::to_u64(value), d.sequence);
                                  case 8:
                                      return put(json::to_text(value), d.hash);
                                  default:
                                      return put(read_parent(value), d.parent);
                              }
                          });
    if (!ok) return fail(std::move(ok.error()));
    return d;
}

}  // namespace

// The kind must be one of the three named in the table, as the index is not checked.
std::string_view root_kind_name(play::RootKind kind) {
    return kKindNames[static_cast<std::size_t>(kind)];
}

// Matches the whole name with its case: "save" is found at index 1, "Save" is not found.
Result<play::RootKind> root_kind_of(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kKindNames); ++i) {
        if (kKindNames[i] == name) return static_cast<play::RootKind>(i);
    }
    return fail(std::string(kUnknownRootKind));
}

// The format is set to the whole-document one even when `from` skips entries. A caller that skips
// some must set the chained format and the parent itself, as save_chained does, or the text would
// not tell that entries are left out.
Document document_from_snapshot(const play::Snapshot& s, std::size_t from) {
    Document d;
    d.format = kDocumentFormat;
    d.id = s.id;
    d.name = s.name;
    d.created = s.created;
    d.build = s.build;
    d.root.kind = std::string(root_kind_name(s.root.kind));
    // Records only the file name; the bytes stay in the snapshot for the caller to write.
    // save_chained replaces the name when it stores a delta or no image.
    if (s.root.image) d.root.image = s.id + std::string(kImageExtension);
    d.root.start_tick = s.root.start_tick;
    d.root.scenario = s.root.scenario;
    d.root.gamefiles = s.root.gamefiles;
    d.journal.hash_version = s.journal.hash_version;
    const auto& entries = s.journal.entries;
    // subspan must not start past the end. With 4 entries and a `from` of 10 this gives 4, hence
    // an empty journal and a reserve of 0 rather than a wrapped-around difference.
    from = std::min(from, entries.size());
    d.journal.entries.reserve(entries.size() - from);
    for (const play::JournalEntry& e : std::span(entries).subspan(from)) {
        d.journal.entries.push_back(EntryFile{e.decision, e.pick, e.before, e.after, e.label_hash,
                                              GrantFile{e.requested, e.used, e.remaining}});
    }
    // The sequence and hash are the snapshot's own, not recomputed for a journal cut short by
    // `from`.
    d.sequence = s.sequence;
    d.hash = s.hash;
    return d;
}

Result<engine::Bytes> render_document(const Document& document) {
    Writer w;
    const Value value = document_value(w, document);
    // Has to come after the whole tree is built and before it is printed, since the writer only
    // notes a bad text and carries on. The message gives the bare key, so a bad text in a pick
    // shows as `value`.
    if (const auto key = w.bad_key()) {
        return fail("play snapshot: the text of `" + std::string(*key) + "` is not UTF-8");
    }
    const std::string text = json::pretty(value);
    return engine::Bytes(text.begin(), text.end());
}

Result<Document> parse_document(engine::ByteView bytes) {
    // A view of the caller's bytes, not a copy; the document returned holds its own strings and
    // does not depend on them.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A skipped member's value may nest without limit; only what is read is held to it.
    // A skipped member is passed over whole, at any depth; a field read is held to the limit.
    auto document = engine::within_memory([&]() -> Result<Document> {
        auto doc = json::read_document(text, json::Limits{.pass_deep_values = true});
        if (!doc) return fail(std::move(doc.error()));
        return read_document(json::root(*doc));
    });
    // The one place where the prefix is added, so the readers above return their messages bare.
    // Prefixing in one of them as well would double it.
    if (!document) return fail("play snapshot: " + document.error());
    return std::move(*document);
}

// The inverse of document_from_snapshot for a document with its whole journal. A chained one must
// first be put together by resolve_chain, because its entries are taken as they stand and `parent`
// is not looked at.
Result<play::Snapshot> snapshot_from_document(const Document& d,
                                              std::optional<engine::Bytes> image) {
    auto kind = root_kind_of(d.root.kind);
    if (!kind) return fail(std::move(kind.error()));
    play::Snapshot s;
    s.id = d.id;
    s.name = d.name;
    s.created = d.created;
    s.build = d.build;
    s.root.kind = *kind;
    // Bytes passed for a document that names no image are dropped, and a named image passed as
    // nothing stays absent without an error; the caller has to have read the file.
    if (d.root.image) s.root.image = std::move(image);
    s.root.start_tick = d.root.start_tick;
    s.root.scenario = d.root.scenario;
    s.root.gamefiles = d.root.gamefiles;
    s.journal.hash_version = d.journal.hash_version;
    s.journal.entries.reserve(d.journal.entries.size());
    for (const EntryFile& e : d.journal.entries) {
        // Filled by position, with the grant's three numbers flattened into the entry. They share
        // one type, so swapping two of them would still compile.
        s.journal.entries.push_back(play::JournalEntry{e.decision, e.pick, e.before, e.after,
                                                       e.label_hash, e.grant.requested,
                                                       e.grant.used, e.grant.remaining});
    }
    s.sequence = d.sequence;
    // Copied, not verified: load_snapshot runs validate_journal on the result afterwards.
    s.hash = d.hash;
    return s;
}

}  // namespace app::play_store
