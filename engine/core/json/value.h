#pragma once

// The JSON value: nlohmann's basic_json over an object map of our own, which keeps members in
// insertion order as nlohmann's ordered_map does (its dump, comparisons and iteration are the
// same), but holds keys that are not const, so that an object grows by moving its members and
// a large one is freed without staging every member.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/json/blocks.h"

namespace engine::json {

// An object's members in the order they were added, found by a linear search. The comparator
// that basic_json passes is not used: keys compare with `==` (as ordered_map's do), and the
// members live in a plain vector of (key, value) pairs, from the allocator basic_json passes.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
struct ObjectMap
    : std::vector<std::pair<Key, T>, typename std::allocator_traits<
                                         Allocator>::template rebind_alloc<std::pair<Key, T>>> {
    using Container = std::vector<
        std::pair<Key, T>,
        typename std::allocator_traits<Allocator>::template rebind_alloc<std::pair<Key, T>>>;
    using key_type = Key;
    using mapped_type = T;
    using value_type = typename Container::value_type;
    using size_type = typename Container::size_type;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    // Transparent, as ordered_map's: basic_json then looks keys up by any type that compares
    // with a key (a string_view, a C string) without making a key of it.
    using key_compare = std::equal_to<>;

    ObjectMap() noexcept = default;
    template <class It>
    ObjectMap(It first, It last) : Container(first, last) {}
    ObjectMap(std::initializer_list<value_type> init) : Container(init) {}

    template <class K>
    iterator find(const K& key) {
        return std::find_if(this->begin(), this->end(),
                            [&](const value_type& m) { return m.first == key; });
    }
    template <class K>
    const_iterator find(const K& key) const {
        return std::find_if(this->begin(), this->end(),
                            [&](const value_type& m) { return m.first == key; });
    }
    template <class K>
    size_type count(const K& key) const {
        return find(key) == this->end() ? 0 : 1;
    }

    // The member named `key`, added at the end with `value` when there is none; whether it was
    // added (a member that was there keeps its value).
    template <class K>
    std::pair<iterator, bool> emplace(K&& key, T&& value) {
        if (const auto it = find(key); it != this->end()) return {it, false};
        Container::emplace_back(std::forward<K>(key), std::move(value));
        return {std::prev(this->end()), true};
    }

    template <class K>
    T& operator[](K&& key) {
        return emplace(std::forward<K>(key), T{}).first->second;
    }
    template <class K>
    const T& operator[](const K& key) const {
        return at(key);
    }

    template <class K>
    T& at(const K& key) {
        const auto it = find(key);
        if (it == this->end()) throw std::out_of_range("key not found");
        return it->second;
    }
    template <class K>
    const T& at(const K& key) const {
        const auto it = find(key);
        if (it == this->end()) throw std::out_of_range("key not found");
        return it->second;
    }

    // The members after the one erased keep their order.
    template <class K>
    requires(!std::is_convertible_v<const K&, const_iterator>) size_type erase(const K& key) {
        const auto it = find(key);
        if (it == this->end()) return 0;
        Container::erase(it);
        return 1;
    }
    iterator erase(iterator pos) { return Container::erase(pos); }
    iterator erase(iterator first, iterator last) { return Container::erase(first, last); }

    std::pair<iterator, bool> insert(value_type&& member) {
        return emplace(std::move(member.first), std::move(member.second));
    }
    std::pair<iterator, bool> insert(const value_type& member) {
        if (const auto it = find(member.first); it != this->end()) return {it, false};
        Container::push_back(member);
        return {std::prev(this->end()), true};
    }
    template <class It>
    requires std::is_convertible_v<typename std::iterator_traits<It>::iterator_category,
                                   std::input_iterator_tag>
    void insert(It first, It last) {
        for (; first != last; ++first) insert(*first);
    }
};

// A string value's and an object key's characters: blocks of blocks.h, as the value's own
// heads are, so that a long string costs no malloc of its own.
using String = std::basic_string<char, std::char_traits<char>, blocks::Allocator<char>>;

// Its strings, objects and arrays (and their element vectors) are blocks of blocks.h.
using Value = nlohmann::basic_json<ObjectMap, std::vector, String, bool, std::int64_t,
                                   std::uint64_t, double, blocks::Allocator>;

// The characters of a string value (the value must hold a string, as for get_ref).
inline std::string_view text(const Value& value) {
    return value.get_ref<const String&>();
}

}  // namespace engine::json

namespace engine::json::release {

// Frees an array's or an object's heap object with everything in it. nlohmann's own release
// moves every child onto a stack of its own before freeing anything, so that a deeply nested
// value never recurses; these stage only the children that hold items of their own that way,
// and free the rest (scalars, strings, empty containers) where they stand, at most two levels
// down, in one pass.
void free_array(Value::array_t* items) noexcept;
void free_object(Value::object_t* members) noexcept;
void free_string(Value::string_t* text) noexcept;
void free_binary(Value::binary_t* bytes) noexcept;

}  // namespace engine::json::release

// Called by every Value's destructor, here small enough to inline: freeing a scalar costs a
// test, and only a value that holds something on the heap calls out.
template <>
inline void engine::json::Value::json_value::destroy(value_t t) {
    // The kinds that hold a heap object: object, array, string, binary.
    constexpr unsigned kHeld =
        1u << static_cast<unsigned>(value_t::object) | 1u << static_cast<unsigned>(value_t::array) |
        1u << static_cast<unsigned>(value_t::string) | 1u << static_cast<unsigned>(value_t::binary);
    if ((kHeld >> static_cast<unsigned>(t) & 1u) == 0) return;
    switch (t) {
        case value_t::object:
            engine::json::release::free_object(object);
            break;
        case value_t::array:
            engine::json::release::free_array(array);
            break;
        case value_t::string:
            engine::json::release::free_string(string);
            break;
        default:
            engine::json::release::free_binary(binary);
            break;
    }
}
