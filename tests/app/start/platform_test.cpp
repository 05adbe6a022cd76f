/*
 * Pins how raw argument bytes turn into text: well-formed UTF-8 must pass through to_text
 * unchanged and ill-formed parts become U+FFFD, while arguments must copy argv without that
 * conversion.
 */
#include "app/start/platform.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(Platform, TextFormReplacesEachIllFormedSubsequence) {
    const std::string r = "\xEF\xBF\xBD";
    // The number of replacements depends on where a sequence stops being possible. E2 82 is a
    // valid beginning, so the pair gives one U+FFFD; in E0 80 80 the second byte already rules out
    // the lead, so each byte gives its own.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"plain --gamefiles", "plain --gamefiles"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x80"},
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},     // U+10FFFF
        {"a\x80z", "a" + r + "z"},                    // lone continuation byte
        {"\xE2\x82z", r + "z"},                       // truncated sequence: one replacement
        {"\xE2\x82", r},                              // truncated at the end
        {"\xF0\x9F\x9A", r},                          //
        {"\xC0\x80", r + r},                          // overlong form
        {"\xE0\x80\x80", r + r + r},                  //
        {"\xED\xA0\x80", r + r + r},                  // encoded surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},          // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", r + r + r + r + r},  // no such lead byte
        {"\xFF\xE2\x82\xAC", r + "\xE2\x82\xAC"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(app::platform::to_text(bytes), text) << testing::PrintToString(bytes);
    }
}

TEST(Platform, ArgumentsKeepTheirBytes) {
    std::string path = "ks1";
    std::string arg = "\xff--play";
    // The count of 2 leaves out the closing null pointer, as in main.
    char* argv[] = {path.data(), arg.data(), nullptr};
    EXPECT_EQ(app::platform::arguments(2, argv), (std::vector<std::string>{"ks1", "\xff--play"}));
}

}  // namespace
