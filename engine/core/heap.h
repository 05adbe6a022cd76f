#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

// Allocator settings the process makes once at start, and copies placed apart from the heap's
// alignment of like-sized blocks.
namespace engine::heap {

// Keeps freed blocks of up to 32 MiB in the heap instead of handing them back to the kernel:
// anchors, frames and save images allocate and free buffers of about 1 MiB at every loop top,
// and returned memory would be faulted in afresh on each of them. Call it before any thread
// starts; later calls change nothing.
void keep_freed_memory();

// A copy of a buffer's bytes, kept to be written back to it (or to another buffer of that
// size), placed half a page off that buffer's alignment. Two heap blocks of one size lie a
// multiple of 16 bytes apart modulo 4 KiB, and a copy between two buffers a few bytes apart
// modulo 4 KiB runs several times slower (each load waits on a store 4 KiB before it): a plain
// copy of such a buffer and its write-back were slow or fast by where the heap put them.
class KeptBytes {
public:
    KeptBytes() = default;
    explicit KeptBytes(std::span<const std::uint8_t> from) { keep(from); }

    void keep(std::span<const std::uint8_t> from) {
        store_.resize(from.size() + kPage);
        size_ = from.size();
        at_ = place_for(from.data());
        if (size_ > 0) std::memcpy(store_.data() + at_, from.data(), size_);
    }

    // Writes the kept bytes to `to`, which holds `size()` bytes; moves them within the store
    // first when `to` lies at another alignment than the buffer they were placed for.
    void give(std::span<std::uint8_t> to) {
        if (const std::size_t want = place_for(to.data()); want != at_) {
            std::memmove(store_.data() + want, store_.data() + at_, size_);
            at_ = want;
        }
        if (size_ > 0) std::memcpy(to.data(), store_.data() + at_, size_);
    }

    std::size_t size() const { return size_; }
    std::span<const std::uint8_t> bytes() const { return {store_.data() + at_, size_}; }

private:
    static constexpr std::size_t kPage = 4096;

    // The offset in the store that lies half a page after `buffer` modulo a page.
    std::size_t place_for(const std::uint8_t* buffer) const {
        const auto base = reinterpret_cast<std::uintptr_t>(store_.data());
        const auto target = reinterpret_cast<std::uintptr_t>(buffer) + kPage / 2;
        return static_cast<std::size_t>((target - base) % kPage);
    }

    std::vector<std::uint8_t> store_;
    std::size_t at_ = 0, size_ = 0;
};

}  // namespace engine::heap
