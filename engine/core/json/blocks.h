#pragma once

// Heap blocks for JSON values. A value read from text is hundreds of small blocks (each string,
// object and array its own, and their element vectors), and with malloc taking and giving back
// each of them cost more than reading the text. Here a small block is carved from the thread's
// current chunk by bumping a pointer, and freeing it is one decrement of its chunk's count of
// live blocks, the chunk found by aligning the pointer down. A chunk is freed (or kept in the
// thread's cache of empty chunks) once every block carved from it is freed, by whichever thread
// frees the last one, so values may move between threads and be freed in any order. Blocks above
// `kLargestSmall` bytes go to operator new.
//
// Under AddressSanitizer the free parts of a chunk are poisoned, so a read or write of a freed or
// never given block is reported as it would be for a malloc block.

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KS_BLOCKS_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define KS_BLOCKS_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define KS_BLOCKS_POISON(p, n) ((void)(p), (void)(n))
#define KS_BLOCKS_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace engine::json::blocks {

inline constexpr std::size_t kChunkBytes = std::size_t{64} << 10;  // also the chunks' alignment
inline constexpr std::size_t kLargestSmall = 2048;
inline constexpr std::size_t kGrain = 16;  // every block's size and alignment is a multiple

// A chunk's head, at its start; its blocks follow.
struct alignas(64) Chunk {
    // Counts down from kFilling as blocks are freed by other threads (or after the chunk left
    // its thread); the thread filling it gives back kFilling less what it carved, and what it
    // freed itself, when it lets go of it. Zero: every block is freed.
    std::atomic<std::int64_t> live;
};
inline constexpr std::int64_t kFilling = std::int64_t{1} << 48;
inline constexpr std::size_t kFirstBlock = sizeof(Chunk);

// The thread's chunk being filled. Trivial, so that reaching it needs no guard; the thread's
// exit is seen by a guard set up with the first chunk (blocks.cpp).
struct Filling {
    char* next;
    char* end;
    Chunk* chunk;
    std::int64_t carved;  // blocks carved from `chunk`
    std::int64_t freed;   // of them, freed by this thread while it filled `chunk`
    bool gone;            // the thread's exit has let go of its chunks
};
inline thread_local Filling filling{};

// Out of line: a new chunk for `bytes` (the current one is full), and a chunk whose last block
// was freed.
void* take_from_new_chunk(std::size_t bytes);
void chunk_emptied(Chunk* chunk) noexcept;

// Chunks taken from malloc and not yet given back, on every thread (the spares among them).
std::size_t chunks_held() noexcept;

inline std::size_t rounded(std::size_t bytes) noexcept {
    return (bytes + (kGrain - 1)) & ~(kGrain - 1);
}

inline void* take(std::size_t bytes) {
    const std::size_t size = rounded(bytes);
    if (size > kLargestSmall) return ::operator new(bytes);
    Filling& f = filling;
    char* const p = f.next;
    if (static_cast<std::size_t>(f.end - p) < size) return take_from_new_chunk(bytes);
    f.next = p + size;
    ++f.carved;
    KS_BLOCKS_UNPOISON(p, bytes);
    return p;
}

inline void give_back(void* p, std::size_t bytes) noexcept {
    if (rounded(bytes) > kLargestSmall) return ::operator delete(p);
    KS_BLOCKS_POISON(p, bytes);
    auto* const chunk =
        reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(p) & ~(kChunkBytes - 1));
    Filling& f = filling;
    if (chunk == f.chunk) {
        ++f.freed;
        return;
    }
    if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) == 1) chunk_emptied(chunk);
}

// The allocator that Value and its containers use: stateless, every instance equal.
template <class T>
struct Allocator {
    using value_type = T;
    using is_always_equal = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;

    Allocator() noexcept = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        static_assert(alignof(T) <= kGrain);
        return static_cast<T*>(take(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { give_back(p, n * sizeof(T)); }

    template <class U>
    bool operator==(const Allocator<U>&) const noexcept {
        return true;
    }
};

// A string of these blocks compares with any other string by its characters. Found by
// argument-dependent lookup (the allocator's namespace is the string's); both allocators are
// deduced, so that a type that only converts to a string (a JSON value) does not match.
template <class A, class B>
concept OtherStringAllocators = std::is_same_v<A, Allocator<char>> && !std::is_same_v<B, A>;

template <class A, class B>
requires OtherStringAllocators<A, B>
bool operator==(const std::basic_string<char, std::char_traits<char>, A>& a,
                const std::basic_string<char, std::char_traits<char>, B>& b) noexcept {
    return std::string_view(a) == std::string_view(b);
}
template <class A, class B>
requires OtherStringAllocators<A, B> std::strong_ordering operator<=>(
    const std::basic_string<char, std::char_traits<char>, A>& a,
    const std::basic_string<char, std::char_traits<char>, B>& b) noexcept {
    return std::string_view(a) <=> std::string_view(b);
}

}  // namespace engine::json::blocks
