#include "engine/core/json/read.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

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

// Member indices of one object, hashed by their keys; used once an object grows past a few
// members, where a linear search would make reading quadratic.
struct KeyHash {
    const Members* members;
    std::size_t operator()(std::uint32_t i) const {
        return std::hash<std::string_view>{}((*members)[i].first);
    }
};
struct KeyEqual {
    const Members* members;
    bool operator()(std::uint32_t a, std::uint32_t b) const {
        return (*members)[a].first == (*members)[b].first;
    }
};
using KeyIndex = std::unordered_set<std::uint32_t, KeyHash, KeyEqual>;
constexpr std::size_t kLinearKeys = 16;

struct Frame {
    Value* container = nullptr;
    std::uint32_t mark = 0;
    Value* target = nullptr;  // objects: where the value of the last key goes
    std::unique_ptr<KeyIndex> index;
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

    Builder(const char* begin, const Limits& limits, std::vector<Mark>* marks)
        : begin_(begin), reach_(begin), limits_(limits), marks_(marks) {}

    const char** reach() { return &reach_; }
    Value& root() { return root_; }
    std::size_t error_offset() const { return error_offset_; }
    const std::string& error() const { return error_; }

    bool null() { return scalar(nullptr); }
    bool boolean(bool v) { return scalar(v); }
    bool number_integer(Value::number_integer_t v) { return number(v); }
    bool number_unsigned(Value::number_unsigned_t v) { return number(v); }
    bool number_float(Value::number_float_t v, const string_t&) { return number(v); }
    bool string(string_t& v) { return scalar(std::move(v)); }
    bool binary(Value::binary_t&) { return fault("binary values are not JSON"); }

    bool start_object(std::size_t) { return open(Value::object()); }
    bool start_array(std::size_t) { return open(Value::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& k) {
        Frame& f = frames_.back();
        Members& members = *f.container->get_ptr<Value::object_t*>();
        std::optional<std::size_t> repeat;
        if (f.index == nullptr && members.size() < kLinearKeys) {
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (members[i].first == k) {
                    repeat = i;
                    break;
                }
            }
            if (!repeat) members.emplace_back(std::move(k), nullptr);
        } else {
            if (f.index == nullptr) {
                f.index = std::make_unique<KeyIndex>(members.size() * 2, KeyHash{&members},
                                                     KeyEqual{&members});
                for (std::uint32_t i = 0; i < members.size(); ++i) f.index->insert(i);
            }
            members.emplace_back(std::move(k), nullptr);
            const auto [it, inserted] =
                f.index->insert(static_cast<std::uint32_t>(members.size() - 1));
            if (!inserted) {
                repeat = *it;
                k = members.back().first;
                members.pop_back();
            }
        }
        if (repeat) {
            if (limits_.repeats == Repeats::Refuse) return fault("duplicate field `" + k + "`");
            f.target = &members[*repeat].second;
        } else {
            f.target = &members.back().second;
        }
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) {
        error_ = parser_message(e.what());
        error_offset_ = position;
        return false;
    }

private:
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
        if (frames_.size() + 1 > limits_.max_depth) return fault("recursion limit exceeded");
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
};

Result<Value> parse(std::string_view text, const Limits& limits, std::vector<Mark>* marks) {
    // The parser would skip a byte-order mark without a word.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return fail("byte-order mark is not JSON" + at_text({1, 1}));
    }
    Builder builder(text.data(), limits, marks);
    const CountingIterator first(text.data(), builder.reach());
    const CountingIterator last(text.data() + text.size(), builder.reach());
    if (!Value::sax_parse(first, last, &builder, Value::input_format_t::json, true, false)) {
        return fail(builder.error() + at_text(position_in(text, builder.error_offset())));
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
