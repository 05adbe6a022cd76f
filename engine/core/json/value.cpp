#include "engine/core/json/value.h"

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine::json::release {

namespace {

// Whether freeing `v` in place could recurse more than one level.
[[gnu::always_inline]] inline bool holds_items(const Value& v) {
    return (v.is_array() || v.is_object()) && !v.empty();
}

// Frees the children of a container from the last on, in one pass: a child that holds items
// is moved onto `staged` (its place left null), every other one is freed where it stands.
// The heap object a value holds, if any.
const void* held_object(const Value& v) {
    switch (v.type()) {
        case Value::value_t::string:
            return v.get_ptr<const Value::string_t*>();
        case Value::value_t::array:
            return v.get_ptr<const Value::array_t*>();
        case Value::value_t::object:
            return v.get_ptr<const Value::object_t*>();
        default:
            return nullptr;
    }
}

template <typename Container>
Value& child_at(Container& children, std::size_t i) {
    if constexpr (std::is_same_v<Container, Value::object_t>) {
        return children.data()[i].second;
    } else {
        return children.data()[i];
    }
}

// Frees the children of a container from the last on, in one pass: a child that holds items
// is moved onto `staged` (its place left null), every other one is freed where it stands. The
// children a few places on, and the heap objects of those nearer, are fetched ahead: a large
// value is mostly out of the cache by the time it is freed.
template <typename Container>
void free_children(Container& children, std::vector<Value>& staged) {
    constexpr std::size_t kAhead = 4;
    while (!children.empty()) {
        const std::size_t last = children.size() - 1;
        if (last >= 2 * kAhead) __builtin_prefetch(children.data() + (last - 2 * kAhead));
        if (last >= kAhead) {
            if (const void* held = held_object(child_at(children, last - kAhead)))
                __builtin_prefetch(held);
        }
        Value& child = child_at(children, last);
        if (holds_items(child)) staged.push_back(std::move(child));
        children.pop_back();
    }
}

template <typename T>
void free_one(T* held) {
    blocks::Allocator<T> allocator;
    std::destroy_at(held);
    allocator.deallocate(held, 1);
}

// Frees a container, and what it stages one container at a time, their children that hold
// items staged in turn, so that the depth of a value never becomes the depth of the calls.
template <typename Container>
void free_container(Container* children) {
    std::vector<Value> staged;
    free_children(*children, staged);
    while (!staged.empty()) {
        Value current(std::move(staged.back()));
        staged.pop_back();
        if (auto* items = current.get_ptr<Value::array_t*>()) {
            free_children(*items, staged);
        } else if (auto* members = current.get_ptr<Value::object_t*>()) {
            free_children(*members, staged);
        }
    }
    free_one(children);
}

}  // namespace

void free_array(Value::array_t* items) noexcept {
    free_container(items);
}

void free_object(Value::object_t* members) noexcept {
    free_container(members);
}

void free_string(Value::string_t* text) noexcept {
    free_one(text);
}

void free_binary(Value::binary_t* bytes) noexcept {
    free_one(bytes);
}

}  // namespace engine::json::release
