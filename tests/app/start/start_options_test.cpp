/*
 * Exercises the command-line parser through its results: each test passes an argument list,
 * program path first, and compares the returned options or the error text. Options that take a
 * value consume the next argument whatever it is, whereas the route after --play is optional and
 * yields to a following "--" argument. has_play_argument is tested apart because it looks at the
 * raw list without parsing it.
 */
#include "app/start/start_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using app::main::StartOptions;

// Supplies the program path so that tests list only the options. It uses EXPECT because ASSERT
// cannot return from a non-void function; after a failed parse the caller goes on with default
// options. error() is evaluated only when the expectation fails.
StartOptions parse(std::vector<std::string> args) {
    args.insert(args.begin(), "ks1");
    const auto options = app::main::parse_options(args);
    EXPECT_TRUE(options.has_value()) << options.error();
    return options.value_or(StartOptions{});
}

TEST(StartOptions, NoArgumentsAreAllDefaultsAndPassTheChecks) {
    const auto options = app::main::parse_options(std::vector<std::string>{"ks1"});
    ASSERT_TRUE(options);
    EXPECT_FALSE(options->play || options->mcp || options->faithful || options->viewer);
    EXPECT_FALSE(options->gamefiles || options->scale || options->seed || options->save_at);
    EXPECT_TRUE(app::main::check_options(*options));
}

TEST(StartOptions, NumberValues) {
    EXPECT_EQ(parse({"--scale", "1"}).scale, 1u);
    // A leading zero does not mean octal, which would give 26 here.
    EXPECT_EQ(parse({"--scale", "+032"}).scale, 32u);
    EXPECT_EQ(parse({"--scale", "4", "--scale", "5"}).scale, 5u);  // the last one wins
    // The sign is accepted after the hex prefix: 1 * 16 + 15 = 31.
    EXPECT_EQ(parse({"--seed", "0x+1F"}).seed, 31u);
    EXPECT_EQ(parse({"--seed", "0xffFF"}).seed, 65535u);
    EXPECT_EQ(parse({"--seed", "00065535"}).seed, 65535u);
    EXPECT_EQ(parse({"--now", "4294967295"}).now, 4294967295u);
    EXPECT_EQ(parse({"--now", "0x0"}).now, 0u);
    EXPECT_EQ(parse({"--save-at", "18446744073709551615"}).save_at, 18446744073709551615u);
}

TEST(StartOptions, ValuesAreTakenWhateverTheyLookLike) {
    const StartOptions dashed = parse({"--out", "--mcp"});
    EXPECT_EQ(dashed.out, "--mcp");
    EXPECT_FALSE(dashed.mcp);
    EXPECT_EQ(parse({"--gamefiles", ""}).gamefiles, "");
    // Invalid UTF-8 in a value becomes U+FFFD; the value is kept, not refused.
    const std::string bad = std::string("a\xff") + "b";
    // The literals are split before "b" because a hex escape would otherwise take it as another
    // digit.
    EXPECT_EQ(parse({"--gamefiles", bad}).gamefiles, std::string("a\xEF\xBF\xBD") + "b");
    EXPECT_EQ(parse({"--snapshot", "x", "--snapshot", "y"}).snapshot, "y");
}

// A name no option has is refused at every length, the longest option's length (16) included:
// the lookup of that length ends at the table's end.
TEST(StartOptions, UnknownNamesOfEveryLengthAreRefused) {
    for (const char* name :
         {"-", "--scal", "--scenario-chec", "--scenario-chekk", "--scenario-checks"}) {
        const auto options = app::main::parse_options(std::vector<std::string>{"ks1", name});
        ASSERT_FALSE(options) << name;
        // Matching up to the semicolon proves that the name is reported whole.
        EXPECT_TRUE(options.error().starts_with(std::string("unknown argument ") + name + ";"))
            << options.error();
    }
}

TEST(StartOptions, RouteAfterPlay) {
    // A single dash does not mark an option here, so "-" and "-x" are routes.
    EXPECT_EQ(parse({"--play", "-"}).route, "-");
    EXPECT_EQ(parse({"--play", ""}).route, "");
    EXPECT_EQ(parse({"--play", "-x"}).route, "-x");
    EXPECT_EQ(parse({"--play", "a", "--play", "b"}).route, "b");
    EXPECT_EQ(parse({"--gamefiles", "g", "--play", "r.toml"}).route, "r.toml");

    // An argument that begins with "--" is read as the next option, not as the route.
    const StartOptions held = parse({"--play", "--out", "d"});
    EXPECT_TRUE(held.play);
    EXPECT_FALSE(held.route);
    EXPECT_EQ(held.out, "d");
    const StartOptions replay = parse({"--play", "--replay", "t"});
    EXPECT_FALSE(replay.route);
    EXPECT_EQ(replay.replay, "t");
    EXPECT_FALSE(parse({"--play"}).route);
}

TEST(StartOptions, PlayArgumentIsMatchedOnRawBytes) {
    using V = std::vector<std::string>;
    // Here --play stands where parse_options would read the value of --gamefiles, yet it counts.
    EXPECT_TRUE(app::main::has_play_argument(V{"ks1", "--gamefiles", "--play"}));
    EXPECT_TRUE(app::main::has_play_argument(V{"--play"}));  // the program path counts too
    EXPECT_FALSE(app::main::has_play_argument(V{"ks1", "--play ", "--Play", "--play=r"}));
}

}  // namespace
