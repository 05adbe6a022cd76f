#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The bytes of a text, unchanged.
inline ByteView bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A value or a text that begins with the component, file or key path that failed.
template <typename T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

}  // namespace engine

// Ends the enclosing function with the failure of a call.
#define KS_TRY(expr)                                                                       \
    do {                                                                                   \
        if (auto ks_r_ = (expr); !ks_r_) return std::unexpected(std::move(ks_r_.error())); \
    } while (0)
// Declares `name` with the value of a call, or ends the enclosing function with its failure.
#define KS_LET(name, expr)                                                \
    auto name##_r_ = (expr);                                              \
    if (!name##_r_) return std::unexpected(std::move(name##_r_.error())); \
    const auto name = *name##_r_
