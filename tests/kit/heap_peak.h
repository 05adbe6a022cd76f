#pragma once

// The most heap memory a piece of code held at once, above what was held when it began. Only
// AddressSanitizer's allocator reports it (its malloc hook sees every block asked for); other
// builds have no measure, and a test that needs one skips.

#include <algorithm>
#include <cstddef>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator interface (gcc installs no header of it).
extern "C" {
std::size_t __sanitizer_get_current_allocated_bytes();
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                  std::size_t),
                                              void (*free_hook)(const volatile void*));
}
#endif

namespace kit {

#if defined(__SANITIZE_ADDRESS__)
inline std::size_t& heap_peak_seen() {
    static std::size_t peak = 0;
    return peak;
}

inline void heap_peak_hook(const volatile void*, std::size_t) {
    heap_peak_seen() = std::max(heap_peak_seen(), __sanitizer_get_current_allocated_bytes());
}

inline void heap_free_hook(const volatile void*) {}

inline bool heap_peak_installed() {
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(heap_peak_hook, heap_free_hook) != 0;
    return installed;
}
#endif

// The peak of `run()` in bytes asked for, or nothing where it cannot be measured.
template <typename Run>
std::optional<std::size_t> heap_peak(Run&& run) {
#if defined(__SANITIZE_ADDRESS__)
    if (!heap_peak_installed()) return std::nullopt;
    const std::size_t before = __sanitizer_get_current_allocated_bytes();
    heap_peak_seen() = before;
    run();
    return heap_peak_seen() - before;
#else
    run();
    return std::nullopt;
#endif
}

}  // namespace kit
