/*
 * Turns JSON values into the lockstep records and words a fault for a wrong type, range or length.
 * Each record has a field table and a Shape; read_record walks the value as an object by key or as
 * an array by position and calls the record's lambda with the field's index. That index ties the
 * table, the lambda and the array form together, so the three must change together. The lambda
 * reads the value with unsigned_of, text_of, list_of, maybe or u32_array, and put stores it or
 * passes the fault on. The first fault ends the whole read.
 */
#include "app/lockstep/records.h"

#include <array>
#include <limits>
#include <span>

#include <fmt/format.h>

#include "engine/core/json/record.h"

namespace app::lockstep {

namespace {

using engine::fail;
using engine::Result;
using engine::json::found_text;

std::string invalid_type(const Value& v, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found_text(v), expected);
}

// Tells a wrong type from a wrong value. For u8, 255 is read; 256 and -1 are integers out of range
// and give "invalid value"; 1.5 or a string gives "invalid type".
template <typename T>
Result<T> unsigned_of(const Value& v) {
    // The name in the fault text follows from the size alone, so T has to be an unsigned type.
    constexpr std::string_view name = sizeof(T) == 1   ? "u8"
                                      : sizeof(T) == 2 ? "u16"
                                      : sizeof(T) == 4 ? "u32"
                                                       : "u64";
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n <= std::numeric_limits<T>::max()) return static_cast<T>(n);
    } else if (!v.is_number_integer()) {
        return fail(invalid_type(v, name));
    }
    return fail(fmt::format("invalid value: {}, expected {}", found_text(v), name));
}

Result<std::string> text_of(const Value& v) {
    if (!v.is_string()) return fail(invalid_type(v, "a string"));
    return v.get<std::string>();
}

// Stops at the first element that fails and passes its fault on as it is, without the element's
// position. An empty array gives an empty list.
template <typename T, typename F>
Result<std::vector<T>> list_of(const Value& v, F&& read) {
    if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.size());
    for (const Value& item : v) {
        auto one = read(item);
        if (!one) return fail(std::move(one.error()));
        out.push_back(std::move(*one));
    }
    return out;
}

// A fixed-length array of unsigned 32-bit integers: "an array of length 6", "a tuple of size 2".
template <std::size_t N>
Result<std::array<std::uint32_t, N>> u32_array(const Value& v, std::string_view expected) {
    if (!v.is_array()) return fail(invalid_type(v, expected));
    std::array<std::uint32_t, N> out{};
    // Elements are read before the length is judged, so a bad element is reported ahead of a wrong
    // length.
    for (std::size_t i = 0; i < v.size() && i < N; ++i) {
        auto n = unsigned_of<std::uint32_t>(v[i]);
        if (!n) return fail(std::move(n.error()));
        out[i] = *n;
    }
    // For N = 2, one element gives "invalid length 1, expected a tuple of size 2", and three give
    // "invalid length 3, expected fewer elements in array".
    if (v.size() < N)
        return fail(fmt::format("invalid length {}, expected {}", v.size(), expected));
    if (v.size() > N) {
        return fail(fmt::format("invalid length {}, expected fewer elements in array", v.size()));
    }
    return out;
}

// Decides what read_record does about a field that is not there; the forms are the JSON object and
// the JSON array.
enum class Presence {
    Required,  // given in both forms
    Nullable,  // may be left out of the object form only (null in the array form)
    Trailing,  // may be left out of both forms
};

// A field's place in its table is both its position in the array form and the index passed to
// `set`.
struct Field {
    std::string_view key;
    Presence presence;
};

// `name` words the fault for a value that is neither array nor object, `length` the one for an
// array that is too short. `fields` is a view, so the table must outlive the shape.
struct Shape {
    std::string_view name;    // "struct Seed"
    std::string_view length;  // "struct Seed with 3 elements"
    std::span<const Field> fields;
};

// Reads a record in either form; `set(record, field, value)` reads one field's value.
template <typename R, typename F>
Result<R> read_record(const Value& v, const Shape& shape, F&& set) {
    // Value-initialised, so a field that may be left out keeps its default when it is.
    R record{};
    if (v.is_array()) {
        for (std::size_t i = 0; i < shape.fields.size(); ++i) {
            if (i < v.size()) {
                auto done = set(record, i, v[i]);
                if (!done) return fail(std::move(done.error()));
            } else if (shape.fields[i].presence != Presence::Trailing) {
                // The number reported is the index of the field that could not be left out. A
                // Transport array of three elements stops at index 3, `stop`, with "invalid length
                // 3"; with four it passes, since `s` is Trailing.
                return fail(fmt::format("invalid length {}, expected {}", i, shape.length));
            }
        }
        if (v.size() > shape.fields.size()) {
            return fail(
                fmt::format("invalid length {}, expected fewer elements in array", v.size()));
        }
        return record;
    }
    if (!v.is_object()) return fail(invalid_type(v, shape.name));
    std::vector<bool> seen(shape.fields.size());
    // A key that matches no field is skipped without a fault, and its value is not looked at.
    for (const auto& [key, item] : v.items()) {
        for (std::size_t i = 0; i < shape.fields.size(); ++i) {
            if (shape.fields[i].key != key) continue;
            seen[i] = true;
            auto done = set(record, i, item);
            if (!done) return fail(std::move(done.error()));
            break;
        }
    }
    // Runs after the given fields have been read, so a bad value is reported ahead of a missing
    // one. Several missing fields give one fault, for the first in table order.
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (!seen[i] && shape.fields[i].presence == Presence::Required) {
            return fail(fmt::format("missing field `{}`", shape.fields[i].key));
        }
    }
    return record;
}

// Stores a read value into `slot`, or passes the fault on.
template <typename T, typename U>
Result<void> put(T& slot, Result<U> value) {
    if (!value) return fail(std::move(value.error()));
    slot = std::move(*value);
    return {};
}

// Null for no value, else the plain reader's result.
template <typename T, typename F>
Result<std::optional<T>> maybe(const Value& v, F&& read) {
    // A null that is present counts as a good, empty value; whether the field may be absent
    // altogether is for read_record to judge.
    if (v.is_null()) return std::optional<T>{};
    auto one = read(v);
    if (!one) return fail(std::move(one.error()));
    return std::optional<T>(std::move(*one));
}

constexpr auto R = Presence::Required;
constexpr auto N = Presence::Nullable;
constexpr auto T = Presence::Trailing;

// The row order in these tables is the array form and the index the readers below test: in kSeed 0
// is step, 1 is prog and 2 is seed. Moving a row without its reader would store values in the
// wrong fields.
constexpr std::array kSeed{Field{"step", R}, Field{"prog", R}, Field{"seed", R}};
constexpr std::array kPoke{Field{"step", R}, Field{"hex", R}, Field{"bytes", R}};
constexpr std::array kPokeByte{Field{"target", R}, Field{"value", R}};
// The order differs from kSeed: here prog comes first and step last.
constexpr std::array kSeedTime{Field{"prog", R}, Field{"tick", R}, Field{"step", R}};
constexpr std::array kMark{Field{"name", R}, Field{"tick", R}};
constexpr std::array kReadTime{Field{"tick", R}};
constexpr std::array kStop{Field{"step", R}, Field{"reason", R}};
// As an object, an event needs only `k` and `at`. As an array it needs at least three elements,
// because `at` stands third, behind the optional `step`.
constexpr std::array kSEvent{Field{"k", R},     Field{"step", T},
                             Field{"at", R},    Field{"minimap_returns", T},
                             Field{"phase", T}, Field{"tick", T}};
constexpr std::array kSTransport{Field{"reads", R}, Field{"events", R}};
// The key is spelled cgReads in the JSON and fills the member cg_reads.
constexpr std::array kTransport{Field{"seeds", R}, Field{"checkpoints", R}, Field{"cgReads", R},
                                Field{"stop", N}, Field{"s", T}};

}  // namespace

// Sets only the rule for repeated keys; the other limits stay as Limits constructs them.
engine::json::Limits sidecar_limits() {
    engine::json::Limits limits;
    limits.repeats = engine::json::Repeats::KeepFirstPlaceLastValue;
    return limits;
}

// `step` may use the full 64 bits, while `seed` is held to 16: 65535 is read and 65536 is refused.
Result<Seed> seed_from_value(const Value& value) {
    static constexpr Shape shape{"struct Seed", "struct Seed with 3 elements", kSeed};
    return read_record<Seed>(value, shape, [](Seed& r, std::size_t i, const Value& v) {
        if (i == 0) return put(r.step, unsigned_of<std::uint64_t>(v));
        if (i == 1) return put(r.prog, text_of(v));
        // No test is needed for the last field: read_record passes table indexes only, so `i` is 2
        // here.
        return put(r.seed, unsigned_of<std::uint16_t>(v));
    });
}

Result<PokeByte> poke_byte_from_value(const Value& value) {
    static constexpr Shape shape{"struct PokeByte", "struct PokeByte with 2 elements", kPokeByte};
    return read_record<PokeByte>(value, shape, [](PokeByte& r, std::size_t i, const Value& v) {
        if (i == 0) return put(r.target, text_of(v));
        return put(r.value, unsigned_of<std::uint8_t>(v));
    });
}

// `hex` is kept as text and not decoded here; `bytes` may be an empty list, and each of its
// entries may itself be an object or an array.
Result<Poke> poke_from_value(const Value& value) {
    static constexpr Shape shape{"struct Poke", "struct Poke with 3 elements", kPoke};
    return read_record<Poke>(value, shape, [](Poke& r, std::size_t i, const Value& v) {
        if (i == 0) return put(r.step, unsigned_of<std::uint64_t>(v));
        if (i == 1) return put(r.hex, text_of(v));
        return put(r.bytes, list_of<PokeByte>(v, poke_byte_from_value));
    });
}

Result<SeedTime> seed_time_from_value(const Value& value) {
    static constexpr Shape shape{"struct SeedTime", "struct SeedTime with 3 elements", kSeedTime};
    return read_record<SeedTime>(value, shape, [](SeedTime& r, std::size_t i, const Value& v) {
        if (i == 0) return put(r.prog, text_of(v));
        if (i == 1) return put(r.tick, unsigned_of<std::uint32_t>(v));
        return put(r.step, unsigned_of<std::uint64_t>(v));
    });
}

Result<Mark> mark_from_value(const Value& value) {
    static constexpr Shape shape{"struct Mark", "struct Mark with 2 elements", kMark};
    return read_record<Mark>(value, shape, [](Mark& r, std::size_t i, const Value& v) {
        if (i == 0) return put(r.name, text_of(v));
        return put(r.tick, unsigned_of<std::uint32_t>(v));
    });
}

// With a single field the index is not looked at; {"tick": 5} and [5] give the same record.
Result<ReadTime> read_time_from_value(const Value& value) {
    static constexpr Shape shape{"struct ReadTime", "struct ReadTime with 1 element", kReadTime};
    return read_record<ReadTime>(value, shape, [](ReadTime& r, std::size_t, const Value& v) {
        return put(r.tick, unsigned_of<std::uint32_t>(v));
    });
}

Result<Stop> stop_from_value(const Value& value) {
    static constexpr Shape shape{"struct Stop", "struct Stop with 2 elements", kStop};
    return read_record<Stop>(value, shape, [](Stop& r, std::size_t i, const Value& v) {
        if (i == 0) return put(r.step, unsigned_of<std::uint64_t>(v));
        return put(r.reason, text_of(v));
    });
}

Result<SEvent> sevent_from_value(const Value& value) {
    static constexpr Shape shape{"struct SEvent", "struct SEvent with 6 elements", kSEvent};
    return read_record<SEvent>(value, shape, [](SEvent& r, std::size_t i, const Value& v) {
        switch (i) {
            case 0:
                return put(r.k, text_of(v));
            case 1:
                // Not wrapped in maybe, unlike the last three fields: `step` can be left out but a
                // null is refused.
                return put(r.step, unsigned_of<std::uint64_t>(v));
            case 2:
                return put(r.at, u32_array<6>(v, "an array of length 6"));
            case 3:
                return put(r.minimap_returns, maybe<std::uint32_t>(v, unsigned_of<std::uint32_t>));
            case 4:
                return put(r.phase, maybe<std::string>(v, text_of));
            default:
                return put(r.tick, maybe<std::uint32_t>(v, unsigned_of<std::uint32_t>));
        }
    });
}

Result<STransport> stransport_from_value(const Value& value) {
    static constexpr Shape shape{"struct STransport", "struct STransport with 2 elements",
                                 kSTransport};
    using Pair = std::pair<std::uint32_t, std::uint32_t>;
    // A pair has no object form: it must be an array of exactly two numbers, so [3, 7] becomes {3,
    // 7}.
    const auto pair_of = [](const Value& v) -> Result<Pair> {
        auto two = u32_array<2>(v, "a tuple of size 2");
        if (!two) return fail(std::move(two.error()));
        return Pair{(*two)[0], (*two)[1]};
    };
    return read_record<STransport>(value, shape, [&](STransport& r, std::size_t i, const Value& v) {
        if (i == 0) return put(r.reads, list_of<Pair>(v, pair_of));
        return put(r.events, list_of<SEvent>(v, sevent_from_value));
    });
}

Result<Transport> transport_from_value(const Value& value) {
    static constexpr Shape shape{"struct Transport", "struct Transport with 5 elements",
                                 kTransport};
    return read_record<Transport>(value, shape, [](Transport& r, std::size_t i, const Value& v) {
        switch (i) {
            case 0:
                return put(r.seeds, list_of<SeedTime>(v, seed_time_from_value));
            case 1:
                return put(r.checkpoints, list_of<Mark>(v, mark_from_value));
            case 2:
                return put(r.cg_reads, list_of<ReadTime>(v, read_time_from_value));
            case 3:
                // An object may omit `stop` or give null, and either leaves it empty.
                return put(r.stop, maybe<Stop>(v, stop_from_value));
            default:
                return put(r.s, maybe<STransport>(v, stransport_from_value));
        }
    });
}

namespace {

// Returns a reference, either into `sidecar` or to the static null, so `sidecar` must outlive its
// use. A sidecar that is not an object is treated like one without the key.
const Value& member_or_null(const Value& sidecar, std::string_view key) {
    static const Value null_value;
    if (!sidecar.is_object()) return null_value;
    const auto it = sidecar.find(std::string(key));
    return it == sidecar.end() ? null_value : *it;
}

}  // namespace

// The list must be there: a missing "seeds" arrives as null, which list_of refuses as an invalid
// type, while an empty array gives no seeds.
Result<std::vector<Seed>> seeds_from_value(const Value& sidecar) {
    return list_of<Seed>(member_or_null(sidecar, "seeds"), seed_from_value);
}

// Reads its own member only, so a fault among the seeds does not show up here.
Result<std::vector<Poke>> pokes_from_value(const Value& sidecar) {
    return list_of<Poke>(member_or_null(sidecar, "pokes"), poke_from_value);
}

}  // namespace app::lockstep
