#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/panic.h"
#include "engine/core/result.h"

namespace engine::textlog {

namespace blocks {

// Heap blocks of 64 bytes, the pixel image of an 8 x 8 cell. A freed block goes to a cache
// of the freeing thread and is handed out again from there, so that the copies every page
// capture makes of each shown run cost no allocator call.
inline constexpr std::size_t kBytes = 64;
inline constexpr std::size_t kMaxCached = 16384;  // 1 MiB

// The thread's cached blocks, a stack of their addresses (a list linked through the blocks
// would make each take wait for a load from the block it hands out). Constant-initialised and
// trivially destructible, so it can be used while the thread's other objects are destroyed; the
// common paths below are inline, as every copy of a run takes two blocks.
struct Cache {
    std::uint8_t** slots = nullptr;  // kMaxCached entries once the first block came back
    std::size_t count = 0;
    bool closed = false;  // the thread's cache was freed: blocks go straight back to the heap
};
inline thread_local constinit Cache tl_cache;

// A block from the heap; a block given back while the cache has no room for it (none made yet,
// full or closed).
std::uint8_t* take_fresh();
void give_slow(std::uint8_t* block);

inline std::uint8_t* take() {
    Cache& cache = tl_cache;
    if (cache.count > 0) return cache.slots[--cache.count];
    return take_fresh();
}

inline void give(std::uint8_t* block) {
    Cache& cache = tl_cache;
    if (cache.slots && cache.count < kMaxCached) {
        cache.slots[cache.count++] = block;
        return;
    }
    give_slow(block);
}

// Copies a whole block, as four vector moves (the compiler would make a string instruction
// of a plain copy of this size here, which costs more than the copy).
inline void copy(std::uint8_t* to, const std::uint8_t* from) noexcept {
#if defined(__SSE2__)
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 48), d);
#else
    std::memcpy(to, from, kBytes);
#endif
}

}  // namespace blocks

// A byte list that reads and writes like the Bytes it stands for and compares equal to a
// Bytes of the same bytes, laid out for the lists a run keeps: up to N bytes (the character
// code) inside itself, and larger lists (pixel images) in a heap block of at least 64 bytes.
// Moving one moves a pointer, which matters because runs shift along their lists whenever one
// leaves; copying a list of up to 64 bytes takes a cached block and copies it whole.
template <std::size_t N>
class SmallBytes {
public:
    using value_type = std::uint8_t;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = std::uint8_t&;
    using const_reference = const std::uint8_t&;
    using pointer = std::uint8_t*;
    using const_pointer = const std::uint8_t*;
    using iterator = std::uint8_t*;
    using const_iterator = const std::uint8_t*;

    SmallBytes() noexcept = default;
    SmallBytes(std::size_t n, std::uint8_t value) { assign(n, value); }
    SmallBytes(std::initializer_list<std::uint8_t> list) { assign(list.begin(), list.end()); }
    SmallBytes(const Bytes& bytes) { assign(bytes.begin(), bytes.end()); }  // NOLINT: a Bytes
    template <std::input_iterator It>
    SmallBytes(It first, It last) {
        assign(first, last);
    }
    SmallBytes(const SmallBytes& other) { copy_from(other); }
    SmallBytes(SmallBytes&& other) noexcept { take(other); }
    SmallBytes& operator=(const SmallBytes& other) {
        if (this != &other) {
            if (heap_ || other.size_ > N)
                assign(other.begin(), other.end());
            else
                copy_from(other);
        }
        return *this;
    }
    // Moved onto itself a list is left empty.
    SmallBytes& operator=(SmallBytes&& other) noexcept {
        std::uint8_t* const old = heap_;
        const std::uint32_t old_capacity = capacity_;
        take(other);
        if (old && old != heap_) free_block(old, old_capacity);
        return *this;
    }
    SmallBytes& operator=(const Bytes& bytes) {
        assign(bytes.begin(), bytes.end());
        return *this;
    }
    SmallBytes& operator=(std::initializer_list<std::uint8_t> list) {
        assign(list.begin(), list.end());
        return *this;
    }
    ~SmallBytes() {
        if (heap_) free_block(heap_, capacity_);
    }

    std::uint8_t* data() noexcept { return heap_ ? heap_ : inline_.data(); }
    const std::uint8_t* data() const noexcept { return heap_ ? heap_ : inline_.data(); }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t capacity() const noexcept { return heap_ ? capacity_ : N; }

    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size_; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size_; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    std::uint8_t& operator[](std::size_t i) noexcept { return data()[i]; }
    const std::uint8_t& operator[](std::size_t i) const noexcept { return data()[i]; }
    std::uint8_t& at(std::size_t i) {
        if (i >= size_) throw std::out_of_range("SmallBytes::at");
        return data()[i];
    }
    const std::uint8_t& at(std::size_t i) const {
        if (i >= size_) throw std::out_of_range("SmallBytes::at");
        return data()[i];
    }
    std::uint8_t& front() noexcept { return data()[0]; }
    const std::uint8_t& front() const noexcept { return data()[0]; }
    std::uint8_t& back() noexcept { return data()[size_ - 1]; }
    const std::uint8_t& back() const noexcept { return data()[size_ - 1]; }

    void reserve(std::size_t n) {
        if (n <= capacity()) return;
        if (n > std::numeric_limits<std::uint32_t>::max()) panic("textlog: byte list too long");
        const std::uint32_t grown_capacity = block_capacity(n);
        std::uint8_t* grown = new_block(grown_capacity);
        if (size_) std::memcpy(grown, data(), size_);
        if (heap_) free_block(heap_, capacity_);
        heap_ = grown;
        capacity_ = grown_capacity;
    }
    void assign(std::size_t n, std::uint8_t value) {
        size_ = 0;
        reserve(n);
        if (n) std::memset(data(), value, n);
        size_ = static_cast<std::uint32_t>(n);
    }
    template <std::input_iterator It>
    void assign(It first, It last) {
        if constexpr (std::forward_iterator<It>) {
            const auto n = static_cast<std::size_t>(std::distance(first, last));
            size_ = 0;
            reserve(n);
            std::copy(first, last, data());
            size_ = static_cast<std::uint32_t>(n);
        } else {
            clear();
            for (; first != last; ++first) push_back(*first);
        }
    }
    void resize(std::size_t n, std::uint8_t value = 0) {
        reserve(n);
        if (n > size_) std::memset(data() + size_, value, n - size_);
        size_ = static_cast<std::uint32_t>(n);
    }
    // Makes the list n bytes long, leaving whatever its buffer held: for a caller that writes
    // every byte next.
    void resize_for_overwrite(std::size_t n) {
        reserve(n);
        size_ = static_cast<std::uint32_t>(n);
    }
    void clear() noexcept { size_ = 0; }
    void push_back(std::uint8_t value) {
        if (size_ == capacity()) reserve(std::size_t{2} * size_ + 1);
        data()[size_++] = value;
    }
    void pop_back() noexcept { --size_; }

    Bytes to_bytes() const { return Bytes(begin(), end()); }

    friend bool operator==(const SmallBytes& a, const SmallBytes& b) noexcept {
        return a.size_ == b.size_ &&
               (a.size_ == 0 || std::memcmp(a.data(), b.data(), a.size_) == 0);
    }
    friend bool operator==(const SmallBytes& a, const Bytes& b) noexcept {
        return a.size_ == b.size() &&
               (a.size_ == 0 || std::memcmp(a.data(), b.data(), a.size_) == 0);
    }

private:
    static std::uint32_t block_capacity(std::size_t n) {
        return static_cast<std::uint32_t>(std::max(n, blocks::kBytes));
    }
    static std::uint8_t* new_block(std::uint32_t capacity) {
        return capacity == blocks::kBytes ? blocks::take() : new std::uint8_t[capacity];
    }
    static void free_block(std::uint8_t* block, std::uint32_t capacity) noexcept {
        if (capacity == blocks::kBytes)
            blocks::give(block);
        else
            delete[] block;
    }

    // Lists of up to N bytes are kept inline, larger ones in a block of their own; a block of
    // the usual size is copied whole.
    void copy_from(const SmallBytes& other) {
        size_ = other.size_;
        if (other.size_ <= N) {
            if constexpr (N > 0) std::memcpy(inline_.data(), other.data(), N);
            return;
        }
        capacity_ = block_capacity(other.size_);
        heap_ = new_block(capacity_);
        if (capacity_ == blocks::kBytes)
            blocks::copy(heap_, other.heap_);
        else
            std::memcpy(heap_, other.heap_, other.size_);
    }
    void take(SmallBytes& other) noexcept {
        heap_ = other.heap_;
        capacity_ = other.capacity_;
        size_ = other.size_;
        if constexpr (N > 0) inline_ = other.inline_;
        other.heap_ = nullptr;
        other.size_ = 0;
    }

    std::uint8_t* heap_ = nullptr;  // null while the bytes are inline
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;  // of the heap block
    [[no_unique_address]] std::array<std::uint8_t, N> inline_{};
};

}  // namespace engine::textlog
