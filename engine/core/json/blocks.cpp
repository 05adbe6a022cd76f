#include "engine/core/json/blocks.h"

#include <cstdlib>

namespace engine::json::blocks {

namespace {

// Empty chunks the thread keeps for its next ones, so that reading and freeing value after
// value does not take and give back chunks from malloc each time.
constexpr int kSpares = 16;
struct Spares {
    Chunk* chunks[kSpares];
    int count;
};
thread_local Spares spares{};
std::atomic<std::size_t> held{0};

Chunk* new_chunk() {
    Chunk* chunk;
    if (spares.count > 0 && !filling.gone) {
        chunk = spares.chunks[--spares.count];
    } else {
        void* memory = std::aligned_alloc(kChunkBytes, kChunkBytes);
        if (memory == nullptr) throw std::bad_alloc();
        held.fetch_add(1, std::memory_order_relaxed);
        chunk = ::new (memory) Chunk{};
        KS_BLOCKS_POISON(reinterpret_cast<char*>(chunk) + kFirstBlock, kChunkBytes - kFirstBlock);
    }
    chunk->live.store(kFilling, std::memory_order_relaxed);
    return chunk;
}

void free_chunk(Chunk* chunk) noexcept {
    KS_BLOCKS_UNPOISON(reinterpret_cast<char*>(chunk) + kFirstBlock, kChunkBytes - kFirstBlock);
    chunk->~Chunk();
    std::free(chunk);
    held.fetch_sub(1, std::memory_order_relaxed);
}

// The filling thread lets go of its chunk: from now on every free of its blocks counts down.
void let_go(Filling& f) noexcept {
    if (f.chunk == nullptr) return;
    Chunk* const chunk = f.chunk;
    const std::int64_t outstanding = f.carved - f.freed;
    f.chunk = nullptr;
    f.next = f.end = nullptr;
    f.carved = f.freed = 0;
    if (chunk->live.fetch_sub(kFilling - outstanding, std::memory_order_acq_rel) ==
        kFilling - outstanding)
        chunk_emptied(chunk);
}

// At the thread's exit: its chunk is let go of and its spares freed; a value made after that
// (by a later thread-exit destructor) takes a chunk of its own.
struct ExitGuard {
    ExitGuard() = default;
    ExitGuard(const ExitGuard&) = delete;
    ExitGuard& operator=(const ExitGuard&) = delete;
    ~ExitGuard() {
        let_go(filling);
        filling.gone = true;
        while (spares.count > 0) free_chunk(spares.chunks[--spares.count]);
    }
};

// Whether the thread's exit will let go of what it holds; set up with the first chunk it fills
// or keeps.
void watch_exit() {
    static thread_local ExitGuard guard;
    (void)guard;
}

char* first_block(Chunk* chunk) {
    return reinterpret_cast<char*>(chunk) + kFirstBlock;
}

}  // namespace

void* take_from_new_chunk(std::size_t bytes) {
    Filling& f = filling;
    const std::size_t size = rounded(bytes);
    if (f.gone) {
        // One block, its chunk let go of at once.
        Chunk* const chunk = new_chunk();
        chunk->live.store(1, std::memory_order_relaxed);
        char* const p = first_block(chunk);
        KS_BLOCKS_UNPOISON(p, bytes);
        return p;
    }
    if (f.chunk != nullptr &&
        f.chunk->live.load(std::memory_order_acquire) == kFilling - (f.carved - f.freed)) {
        // Every block carved from the full chunk is already freed: fill it again.
        f.next = first_block(f.chunk);
        f.carved = f.freed = 0;
        f.chunk->live.store(kFilling, std::memory_order_relaxed);
    } else {
        let_go(f);
        watch_exit();
        f.chunk = new_chunk();
        f.next = first_block(f.chunk);
        f.end = reinterpret_cast<char*>(f.chunk) + kChunkBytes;
    }
    char* const p = f.next;
    f.next = p + size;
    ++f.carved;
    KS_BLOCKS_UNPOISON(p, bytes);
    return p;
}

std::size_t chunks_held() noexcept {
    return held.load(std::memory_order_relaxed);
}

void chunk_emptied(Chunk* chunk) noexcept {
    if (!filling.gone && spares.count < kSpares) {
        watch_exit();
        spares.chunks[spares.count++] = chunk;
        return;
    }
    free_chunk(chunk);
}

}  // namespace engine::json::blocks
