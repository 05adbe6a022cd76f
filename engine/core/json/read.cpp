#include "engine/core/json/read.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::json {

namespace {

using Members = Value::object_t::Container;

// A character iterator that leaves in `reach` how far the lexer has read, so that the events
// of the parser can be placed in the text.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, const char** reach) : at_(at), reach_(reach) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        *reach_ = ++at_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

private:
    const char* at_;
    const char** reach_;
};

// `n` bytes at `p` (1 to 8) as a number that orders as the bytes do: the first byte highest.
// Fewer than 8 are taken as overlapping loads (bytes 0-3 and n-4..n-1, or bytes 0, n/2 and
// n-1), so two runs of the same length compare as their first differing byte does.
[[gnu::always_inline]] inline std::uint64_t ordered_bytes(const char* p, std::size_t n) {
    const auto big = [](auto word) {
        if constexpr (std::endian::native == std::endian::little) return std::byteswap(word);
        return word;
    };
    if (n >= 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, 8);
        return big(w);
    }
    if (n >= 4) {
        std::uint32_t head = 0, tail = 0;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        return std::uint64_t{big(head)} << 32 | big(tail);
    }
    const auto byte = [&](std::size_t i) {
        return std::uint64_t{static_cast<unsigned char>(p[i])};
    };
    return byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1);
}

// Whether `a` sorts before `b` by bytes, as `<` on strings does, eight bytes at a time (the
// last eight overlapping those before).
[[gnu::always_inline]] inline bool before(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    if (n > 0) {
        std::size_t i = 0;
        for (; i + 8 < n; i += 8) {
            const std::uint64_t x = ordered_bytes(a.data() + i, 8);
            const std::uint64_t y = ordered_bytes(b.data() + i, 8);
            if (x != y) return x < y;
        }
        // The rest, from the last eight bytes when there are that many.
        const std::size_t from = n >= 8 ? n - 8 : 0;
        const std::uint64_t x = ordered_bytes(a.data() + from, n - from);
        const std::uint64_t y = ordered_bytes(b.data() + from, n - from);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// Finds the members of one object by key. Keys that come in strictly ascending order cannot
// repeat, so each needs one comparison with the last; other keys are searched linearly while
// the object is small, then through a table of member indices hashed by key (open addressing),
// where a linear search would make reading quadratic. A deferring index (the direct reader's)
// searches no key out of order as it comes: find_repeats() finds the repeats at the close,
// against the keys before for a few members, else through cache-sized tables, in place of a
// search at every member (for a large object, a probe at a random place of a table of its
// size).
class MemberIndex {
public:
    MemberIndex() = default;
    explicit MemberIndex(bool defer) : defer_(defer) {}

    // The member named `key`, added at the end with a null value by `append` when there is
    // none; whether it was added. `List` holds (key, value) pairs by index.
    template <typename List, typename Append>
    [[gnu::always_inline]] std::pair<std::size_t, bool> add(List& members, std::string_view key,
                                                            Append&& append) {
        if (slots_.empty() &&
            (members.empty() || (ascending_ && before(members.back().first, key)))) {
            append();
            return {members.size() - 1, true};
        }
        return add_searched(members, key, append);
    }

    // Whether every key so far sorted after the one before, so that a key after the last
    // needs no search.
    bool in_order() const { return slots_.empty() && ascending_; }

    // Whether members are added unsearched, their repeats left to find_repeats().
    bool deferred() const { return deferred_; }

    // Of the members of a deferring index's object, calls `repeat(first, later)` with the
    // indices of each member whose key an earlier one has, `first` the earliest; the later ones
    // of one key in the order they were read. Stops when `repeat` returns false; whether none
    // did.
    template <typename List, typename Repeat>
    bool find_repeats(const List& members, Repeat&& repeat);

private:
    static std::uint64_t hash(std::string_view key);
    void place(std::uint64_t h, std::size_t index);
    template <typename List>
    void rebuild(const List& members);
    template <typename List, typename Append>
    std::pair<std::size_t, bool> add_searched(List& members, std::string_view key, Append& append);

    // Each slot: the key's hash in the upper half, the member's index + 1 in the lower; 0 free.
    std::vector<std::uint64_t> slots_;
    bool ascending_ = true;  // every key so far greater than the one before
    bool defer_ = false;
    bool deferred_ = false;
};

// 64 bits of a key, read as overlapping words; the key's bytes past 16 are folded in eight at
// a time. Both halves mix every byte of the key.
std::uint64_t MemberIndex::hash(std::string_view key) {
    const auto word = [](const char* p) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, 8);
        return w;
    };
    const auto half = [](const char* p) {
        std::uint32_t w = 0;
        std::memcpy(&w, p, 4);
        return std::uint64_t{w};
    };
    // The 128-bit product folded to 64 bits.
    const auto mix = [](std::uint64_t a, std::uint64_t b) {
        __extension__ using Wide = unsigned __int128;
        const Wide product = static_cast<Wide>(a) * b;
        return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
    };
    constexpr std::uint64_t kA = 0x9E3779B97F4A7C15u, kB = 0xC2B2AE3D27D4EB4Fu,
                            kC = 0x165667B19E3779F9u;
    const char* p = key.data();
    const std::size_t n = key.size();
    std::uint64_t a = 0, b = 0;
    if (n >= 8) {
        a = word(p);
        b = word(p + n - 8);
        for (std::size_t i = 8; i + 8 < n; i += 8) a = mix(a ^ kC, word(p + i) ^ kA);
    } else if (n >= 4) {
        a = half(p);
        b = half(p + n - 4);
    } else if (n > 0) {
        a = std::uint64_t{static_cast<unsigned char>(p[0])} << 16 |
            std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
            static_cast<unsigned char>(p[n - 1]);
    }
    return mix(mix(a ^ kA, b ^ kB ^ n) ^ kC, kA);
}

constexpr std::size_t kLinearKeys = 16;

// Estimated memory of the values read: a value's slot in its container, a container's own
// heap object, a string's heap copy, an object member with its key, each with the slack of a
// growing vector (half as much again) or a heap block's header. A document may cost
// kCostPerByte bytes per byte of its text, plus a floor for small texts; past it the reader
// refuses the text before memory runs short. No text within the nesting limit costs that much:
// the dearest, arrays nested in arrays (`[[[[1]]]]`), cost under 28 bytes a byte (56 a level of
// two bytes), strings in one-item arrays (`[""],`) about 26, ordinary documents half of that;
// so the bound holds the memory of any text to a known multiple without refusing one.
constexpr std::size_t kValueCost = sizeof(Value) * 3 / 2;
constexpr std::size_t kContainerCost = 32;
constexpr std::size_t kStringCost = 48;
constexpr std::size_t kMemberCost = sizeof(Value::object_t::value_type) * 3 / 2;
constexpr std::size_t kCostPerByte = 32;
constexpr std::size_t kCostFloor = std::size_t{1} << 20;

void MemberIndex::place(std::uint64_t h, std::size_t index) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = static_cast<std::size_t>(h) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = (h & 0xFFFFFFFF00000000u) | (index + 1);
}

template <typename List>
void MemberIndex::rebuild(const List& members) {
    std::size_t size = 64;
    while (size < members.size() * 4) size *= 2;
    slots_.assign(size, 0);
    for (std::size_t i = 0; i < members.size(); ++i) place(hash(members[i].first), i);
}

// The member named `key` when it does not follow the last in ascending order.
template <typename List, typename Append>
std::pair<std::size_t, bool> MemberIndex::add_searched(List& members, std::string_view key,
                                                       Append& append) {
    if (defer_) deferred_ = true;
    if (slots_.empty() && !deferred_) {
        if (members.size() < kLinearKeys) {
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (members[i].first == key) return {i, false};
            }
            ascending_ = false;
            append();
            return {members.size() - 1, true};
        }
        rebuild(members);
    }
    if (deferred_) {
        ascending_ = false;
        append();
        return {members.size() - 1, true};
    }
    const std::uint64_t h = hash(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(h) & mask; slots_[at] != 0;
         at = (at + 1) & mask) {
        const std::uint64_t slot = slots_[at];
        if ((slot >> 32) != (h >> 32)) continue;
        const std::size_t i = static_cast<std::size_t>(slot & 0xFFFFFFFFu) - 1;
        if (members[i].first == key) return {i, false};
    }
    append();
    const std::size_t index = members.size() - 1;
    if (members.size() * 2 > slots_.size()) {
        rebuild(members);
    } else {
        place(h, index);
    }
    return {index, true};
}

template <typename List, typename Repeat>
bool MemberIndex::find_repeats(const List& members, Repeat&& repeat) {
    const std::size_t n = members.size();
    if (n <= kLinearKeys) {
        // A few members: each against those before it, the earliest of its key found first;
        // keys of another size or other leading bytes differ without a look at the rest.
        std::array<std::string_view, kLinearKeys> keys;
        std::array<std::uint64_t, kLinearKeys> heads;
        for (std::size_t i = 0; i < n; ++i) {
            keys[i] = members[i].first;
            heads[i] = keys[i].empty() ? 0
                                       : ordered_bytes(keys[i].data(),
                                                       std::min<std::size_t>(keys[i].size(), 8));
            heads[i] = heads[i] << 8 ^ keys[i].size();
        }
        // The heads seen, as one bit of 256 each: a key whose bit is not yet set has no equal
        // before it and is compared with none.
        std::array<std::uint64_t, 4> seen{};
        for (std::size_t later = 0; later < n; ++later) {
            const auto bit = static_cast<unsigned>(heads[later] * 0x9E3779B97F4A7C15u >> 56);
            std::uint64_t& word = seen[bit >> 6];
            const std::uint64_t mask = std::uint64_t{1} << (bit & 63);
            const bool maybe = (word & mask) != 0;
            word |= mask;
            if (!maybe) continue;
            for (std::size_t first = 0; first < later; ++first) {
                if (heads[first] != heads[later] || keys[first] != keys[later]) continue;
                if (!repeat(first, later)) return false;
                break;
            }
        }
        return true;
    }
    // More: the keys' hashes (the upper half, the member's index the lower) are parted by their
    // top bits into parts of a few hundred, kept in reading order, and each part's members are
    // looked up in a table of its own, small enough to stay in the cache.
    std::vector<std::uint64_t> hashes(n);
    for (std::size_t i = 0; i < n; ++i) {
        hashes[i] = (hash(members[i].first) & 0xFFFFFFFF00000000u) | i;
    }
    const int bits = std::min(11, std::max(0, static_cast<int>(std::bit_width(n / 256)) - 1));
    const auto part_of = [bits](std::uint64_t h) {
        return bits == 0 ? std::size_t{0} : static_cast<std::size_t>(h >> (64 - bits));
    };
    std::vector<std::uint32_t> starts((std::size_t{1} << bits) + 1, 0);
    std::vector<std::uint64_t> parted;
    if (bits > 0) {
        for (const std::uint64_t h : hashes) ++starts[part_of(h) + 1];
        for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
        parted.resize(n);
        std::vector<std::uint32_t> at(starts.begin(), starts.end() - 1);
        for (const std::uint64_t h : hashes) parted[at[part_of(h)]++] = h;
    } else {
        starts[1] = static_cast<std::uint32_t>(n);
        parted.swap(hashes);
    }
    // Each slot: the place in `parted` of the first member of a key + 1; 0 free.
    std::vector<std::uint32_t> table;
    for (std::size_t part = 0; part + 1 < starts.size(); ++part) {
        const std::size_t from = starts[part], to = starts[part + 1];
        std::size_t size = 16;
        while (size < (to - from) * 2) size *= 2;
        table.assign(size, 0);
        const std::size_t mask = size - 1;
        for (std::size_t i = from; i < to; ++i) {
            const std::uint64_t h = parted[i];
            const auto index = static_cast<std::size_t>(h & 0xFFFFFFFFu);
            std::size_t slot = static_cast<std::size_t>(h >> 32) & mask;
            for (; table[slot] != 0; slot = (slot + 1) & mask) {
                const std::uint64_t other = parted[table[slot] - 1];
                if ((other >> 32) != (h >> 32)) continue;
                const auto first = static_cast<std::size_t>(other & 0xFFFFFFFFu);
                if (std::string_view(members[first].first) ==
                    std::string_view(members[index].first)) {
                    break;
                }
            }
            if (table[slot] == 0) {
                table[slot] = static_cast<std::uint32_t>(i + 1);
            } else if (!repeat(static_cast<std::size_t>(parted[table[slot] - 1] & 0xFFFFFFFFu),
                               index)) {
                return false;
            }
        }
    }
    return true;
}

struct Frame {
    Value* container = nullptr;
    std::uint32_t mark = 0;
    Value* target = nullptr;  // objects: where the value of the last key goes
    MemberIndex index;
};

Position position_in(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    Position at;
    at.line = static_cast<std::uint32_t>(1 + std::count(before.begin(), before.end(), '\n'));
    const std::size_t start = before.rfind('\n');
    at.column =
        static_cast<std::uint32_t>(start == std::string_view::npos ? offset : offset - start - 1);
    return at;
}

// The parser's own message without its prefix and its place, which we give in our form.
std::string parser_message(const std::string& what) {
    std::string_view text = what;
    if (text.starts_with("[json.exception.")) {
        const std::size_t close = text.find("] ");
        if (close != std::string_view::npos) text.remove_prefix(close + 2);
    }
    if (text.starts_with("parse error")) {
        const std::size_t column = text.find("column ");
        const std::size_t colon = text.find(": ", column == std::string_view::npos ? 0 : column);
        if (colon != std::string_view::npos) text.remove_prefix(colon + 2);
    }
    if (text.ends_with("expected end of input")) return "trailing characters";
    return std::string(text);
}

class Builder {
public:
    using string_t = Value::string_t;

    Builder(const char* begin, std::size_t size, const Limits& limits, std::vector<Mark>* marks)
        : begin_(begin),
          reach_(begin),
          limits_(limits),
          marks_(marks),
          budget_(size * kCostPerByte + kCostFloor) {}

    const char** reach() { return &reach_; }
    Value& root() { return root_; }
    std::size_t error_offset() const { return error_offset_; }
    const std::string& error() const { return error_; }

    bool null() { return scalar(nullptr); }
    bool boolean(bool v) { return scalar(v); }
    bool number_integer(Value::number_integer_t v) { return number(v); }
    bool number_unsigned(Value::number_unsigned_t v) { return number(v); }
    // Any string type: the binary formats that sax_parse also compiles pass a std::string.
    template <typename Text>
    bool number_float(Value::number_float_t v, const Text&) {
        return number(v);
    }
    bool string(string_t& v) {
        if (passing_ > 0) return true;
        if (!spend(kStringCost + v.size())) return false;
        return scalar(std::move(v));
    }
    bool binary(Value::binary_t&) { return fault("binary values are not JSON"); }

    bool start_object(std::size_t) { return open(Value::object()); }
    bool start_array(std::size_t) { return open(Value::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& k) {
        if (passing_ > 0) return true;
        if (!spend(kMemberCost + k.size())) return false;
        Frame& f = frames_.back();
        Members& members = *f.container->get_ptr<Value::object_t*>();
        // The key is taken only when it is added.
        const auto [index, added] =
            f.index.add(members, k, [&] { members.emplace_back(std::move(k), nullptr); });
        if (!added && limits_.repeats == Repeats::Refuse) {
            return fault("duplicate field `" + std::string(k) + "`");
        }
        f.target = &members[index].second;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) {
        error_ = parser_message(e.what());
        error_offset_ = position;
        return false;
    }

private:
    // Counts what a value costs in memory against the budget the text's size gives, so that a
    // document of many small values cannot cost many times its size.
    [[gnu::always_inline]] bool spend(std::size_t cost) {
        spent_ += cost;
        if (spent_ <= budget_) return true;
        return fault(
            fmt::format("values cost more than {} bytes of memory per byte of text", kCostPerByte));
    }

    // An object member's value lies in its member, which its key paid for.
    std::size_t slot_cost() const {
        return !frames_.empty() && frames_.back().container->is_object() ? 0 : kValueCost;
    }

    Value* slot() {
        if (frames_.empty()) return &root_;
        Frame& f = frames_.back();
        if (f.container->is_array()) {
            auto& items = *f.container->get_ptr<Value::array_t*>();
            items.emplace_back(nullptr);
            return &items.back();
        }
        return f.target;
    }

    std::uint32_t offset() const { return static_cast<std::uint32_t>(reach_ - begin_); }

    void mark() {
        if (marks_ != nullptr) marks_->push_back({offset(), 1});
    }

    template <typename T>
    bool scalar(T&& v) {
        if (passing_ > 0) return true;
        if (!spend(slot_cost())) return false;
        *slot() = Value(std::forward<T>(v));
        mark();
        return true;
    }

    // The lexer has read one byte past a number unless the text ended; the number's place is
    // its last byte, as for the other scalars.
    template <typename T>
    bool number(T v) {
        const char* end = reach_;
        if (reach_ > begin_) {
            const char last = reach_[-1];
            const bool part = (last >= '0' && last <= '9') || last == '.' || last == 'e' ||
                              last == 'E' || last == '+' || last == '-';
            if (!part) --reach_;
        }
        const bool ok = scalar(v);
        reach_ = end;
        return ok;
    }

    bool open(Value kind) {
        if (passing_ > 0) {
            ++passing_;
            return true;
        }
        if (frames_.size() + 1 > limits_.max_depth) {
            if (!limits_.pass_deep_values) return fault("recursion limit exceeded");
            // Only a counter follows the levels inside, so any depth costs nothing.
            if (!spend(slot_cost())) return false;
            *slot() = Value(Value::value_t::discarded);
            mark();
            passing_ = 1;
            return true;
        }
        if (!spend(slot_cost() + kContainerCost)) return false;
        Value* at = slot();
        *at = std::move(kind);
        Frame f;
        f.container = at;
        f.mark = marks_ == nullptr ? 0 : static_cast<std::uint32_t>(marks_->size());
        mark();
        frames_.push_back(std::move(f));
        return true;
    }

    bool close() {
        if (passing_ > 0) {
            --passing_;
            return true;
        }
        const std::uint32_t start = frames_.back().mark;
        frames_.pop_back();
        mark();
        if (marks_ != nullptr) {
            (*marks_)[start].span = static_cast<std::uint32_t>(marks_->size() - start);
        }
        return true;
    }

    bool fault(std::string text) {
        error_ = std::move(text);
        error_offset_ = offset();
        return false;
    }

    const char* begin_;
    const char* reach_;
    const Limits& limits_;
    std::vector<Mark>* marks_;
    Value root_;
    std::vector<Frame> frames_;
    std::string error_;
    std::size_t error_offset_ = 0;
    std::size_t budget_;
    std::size_t spent_ = 0;
    std::size_t passing_ = 0;  // levels open inside a value passed over
};

// The direct reader: one pass over the text into the same value and marks that the parser's
// events give the builder, for texts that are JSON within the limits (nearly all). At anything
// else it gives up without saying why, and the parser reads the text again for the error, so
// that both ways refuse alike and in the same words.
class DirectReader {
public:
    DirectReader(std::string_view text, const Limits& limits, std::vector<Mark>* marks)
        : begin_(text.data()),
          at_(text.data()),
          end_(text.data() + text.size()),
          limits_(limits),
          marks_(marks),
          budget_(text.size() * kCostPerByte + kCostFloor) {
        Stacks& kept = this_threads_stacks();
        pending_.swap(kept.pending);
        held_.swap(kept.held);
        // Room for an item every 8 bytes of text (two bytes of memory per byte of text), which
        // most documents stay within (an object member takes 6 bytes at the least, an array
        // item 2), so the stack seldom grows by copying.
        pending_.reserve(text.size() / 8 + 1);
    }

    // The stacks go back to the thread, empty, unless they grew past kKeptStacks.
    ~DirectReader() {
        pending_.clear();
        held_.clear();
        if (pending_.capacity() * sizeof(Pending) + held_.capacity() * sizeof(Value) <=
            kKeptStacks) {
            Stacks& kept = this_threads_stacks();
            pending_.swap(kept.pending);
            held_.swap(kept.held);
        }
    }
    DirectReader(const DirectReader&) = delete;
    DirectReader& operator=(const DirectReader&) = delete;

    // Bytes of the text read so far.
    std::size_t reached() const { return offset(); }

    bool read(Value& root) {
        skip_space();
        pending_.emplace_back();
        if (!item(0, 0, false)) return false;
        skip_space();
        if (at_ != end_) return false;
        place(pending_[0], [&](auto&& v) { root = Value(std::forward<decltype(v)>(v)); });
        return true;
    }

private:
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // A value into its slot, in place of what the slot held (null, or a repeated key's value).
    template <typename T>
    static void set(Value& slot, T&& v) {
        // A null holds nothing to free.
        if (!slot.is_null()) std::destroy_at(&slot);
        std::construct_at(&slot, std::forward<T>(v));
    }

    // The scanning loops step a local pointer: a byte read through `at_` could alias the
    // reader's own members, so each step would store and reload it.
    // Most separators have no white space around them: that costs one test, inline.
    [[gnu::always_inline]] void skip_space() {
        if (at_ != end_ && static_cast<unsigned char>(*at_) <= ' ') skip_space_run();
    }
    void skip_space_run() {
        const char* p = at_;
        while (p != end_ && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
        at_ = p;
    }

    const char* digits(const char* p) const {
        while (p != end_ && is_digit(*p)) ++p;
        return p;
    }

#if defined(__SSE2__)
    // Which of the 16 bytes at `p` end a plain run, a bit each: a quote, an escape, or a signed
    // byte below 0x20 (a control byte or one past ASCII).
    [[gnu::always_inline]] static unsigned plain_stops(const char* p) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, _mm_set1_epi8('"')),
                                                       _mm_cmpeq_epi8(w, _mm_set1_epi8('\\'))),
                                          _mm_cmplt_epi8(w, _mm_set1_epi8(0x20)));
        return static_cast<unsigned>(_mm_movemask_epi8(stop));
    }
#endif

    // The end of the run of plain ASCII string bytes from `p`: up to a quote, an escape, a
    // control byte, a byte past ASCII, or the end.
    [[gnu::always_inline]] const char* plain(const char* p) const {
#if defined(__SSE2__)
        // Sixteen bytes at a time.
        while (end_ - p >= 16) {
            if (const unsigned mask = plain_stops(p); mask != 0) return p + std::countr_zero(mask);
            p += 16;
        }
#endif
        if constexpr (std::endian::native == std::endian::little) {
            // Eight bytes at a time: the lowest byte flagged in each test below is the first
            // byte that meets it (a borrow runs only upwards from a byte that does).
            constexpr std::uint64_t kOnes = 0x0101010101010101u;
            constexpr std::uint64_t kHighs = kOnes * 0x80;
            const auto zero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
            while (end_ - p >= 8) {
                std::uint64_t w = 0;
                std::memcpy(&w, p, sizeof w);
                // A byte below 0x20 borrows; one past ASCII has its high bit.
                const std::uint64_t stop = zero(w ^ (kOnes * '"')) | zero(w ^ (kOnes * '\\')) |
                                           (((w - kOnes * 0x20) | w) & kHighs);
                if (stop != 0) return p + std::countr_zero(stop) / 8;
                p += 8;
            }
        }
        while (p != end_ && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20 &&
               static_cast<unsigned char>(*p) < 0x80)
            ++p;
        return p;
    }

    [[gnu::always_inline]] bool spend(std::size_t cost) {
        spent_ += cost;
        return spent_ <= budget_;
    }

    std::uint32_t offset() const {
        return offset_of(at_);
    }
    std::uint32_t offset_of(const char* p) const {
        return static_cast<std::uint32_t>(p - begin_);
    }

    void mark() {
        if (marks_ != nullptr) keep_mark();
    }
    [[gnu::noinline]] void keep_mark() {
        marks_->push_back({offset(), 1});
    }

    static constexpr std::uint32_t kLongestKey = (std::uint32_t{1} << 26) - 1;

    // A value read and not yet placed: a scalar as its type and bits, a string or container
    // aside in `held_` (by index); an object member's with its key, a stretch of the text, or
    // of `escaped_` when it had escapes. Being trivially copyable, the stack of them grows by
    // copying bytes, and no value is built twice.
    struct Pending {
        static constexpr std::uint32_t kEscaped = std::uint32_t{1} << 26;
        static constexpr std::uint32_t kHeld = std::uint32_t{1} << 27;
        static constexpr int kTypeShift = 28;

        std::uint32_t key_at = 0;
        // The key's size (a longer key is left to the parser), kEscaped, kHeld, and from
        // kTypeShift on a scalar's Value::value_t: one word, so that the commonest kind of
        // member is known by one comparison.
        std::uint32_t info = 0;
        std::uint64_t bits = 0;

        std::uint32_t key_size() const { return info & kLongestKey; }
        bool escaped() const { return (info & kEscaped) != 0; }
        bool held() const { return (info & kHeld) != 0; }
        Value::value_t type() const { return static_cast<Value::value_t>(info >> kTypeShift); }

        void set_key(std::size_t at, std::size_t size, bool in_escaped) {
            key_at = static_cast<std::uint32_t>(at);
            info = (info & ~(kLongestKey | kEscaped)) |
                   (static_cast<std::uint32_t>(size) & kLongestKey) | (in_escaped ? kEscaped : 0);
        }
        void set_scalar(Value::value_t type, std::uint64_t value) {
            info = (info & (kLongestKey | kEscaped)) | static_cast<std::uint32_t>(type)
                                                           << kTypeShift;
            bits = value;
        }
        void set_held(std::size_t index) {
            info |= kHeld;
            bits = index;
        }
    };
    std::string_view key_of(const Pending& m) const {
        return {(m.escaped() ? escaped_.data() : begin_) + m.key_at, m.key_size()};
    }

    [[gnu::always_inline]] void scalar(std::size_t slot, Value::value_t type, std::uint64_t bits) {
        pending_[slot].set_scalar(type, bits);
        mark();
    }
    template <typename T>
    void hold(std::size_t slot, T&& v) {
        pending_[slot].set_held(held_.size());
        held_.emplace_back(std::forward<T>(v));
    }

    // Builds the value `p` stands for through `emplace`, which constructs it in its place from
    // the argument it is given: a held value moved, a scalar of its type.
    template <typename Emplace>
    void place(Pending& p, Emplace&& emplace) {
        if (p.held()) {
            emplace(std::move(held_[static_cast<std::size_t>(p.bits)]));
            return;
        }
        switch (p.type()) {
            case Value::value_t::boolean:
                emplace(Value::boolean_t{p.bits != 0});
                break;
            case Value::value_t::number_integer:
                emplace(std::bit_cast<Value::number_integer_t>(p.bits));
                break;
            case Value::value_t::number_unsigned:
                emplace(Value::number_unsigned_t{p.bits});
                break;
            case Value::value_t::number_float:
                emplace(std::bit_cast<Value::number_float_t>(p.bits));
                break;
            default:
                emplace(nullptr);
                break;
        }
    }

    // The value at the reader into pending_[slot]. `in_object`: the value's slot is its
    // member, which the key paid for.
    bool item(std::size_t slot, std::size_t depth, bool in_object) {
        if (at_ == end_) return false;
        if (!spend(in_object ? 0 : kValueCost)) return false;
        switch (*at_) {
            case '{':
            case '[': {
                Value v;
                if (!(*at_ == '{' ? object(v, depth + 1) : array(v, depth + 1))) return false;
                hold(slot, std::move(v));
                return true;
            }
            case '"': {
                // A plain string is made where it is held, from its stretch of the text.
                if (const char* p = plain(at_ + 1); p != end_ && *p == '"') {
                    const std::string_view text(at_ + 1, static_cast<std::size_t>(p - at_ - 1));
                    if (!spend(kStringCost + text.size())) return false;
                    at_ = p + 1;
                    hold(slot, text);
                    mark();
                    return true;
                }
                std::string text;
                if (!string(text) || !spend(kStringCost + text.size())) return false;
                hold(slot, std::move(text));
                mark();
                return true;
            }
            case 't':
                return literal("true", slot, Value::value_t::boolean, 1);
            case 'f':
                return literal("false", slot, Value::value_t::boolean, 0);
            case 'n':
                return literal("null", slot, Value::value_t::null, 0);
            default:
                return number(slot);
        }
    }

    // item() for a container's element, a number (the commonest) read without the call.
    [[gnu::always_inline]] bool element(std::size_t slot, std::size_t depth, bool in_object) {
        if (at_ != end_ && (is_digit(*at_) || *at_ == '-')) {
            // An object member's value lies in its member, which its key paid for.
            return (in_object || spend(kValueCost)) && number(slot);
        }
        return item(slot, depth, in_object);
    }

    bool literal(std::string_view word, std::size_t slot, Value::value_t type, std::uint64_t bits) {
        if (static_cast<std::size_t>(end_ - at_) < word.size() ||
            std::string_view(at_, word.size()) != word)
            return false;
        at_ += word.size();
        scalar(slot, type, bits);
        return true;
    }

    // A container's marks: one where it opens, one where it closes, the first spanning both.
    std::uint32_t open_mark() {
        const auto index = marks_ == nullptr ? 0 : static_cast<std::uint32_t>(marks_->size());
        mark();
        return index;
    }
    void close_mark(std::uint32_t start) {
        mark();
        if (marks_ != nullptr) {
            (*marks_)[start].span = static_cast<std::uint32_t>(marks_->size() - start);
        }
    }

    // A container from its opening bracket to `close`, `item` reading each element between
    // the separators.
    template <typename Item>
    bool container(std::size_t depth, char close, Item&& item) {
        if (depth > limits_.max_depth || !spend(kContainerCost)) return false;
        ++at_;
        const std::uint32_t start = open_mark();
        skip_space();
        if (at_ != end_ && *at_ == close) {
            ++at_;
            close_mark(start);
            return true;
        }
        for (;;) {
            if (!item()) return false;
            skip_space();
            if (at_ == end_) return false;
            if (*at_ == close) break;
            if (*at_ != ',') return false;
            ++at_;
            skip_space();
        }
        ++at_;
        close_mark(start);
        return true;
    }

    // The items of the containers open are read onto one stack, each container's from where it
    // opened, and placed at its close in a vector of their number.
    bool array(Value& out, std::size_t depth) {
        const std::size_t first = pending_.size(), first_held = held_.size();
        const bool ok = container(depth, ']', [&] {
            pending_.emplace_back();
            return element(pending_.size() - 1, depth, false);
        });
        if (ok) {
            Value::array_t items;
            const std::span<Pending> read(pending_.data() + first, pending_.size() - first);
            items.reserve(read.size());
            for (Pending& p : read) {
                place(p, [&](auto&& v) { items.emplace_back(std::forward<decltype(v)>(v)); });
            }
            set(out, Value::value_t::array);
            out.get_ptr<Value::array_t*>()->swap(items);
        }
        release(first, first_held);
        return ok;
    }

    // Drops a closed container's pending items and held values (those placed were moved out).
    void release(std::size_t first, std::size_t first_held) {
        pending_.resize(first);
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(first_held), held_.end());
    }

    // The members read so far of the innermost open object, from `first` on, for the index.
    struct OpenMembers {
        DirectReader& reader;
        std::size_t first;
        struct Member {
            std::string_view first;
        };
        // The last key added, when it is a stretch of the text (one in `escaped_` could move).
        std::string_view last{};
        bool last_in_text = false;

        std::size_t count = 0;

        std::size_t size() const { return count; }
        bool empty() const { return size() == 0; }
        Member operator[](std::size_t i) const {
            return {reader.key_of(reader.pending_[first + i])};
        }
        Member back() const { return last_in_text ? Member{last} : (*this)[size() - 1]; }
        [[gnu::always_inline]] void add(const Pending& p, std::string_view key) {
            reader.pending_.push_back(p);
            ++count;
            last = key;
            last_in_text = !p.escaped();
        }
    };

    // A key from its opening quote: a stretch of the text when it is plain ASCII without
    // escapes, else read as any string into `escaped_`.
    [[gnu::always_inline]] bool key(Pending& out, std::string_view& name) {
        const char* p = plain(at_ + 1);
        if (p != end_ && *p == '"') {
            const auto size = static_cast<std::size_t>(p - at_ - 1);
            if (size > kLongestKey) return false;
            out.set_key(static_cast<std::size_t>(at_ + 1 - begin_), size, false);
            name = {at_ + 1, size};
            at_ = p + 1;
            return true;
        }
        return escaped_key(out, name);
    }
    bool escaped_key(Pending& out, std::string_view& name) {
        std::string text;
        if (!string(text) || text.size() > kLongestKey) return false;
        out.set_key(escaped_.size(), text.size(), true);
        escaped_ += text;
        name = key_of(out);
        return true;
    }

    // A key of up to 15 bytes (what a string holds without the heap) with 15 bytes readable
    // from its start is made by a copy of those 15, a fixed size, into the string's own buffer,
    // then cut to its size: the library's construction from a size known only at run time
    // costs a call and more than the copy. Its bytes are loaded before the member is made, as
    // a store into the member could stand for any of the reader's fields and each would be
    // loaded again.
    static constexpr std::size_t kShortKey = 15;
    struct ShortKey {
        std::uint64_t head = 0, tail = 0;  // bytes 0-7 and 7-14
        std::size_t size = 0;
    };
    [[gnu::always_inline]] static ShortKey load_short_key(const char* from, std::size_t size) {
        ShortKey k;
        std::memcpy(&k.head, from, 8);
        std::memcpy(&k.tail, from + kShortKey - 8, 8);
        k.size = size;
        return k;
    }
    // A member made at the end of `placed`, which has room for it, from a short key and the
    // value `v`. `Site` gives each caller a copy of the library's code of its own, which is then
    // inlined as called once.
    template <int Site, typename V>
    [[gnu::always_inline]] static void emplace_short(Members& placed, ShortKey key, V&& v) {
        if (placed.size() == placed.capacity()) __builtin_unreachable();
        // The new member's place, known before it is made, is not loaded again.
        auto* const member = placed.data() + placed.size();
        placed.emplace_back(std::piecewise_construct, std::tuple<>{},
                            std::forward_as_tuple(std::forward<V>(v)));
        member->first.resize_and_overwrite(kShortKey, [key](char* d, std::size_t) {
            std::memcpy(d, &key.head, 8);
            std::memcpy(d + kShortKey - 8, &key.tail, 8);
            return key.size;
        });
    }

    // A member at the end of `placed`, which has room for it, from its key and the value `v`;
    // `readable_end` ends the buffer that holds the key.
    template <typename V>
    [[gnu::always_inline]] static void add_member(Members& placed, std::string_view k,
                                                  const char* readable_end, V&& v) {
        if (k.size() <= kShortKey &&
            readable_end - k.data() >= static_cast<std::ptrdiff_t>(kShortKey)) {
            emplace_short<1>(placed, load_short_key(k.data(), k.size()), std::forward<V>(v));
        } else {
            add_long_key(placed, k, std::forward<V>(v));
        }
    }
    template <typename V>
    [[gnu::noinline]] static void add_long_key(Members& placed, std::string_view k, V&& v) {
        placed.emplace_back(std::piecewise_construct, std::forward_as_tuple(k),
                            std::forward_as_tuple(std::forward<V>(v)));
    }

    // An object's members from their records, in a vector of their number.
    [[gnu::noinline]] void build_members(std::span<Pending> read, Members& placed) {
        placed.reserve(read.size());
        const char* const text = begin_;
        const std::size_t text_size = static_cast<std::size_t>(end_ - begin_);
        const char* const escaped_end = escaped_.data() + escaped_.size();
        // The commonest member on one test of its record: a key of no more than kShortKey
        // bytes (the lowest bits), in the text, with a whole number.
        static_assert((kShortKey & (kShortKey + 1)) == 0);
        constexpr std::uint32_t kShortWhole =
            static_cast<std::uint32_t>(Value::value_t::number_unsigned) << Pending::kTypeShift;
        for (Pending& p : read) {
            const std::uint32_t info = p.info;
            const std::size_t key_at = p.key_at;
            if ((info & ~std::uint32_t{kShortKey}) == kShortWhole &&
                key_at + kShortKey <= text_size) {
                const ShortKey key = load_short_key(text + key_at, info & kShortKey);
                // Reserved for every record: the vector never grows here.
                emplace_short<0>(placed, key, Value::number_unsigned_t{p.bits});
                continue;
            }
            const std::string_view k = key_of(p);
            const char* const readable_end = p.escaped() ? escaped_end : end_;
            place(p, [&](auto&& v) {
                add_member(placed, k, readable_end, std::forward<decltype(v)>(v));
            });
        }
    }

    // The members of the objects open are read onto the same stack, each key made once at the
    // close, in a vector of their number.
    bool object(Value& out, std::size_t depth) {
        if (depth > limits_.max_depth || !spend(kContainerCost)) return false;
        ++at_;
        const std::uint32_t start = open_mark();
        const std::size_t first = pending_.size(), first_held = held_.size();
        MemberIndex index(true);
        const bool ok =
            members(first, depth, index) && (!index.deferred() || repeats(index, first));
        if (ok) {
            ++at_;
            close_mark(start);
            Members placed;
            build_members({pending_.data() + first, pending_.size() - first}, placed);
            set(out, Value::value_t::object);
            out.get_ptr<Value::object_t*>()->swap(placed);
        }
        release(first, first_held);
        return ok;
    }

    // The repeated keys of an object whose index deferred them, its members the records from
    // `first` on: refused, or each key's first member given the value of its last and the
    // others dropped.
    bool repeats(MemberIndex& index, std::size_t first) {
        const bool refuse = limits_.repeats == Repeats::Refuse;
        std::vector<bool> dropped;
        const bool none =
            index.find_repeats(OpenMembers{*this, first, {}, false, pending_.size() - first},
                               [&](std::size_t kept, std::size_t later) {
                                   if (refuse) return false;
                                   if (dropped.empty())
                                       dropped.assign(pending_.size() - first, false);
                                   Pending& to = pending_[first + kept];
                                   const Pending& from = pending_[first + later];
                                   constexpr std::uint32_t kKey = kLongestKey | Pending::kEscaped;
                                   to.info = (to.info & kKey) | (from.info & ~kKey);
                                   to.bits = from.bits;
                                   dropped[later] = true;
                                   return true;
                               });
        if (refuse || dropped.empty()) return none;
        std::size_t kept = first;
        for (std::size_t i = 0; i < dropped.size(); ++i) {
            if (!dropped[i]) pending_[kept++] = pending_[first + i];
        }
        pending_.resize(kept);
        return true;
    }

    // The first eight bytes of a key as a number that orders as they do, the bytes past a
    // shorter key zero. Key bytes are never zero (a control byte ends a plain run), so of two
    // keys that differ here the smaller number is the key that sorts first, and two keys of at
    // most eight bytes are equal exactly when their numbers are.
    [[gnu::always_inline]] std::uint64_t leading_word(std::string_view k) const {
        if (k.empty()) return 0;
        const std::size_t n = std::min<std::size_t>(k.size(), 8);
        std::uint64_t w = 0;
        if (end_ - k.data() >= 8) {
            w = ordered_bytes(k.data(), 8);
        } else {
            for (std::size_t i = 0; i < 8; ++i) {
                const auto b = i < n ? static_cast<unsigned char>(k[i]) : 0u;
                w = w << 8 | b;
            }
        }
        return n == 8 ? w : w & ~(~std::uint64_t{0} >> (8 * n));
    }

    // leading_word() of a key of under 16 bytes with at least eight bytes of text from its
    // start: the word masked by a table of the bytes each size keeps.
    static constexpr auto kLeadingMasks = [] {
        std::array<std::uint64_t, 16> masks{};
        for (std::size_t n = 0; n < masks.size(); ++n) {
            masks[n] = n >= 8 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} >> (8 * n));
        }
        return masks;
    }();
    [[gnu::always_inline]] static std::uint64_t leading_word_in_room(std::string_view k) {
        return ordered_bytes(k.data(), 8) & kLeadingMasks[k.size() & 15];
    }

    // The end of a plain run of under 16 bytes from `p`, which has 16 bytes of text from it
    // (the run's last byte and the one that stops it); null for a longer run.
    [[gnu::always_inline]] const char* short_plain(const char* p) const {
#if defined(__SSE2__)
        const unsigned mask = plain_stops(p);
        return mask != 0 ? p + std::countr_zero(mask) : nullptr;
#else
        const char* q = plain(p);
        return q - p < 16 ? q : nullptr;
#endif
    }

    // The bytes of text the unchecked form of an ordered member reads from its opening quote:
    // a key of up to 15 bytes and its closing quote, a colon, 20 bytes of digits or the
    // separator after them, and the byte after a separator.
    static constexpr std::ptrdiff_t kRoom = 1 + 15 + 1 + 1 + 20 + 1;

    enum class Run { Closed, Stopped, Failed };

    // Members whose keys are plain ASCII and follow the key before in ascending order (the
    // commonest kind), read on local cursors, a whole number of up to 19 digits summed in
    // place and any other value read by element(); `unsorted` (the index defers), members with
    // plain keys in any order. Closed: the object's closing brace is at the reader; Stopped: a
    // member that needs the search, at its opening quote (with any white space before it
    // passed); Failed: the text is not one the direct reader takes.
    [[gnu::noinline]] Run ordered_members(OpenMembers& open, std::size_t depth, bool unsorted) {
        if (!unsorted && open.count > 0 && !open.last_in_text) return Run::Stopped;
        const char* const end = end_;
        const char* p = at_;
        // The open object's state on locals, given back at every way out: a store through a
        // pending record could otherwise stand for any of them, so each would be reloaded.
        // The object's members are the records from `open.first` on.
        const std::size_t first = open.first;
        std::uint64_t last_word = open.count > 0 ? leading_word(open.last) : 0;
        std::size_t spent = spent_;
        const bool marking = marks_ != nullptr;
        const auto sync = [&] {
            open.count = pending_.size() - first;
            if (open.count > 0) {
                open.last = key_of(pending_.back());
                open.last_in_text = true;
            }
            spent_ = spent;
        };
        const auto space = [&](const char* at) {
            if (at != end && static_cast<unsigned char>(*at) <= ' ') {
                while (at != end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t')) ++at;
            }
            return at;
        };
        Run run = Run::Stopped;
        for (;;) {
            // With kRoom bytes left, a member of the commonest form (a key of under 16 bytes,
            // the colon and the value's first byte straight after it) is read without looking
            // for the end: the key is in one 16-byte load and its number within 20 digits.
            const bool room = end - p >= kRoom;
            if ((!room && p == end) || *p != '"') break;
            const char* const name_at = p + 1;
            const char* quote = room ? short_plain(name_at) : nullptr;
            const bool short_key = quote != nullptr;
            if (!short_key) {
                quote = plain(name_at);
                if (quote == end) break;
            }
            if (*quote != '"') break;
            const std::string_view name(name_at, static_cast<std::size_t>(quote - name_at));
            if (!short_key && name.size() > kLongestKey) break;
            const std::uint64_t word = short_key ? leading_word_in_room(name) : leading_word(name);
            // The first key has a last_word of 0, which only an empty key meets.
            if (word <= last_word && pending_.size() > first && !unsorted) {
                // Equal leading words: equal keys unless one is longer than eight bytes.
                if (word < last_word) break;
                const std::string_view last = key_of(pending_.back());
                if ((last.size() <= 8 && name.size() <= 8) || !before(last, name)) break;
            }
            const char* v = quote + 1;
            // The end of the digits the number may take: 20, one too many, or the text's end.
            const char* limit = nullptr;
            // Whether the member, up to the byte after its number's 20 digits, is within room.
            const bool unchecked =
                short_key && v[0] == ':' && static_cast<unsigned char>(v[1]) > ' ';
            if (unchecked) {
                ++v;
                limit = v + 20;
            } else {
                if (v == end || *v != ':') {
                    v = space(v);
                    if (v == end || *v != ':') {
                        run = Run::Failed;
                        break;
                    }
                }
                v = space(v + 1);
                limit = end - v > 20 ? v + 20 : end;
            }
            // The cost is checked where the run ends or calls out: until then it adds only
            // records, far smaller than what it counts.
            spent += kMemberCost + name.size();
            // A whole number that needs no more than its digits: up to 19, not followed by a
            // fraction or an exponent; `after` is the byte that ends it (0 for none).
            const char* digit = v;
            std::uint64_t n = 0;
            char after = 0;
            if (unchecked) {
                // The byte at `limit` is within room: each byte is read once, before the test
                // of where it stands, and the last one read is `after`.
                if (unsigned d = static_cast<unsigned char>(*digit) - '0'; d <= 9) {
                    n = d;
                    char c = *++digit;
                    if (d != 0) {
                        for (; (d = static_cast<unsigned char>(c) - '0', d <= 9) && digit != limit;
                             c = *++digit) {
                            n = n * 10 + d;
                        }
                    }
                    if (digit != limit) after = c;
                }
            } else if (digit != limit) {
                if (unsigned d = static_cast<unsigned char>(*digit) - '0'; d <= 9) {
                    n = d;
                    ++digit;
                    if (d != 0) {
                        while (digit != limit &&
                               (d = static_cast<unsigned char>(*digit) - '0', d <= 9)) {
                            n = n * 10 + d;
                            ++digit;
                        }
                    }
                    if (digit != limit) after = *digit;
                }
            }
            const bool whole =
                after == ',' || after == '}' ||
                (after != 0 && !is_digit(after) && after != '.' && (after | 0x20) != 'e');
            Pending member;
            member.set_key(static_cast<std::size_t>(name_at - begin_), name.size(), false);
            last_word = word;
            if (whole) {
                member.set_scalar(Value::value_t::number_unsigned, n);
                pending_.push_back(member);
                p = digit;
                if (marking) marks_->push_back({offset_of(p), 1});
                if (after == ',') {
                    // Unchecked, the byte after the separator is within the text.
                    if (!unchecked || static_cast<unsigned char>(p[1]) <= ' ') {
                        p = space(p + 1);
                    } else {
                        ++p;
                    }
                    continue;
                }
            } else {
                pending_.push_back(member);
                sync();
                if (spent_ > budget_) return Run::Failed;
                at_ = v;
                if (!element(pending_.size() - 1, depth, true)) return Run::Failed;
                p = at_;
                spent = spent_;
                if (p != end && *p == ',') {
                    p = space(p + 1);
                    continue;
                }
            }
            p = space(p);
            if (p != end && *p == '}') {
                run = Run::Closed;
                break;
            }
            if (p == end || *p != ',') {
                run = Run::Failed;
                break;
            }
            p = space(p + 1);
        }
        sync();
        at_ = p;
        return spent_ > budget_ ? Run::Failed : run;
    }

    // The members of an object from its opening brace on; the reader stops on its closing
    // one. Runs of members in ascending order, and once the index defers any plain ones, go
    // through ordered_members(); any other member goes through key() and the index.
    bool members(std::size_t first, std::size_t depth, MemberIndex& index) {
        OpenMembers open{*this, first};
        skip_space();
        if (at_ != end_ && *at_ == '}') return true;
        for (;;) {
            if (index.in_order() || index.deferred()) {
                const Run run = ordered_members(open, depth, index.deferred());
                if (run == Run::Closed) return true;
                if (run == Run::Failed) return false;
            }
            if (at_ == end_ || *at_ != '"') return false;
            Pending read;
            std::string_view key_read;
            if (!key(read, key_read) || !spend(kMemberCost + key_read.size())) return false;
            const auto [member, added] =
                index.add(open, key_read, [&] { open.add(read, key_read); });
            if (!added && limits_.repeats == Repeats::Refuse) return false;
            const std::size_t slot = first + member;
            if (at_ != end_ && *at_ == ':') {
                ++at_;
            } else {
                skip_space();
                if (at_ == end_ || *at_ != ':') return false;
                ++at_;
            }
            skip_space();
            if (!element(slot, depth, true)) return false;
            if (at_ != end_ && *at_ == ',') {
                ++at_;
                skip_space();
                continue;
            }
            skip_space();
            if (at_ == end_) return false;
            if (*at_ == '}') return true;
            if (*at_ != ',') return false;
            ++at_;
            skip_space();
        }
    }

    // Four hexadecimal digits after "\u".
    bool hex4(std::uint32_t& out) {
        if (end_ - at_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *at_++;
            std::uint32_t digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
            out = out << 4 | digit;
        }
        return true;
    }

    static void append_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | cp >> 6));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | cp >> 12));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | cp >> 18));
            out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    bool escape(std::string& out) {
        if (at_ == end_) return false;
        const char c = *at_++;
        // The one-character escapes and what they stand for.
        constexpr std::string_view kNamed = "\"\\/bfnrt";
        constexpr std::string_view kMeant = "\"\\/\b\f\n\r\t";
        if (const std::size_t i = kNamed.find(c); i != std::string_view::npos) {
            out.push_back(kMeant[i]);
            return true;
        }
        if (c != 'u') return false;
        std::uint32_t cp = 0;
        if (!hex4(cp) || (cp >= 0xDC00 && cp <= 0xDFFF)) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low = 0;
            if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
            at_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, cp);
        return true;
    }

    // The length of the well-formed UTF-8 sequence at `at_` (RFC 3629), or 0.
    std::size_t utf8_length() const {
        const auto byte = [&](std::ptrdiff_t i) {
            return i < end_ - at_ ? static_cast<unsigned char>(at_[i]) : 0u;
        };
        const unsigned b0 = byte(0);
        const auto tail = [&](std::ptrdiff_t i) { return (byte(i) & 0xC0u) == 0x80u; };
        if (b0 >= 0xC2 && b0 <= 0xDF) return tail(1) ? 2 : 0;
        if (b0 >= 0xE0 && b0 <= 0xEF) {
            const unsigned b1 = byte(1);
            const bool first = b0 == 0xE0   ? (b1 >= 0xA0 && b1 <= 0xBF)
                               : b0 == 0xED ? (b1 >= 0x80 && b1 <= 0x9F)
                                            : tail(1);
            return first && tail(2) ? 3 : 0;
        }
        if (b0 >= 0xF0 && b0 <= 0xF4) {
            const unsigned b1 = byte(1);
            const bool first = b0 == 0xF0   ? (b1 >= 0x90 && b1 <= 0xBF)
                               : b0 == 0xF4 ? (b1 >= 0x80 && b1 <= 0x8F)
                                            : tail(1);
            return first && tail(2) && tail(3) ? 4 : 0;
        }
        return 0;
    }

    // A string from its opening quote; the reader stands after its closing quote.
    bool string(std::string& out) {
        const char* p = at_ + 1;
        const char* run = p;
        for (;;) {
            p = plain(p);
            if (p == end_) return false;
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"') {
                if (out.empty()) {
                    out.assign(run, static_cast<std::size_t>(p - run));
                } else {
                    out.append(run, p);
                }
                at_ = p + 1;
                return true;
            }
            if (c == '\\') {
                out.append(run, p);
                at_ = p + 1;
                if (!escape(out)) return false;
                p = run = at_;
            } else if (c < 0x20) {
                return false;
            } else {
                at_ = p;
                const std::size_t length = utf8_length();
                if (length == 0) return false;
                p += length;
            }
        }
    }

    // A number as the parser takes it: a whole number that fits stays an integer (unsigned
    // unless negative), every other number is the nearest double. Whole numbers of up to 19
    // digits, which cannot overflow 64 bits, are summed as they are scanned.
    [[gnu::always_inline]] bool number(std::size_t slot) {
        const char* first = at_;
        const char* p = at_;
        const bool negative = *p == '-';
        if (negative) ++p;
        if (p == end_) return false;
        std::uint64_t n = 0;
        const char* lead = p;
        if (*p == '0') {
            ++p;
        } else if (*p >= '1' && *p <= '9') {
            for (unsigned digit = static_cast<unsigned char>(*p) - '0'; digit < 10;
                 digit = static_cast<unsigned char>(*p) - '0') {
                n = n * 10 + digit;
                if (++p == end_) break;
            }
        } else {
            return false;
        }
        if (p == end_ || (*p != '.' && (*p | 0x20) != 'e')) {
            at_ = p;
            constexpr std::uint64_t kMostNegative = std::uint64_t{1} << 63;
            if (p - lead <= 19) {
                if (!negative) {
                    scalar(slot, Value::value_t::number_unsigned, n);
                    return true;
                }
                if (n <= kMostNegative) {
                    scalar(slot, Value::value_t::number_integer, ~n + 1);
                    return true;
                }
            } else if (!negative) {
                if (std::from_chars(first, at_, n).ec == std::errc{}) {
                    scalar(slot, Value::value_t::number_unsigned, n);
                    return true;
                }
            }
            return nearest_double(slot, first);
        }
        if (*p == '.') {
            ++p;
            if (p == end_ || !is_digit(*p)) return false;
            p = digits(p);
        }
        if (p != end_ && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p != end_ && (*p == '+' || *p == '-')) ++p;
            if (p == end_ || !is_digit(*p)) return false;
            p = digits(p);
        }
        at_ = p;
        return nearest_double(slot, first);
    }

    // The number from `first` to the reader as the nearest double: one with a fraction or an
    // exponent, or a whole number past 64 bits.
    bool nearest_double(std::size_t slot, const char* first) {
        double d = 0;
        const auto [end, ec] = std::from_chars(first, at_, d);
        if (ec != std::errc{} || end != at_ || !std::isfinite(d)) return false;
        scalar(slot, Value::value_t::number_float, std::bit_cast<std::uint64_t>(d));
        return true;
    }

    const char* begin_;
    const char* at_;
    const char* end_;
    const Limits& limits_;
    std::vector<Mark>* marks_;
    std::size_t budget_;
    std::size_t spent_ = 0;
    std::vector<Pending> pending_;
    std::vector<Value> held_;  // the strings and containers pending
    std::string escaped_;      // the keys with escapes read, no longer than the text

    // The stacks' memory, kept on each thread from one read to the next, so that a short text
    // (an MCP line) costs no allocation but its values'; a read whose stacks grew past this
    // gives their memory back.
    static constexpr std::size_t kKeptStacks = std::size_t{64} << 10;
    struct Stacks {
        std::vector<Pending> pending;
        std::vector<Value> held;
    };
    static Stacks& this_threads_stacks() {
        thread_local Stacks stacks;
        return stacks;
    }
};

Result<Value> parse(std::string_view text, const Limits& limits, std::vector<Mark>* marks) {
    // The parser would skip a byte-order mark without a word.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return fail("byte-order mark is not JSON" + at_text({1, 1}));
    }
    Builder builder(text.data(), text.size(), limits, marks);
    std::optional<DirectReader> direct;
    try {
        {
            Value root;
            direct.emplace(text, limits, marks);
            if (direct->read(root)) return root;
            direct.reset();
            if (marks != nullptr) marks->clear();
        }
        const CountingIterator first(text.data(), builder.reach());
        const CountingIterator last(text.data() + text.size(), builder.reach());
        if (!Value::sax_parse(first, last, &builder, Value::input_format_t::json, true, false)) {
            // The lexer takes a NUL byte outside strings for the end of the text; where the text
            // "ended" there, it holds a NUL, which is never JSON.
            const std::size_t nul = text.find('\0');
            if (nul != std::string_view::npos && nul <= builder.error_offset() &&
                builder.error().find("end of input") != std::string::npos) {
                return fail("NUL byte is not JSON" + at_text(position_in(text, nul + 1)));
            }
            return fail(builder.error() + at_text(position_in(text, builder.error_offset())));
        }
    } catch (const std::bad_alloc&) {
        // Within the cost bound this needs a machine short of memory; it stays the reader's
        // error all the same, placed where the reading stopped.
        const std::size_t reached =
            direct ? direct->reached() : static_cast<std::size_t>(*builder.reach() - text.data());
        direct.reset();
        return fail("out of memory" + at_text(position_in(text, reached)));
    }
    // The lexer takes a NUL byte outside strings for the end of the text; a NUL is never JSON,
    // so a value read up to one has bytes after it.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        return fail("trailing characters" + at_text(position_in(text, nul + 1)));
    }
    return std::move(builder.root());
}

}  // namespace

std::string at_text(Position at) {
    return fmt::format(" at line {} column {}", at.line, at.column);
}

Result<Value> read(std::string_view text, const Limits& limits) {
    return parse(text, limits, nullptr);
}

Position Document::position(std::uint32_t offset) const {
    const auto after = std::upper_bound(line_starts.begin(), line_starts.end(), offset);
    const std::size_t line = static_cast<std::size_t>(after - line_starts.begin());
    const std::uint32_t start = line == 0 ? 0 : line_starts[line - 1];
    return {static_cast<std::uint32_t>(line == 0 ? 1 : line), offset - start};
}

Result<Document> read_document(std::string_view text, const Limits& limits) {
    Document doc;
    auto value = parse(text, limits, &doc.marks);
    if (!value) return fail(std::move(value.error()));
    doc.value = std::move(*value);
    doc.line_starts.push_back(0);
    for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
        doc.line_starts.push_back(static_cast<std::uint32_t>(i + 1));
    }
    return doc;
}

}  // namespace engine::json
