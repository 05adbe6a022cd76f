/*
 * Builds the money texts: the integer forms become digits and share one helper that places the
 * sign and the dollar mark by screen mode, while text input gets the mark directly.
 */
#include "ks1/display/money.h"

namespace ks1::money {

namespace {

std::string money_with_sign(const Machine& machine, std::string digits, bool negative) {
    // An amount of -250 reads -250$ here and $-250 in the other modes.
    if (machine.mode == kModeHeadless) return (negative ? "-" : "") + digits + "$";
    return "$" + std::string(negative ? "-" : "") + digits;
}

bool money_is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string format_i32(const Machine& machine, std::int32_t value) {
    // Negating in unsigned arithmetic covers the lowest value: -2147483648 gives 2147483648, where
    // a signed negation would overflow.
    const std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    return money_with_sign(machine, std::to_string(magnitude), value < 0);
}

std::string format_u16(const Machine& machine, std::uint16_t value) {
    return money_with_sign(machine, std::to_string(value), false);
}

std::string format_u32(const Machine& machine, std::uint32_t value) {
    return money_with_sign(machine, std::to_string(value), false);
}

std::string format_text(const Machine& machine, std::string text) {
    if (machine.mode == kModeHeadless) return text + "$";
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && money_is_space(text[begin])) ++begin;
    while (end > begin && money_is_space(text[end - 1])) --end;
    // Text of white space alone leaves just the dollar mark.
    return "$" + text.substr(begin, end - begin);
}

}  // namespace ks1::money
