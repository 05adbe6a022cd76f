/*
 * Turns the command line into a StartOptions and decides which options may stand together. One
 * compile-time table, kOptions, ties each option name to the functions that store its field and
 * tell whether it was given. parse_options walks the arguments through that table and checks
 * single values. check_options then judges the finished combination, and since parse_options does
 * not call it, the caller has to run it afterwards. Both report a problem as a failed Result that
 * carries the message.
 */
#include "app/start/start_options.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

#include "app/start/platform.h"

namespace app::main {

const std::string_view kUsage =
    "usage: [--gamefiles D] [--mcp | --snapshot F | --play ROUTE [--out D] | --play --replay "
    "TRACE [--out D] | --build-id] [--scenario F [--scenario-check [--state F] [--save F]]] "
    "[--scenario-dir D] [--scale N] [--square] [--mouse] [--viewer] [--ground [--party F] [--now "
    "N]] [--script F --dump D [--seed N] [--disk]]";

// --help, -h and --build-id are in this text but not in kOptions, so parse_options refuses them as
// unknown; a caller that serves them has to look for them first.
const std::string_view kHelp =
    "usage: ks1 [options]\n"
    "--help, -h            this text\n"
    "--build-id            print the build id\n"
    "--gamefiles D         the folder of the game files\n"
    "--scale N             the window's scale, 1..32\n"
    "--square              square pixels\n"
    "--mouse               the drawn mouse pointer\n"
    "--ground              start on the ground with the party file, without the chargen\n"
    "--party F             the party file for --ground\n"
    "--now N               the clock's start tick for --ground --script\n"
    "--viewer              the game-file viewer\n"
    "--mcp                 the MCP server on standard input and output\n"
    "--snapshot F          boot the window from a JSON snapshot\n"
    "--play ROUTE          run a route headless\n"
    "--replay TRACE        with --play: replay a trace\n"
    "--out D               with --play: the output folder\n"
    "--scenario F          start from a scenario file\n"
    "--scenario-check      with --scenario: print its report and end\n"
    "--state F             with --scenario-check: write the read-back state; the lockstep "
    "run's state\n"
    "--save F              with --scenario-check: write the scenario as a saved game\n"
    "--scenario-dir D      the folder of the scenarios shortcut\n"
    "--script F            run a key script headless (with --dump, or --ground)\n"
    "--dump D              with --script: the folder for the screens\n"
    "--seed N              with --script: the random seed, 0..65535\n"
    "--disk                with --script: the script's files on disk\n"
    "--faithful            with --script, or for the lockstep run\n"
    "--keys F              the lockstep run's keys (with --faithful, --seeds and --state)\n"
    "--seeds F             the lockstep run's seeds\n"
    "--pokes F             the lockstep run's memory pokes\n"
    "--transport F         the lockstep run's transport\n"
    "--speaker F           the lockstep run's speaker log\n"
    "--save-at N           the lockstep run's save step\n"
    "--save-fault          the lockstep run's save fails\n";

namespace {

using engine::fail;

// Walks the argument list once, the program path skipped.
class ArgReader {
public:
    // Starting at 1 skips the program path; an empty list starts at 0, which is already its end.
    explicit ArgReader(std::span<const std::string> raw) : raw_(raw), next_(raw.empty() ? 0 : 1) {}

    std::optional<std::string> next_arg() {
        if (next_ >= raw_.size()) return std::nullopt;
        // The conversion replaces ill-formed UTF-8, so option names, values and paths are all
        // handled in their text form from here on.
        return platform::to_text(raw_[next_++]);
    }

private:
    std::span<const std::string> raw_;
    std::size_t next_;
};

// Decimal digits after an optional "+"; with `hex`, also "0x", an optional "+" and hexadecimal
// digits. Nothing when the text is not such a number or exceeds `max`.
std::optional<std::uint64_t> parse_number(std::string_view text, std::uint64_t max, bool hex) {
    std::uint64_t base = 10;
    if (hex && text.starts_with("0x")) {
        base = 16;
        text.remove_prefix(2);
    }
    // The sign is taken after the prefix, so "0x+1F" is 31 while "+0x1F" fails at the "x".
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        std::uint64_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint64_t>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint64_t>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint64_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        // Tests the limit before multiplying, so value never overflows, even with max at
        // UINT64_MAX. With max 65535, "65535" reaches value 6553 and digit 5, and (65535 - 5) / 10
        // = 6553 lets it pass; for "65536" the bound is 6552 and the text is refused. max must be
        // at least as large as any single digit, or the subtraction wraps.
        if (value > (max - digit) / base) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

// Member access through a reference yields a reference type; stripping it lets the field be
// compared with bool or asked for its value_type.
template <auto Field>
using FieldType = std::remove_cvref_t<decltype(std::declval<StartOptions&>().*Field)>;

// A bool field counts as given when it is true, an optional one when it holds a value, so --seed 0
// is given.
template <auto Field>
bool is_given(const StartOptions& o) {
    if constexpr (std::is_same_v<FieldType<Field>, bool>) {
        return o.*Field;
    } else {
        return (o.*Field).has_value();
    }
}

template <auto Field>
bool set_flag(StartOptions& o, std::string_view) {
    o.*Field = true;
    return true;
}

// Cannot fail: any text is accepted as a path, and nothing is looked up on disk here.
template <auto Field>
bool set_path(StartOptions& o, std::string_view value) {
    o.*Field = std::filesystem::path(std::string(value));
    return true;
}

template <auto Field, std::uint64_t Min, std::uint64_t Max, bool Hex>
bool set_number(StartOptions& o, std::string_view value) {
    const std::optional<std::uint64_t> n = parse_number(value, Max, Hex);
    // parse_number enforces only the upper bound, so the lower one is tested here: --scale 0
    // parses but is refused. The field stays untouched on failure.
    if (!n || *n < Min) return false;
    o.*Field = static_cast<typename FieldType<Field>::value_type>(*n);
    return true;
}

// Play has its own kind because the argument after it may be its route or the next option.
enum class Kind : std::uint8_t { Flag, Value, Play };

// The plain function pointers hide the field's type, which lets flags, paths and numbers of
// different widths share one array.
struct Option {
    std::string_view name;
    Kind kind;
    std::string_view message;  // a value option's message when its value is missing or bad
    bool (*set)(StartOptions&, std::string_view);
    bool (*given)(const StartOptions&);
};

// The message stays empty because a flag takes no value and its setter cannot fail.
template <auto Field>
constexpr Option flag(std::string_view name, Kind kind = Kind::Flag) {
    return {name, kind, {}, set_flag<Field>, is_given<Field>};
}

template <auto Field>
constexpr Option path(std::string_view name, std::string_view message) {
    return {name, Kind::Value, message, set_path<Field>, is_given<Field>};
}

// The limits and the range named in the message are separate arguments and have to be changed
// together.
template <auto Field, std::uint64_t Min, std::uint64_t Max, bool Hex>
constexpr Option number(std::string_view name, std::string_view message) {
    return {name, Kind::Value, message, set_number<Field, Min, Max, Hex>, is_given<Field>};
}

using O = StartOptions;

// Ordered by name length, so that a lookup compares only names of the argument's length.
constexpr std::array kOptions = {
    flag<&O::mcp>("--mcp"),
    path<&O::out>("--out", "--out needs a directory"),
    number<&O::now, 0, 0xFFFFFFFF, true>("--now", "--now needs 0..4294967295"),
    flag<&O::play>("--play", Kind::Play),
    path<&O::save>("--save", "--save needs a file"),
    path<&O::keys>("--keys", "--keys needs a file"),
    path<&O::dump>("--dump", "--dump needs a directory"),
    number<&O::seed, 0, 0xFFFF, true>("--seed", "--seed needs 0..65535"),
    flag<&O::disk>("--disk"),
    number<&O::scale, 1, 32, false>("--scale", "--scale needs 1..32"),
    path<&O::seeds>("--seeds", "--seeds needs a file"),
    path<&O::pokes>("--pokes", "--pokes needs a file"),
    path<&O::state>("--state", "--state needs a file"),
    flag<&O::mouse>("--mouse"),
    path<&O::party>("--party", "--party needs a file"),
    path<&O::replay>("--replay", "--replay needs a trace"),
    flag<&O::square>("--square"),
    flag<&O::viewer>("--viewer"),
    path<&O::script>("--script", "--script needs a file"),
    flag<&O::ground>("--ground"),
    path<&O::speaker>("--speaker", "--speaker needs a file"),
    number<&O::save_at, 0, UINT64_MAX, false>("--save-at", "--save-at needs a step number"),
    path<&O::snapshot>("--snapshot", "--snapshot needs a JSON file"),
    path<&O::scenario>("--scenario", "--scenario needs a file"),
    flag<&O::faithful>("--faithful"),
    path<&O::gamefiles>("--gamefiles", "--gamefiles needs a directory"),
    path<&O::transport>("--transport", "--transport needs a file"),
    flag<&O::save_fault>("--save-fault"),
    path<&O::scenario_dir>("--scenario-dir", "--scenario-dir needs a directory"),
    flag<&O::scenario_check>("--scenario-check"),
};

// The length of "--scenario-check". It bounds the lookup index, and the assertion below stops the
// build when a longer name is added without raising it.
constexpr std::size_t kLongestName = 16;

// The length index describes contiguous runs, so an option placed out of length order would be
// missed by find_option; this stops the build instead.
static_assert(std::ranges::is_sorted(kOptions, {}, [](const Option& o) { return o.name.size(); }));
static_assert(kOptions.back().name.size() == kLongestName);

// kFirstOfLength[n]: the index of the first option whose name has n or more characters.
constexpr auto kFirstOfLength = [] {
    // Two extra slots cover length 0 and the entry after the longest name, which find_option reads
    // as the end of the last run. A length beyond every name gets the table's size.
    std::array<std::size_t, kLongestName + 2> first{};
    for (std::size_t n = 0; n < first.size(); ++n) {
        first[n] = static_cast<std::size_t>(
            std::ranges::find_if(kOptions, [n](const Option& o) { return o.name.size() >= n; }) -
            kOptions.begin());
    }
    return first;
}();

// Lengths select a run of the table. For five characters the indexes run from 0 up to 3, so only
// --mcp, --out and --now are compared; for 13 both bounds are 28 and the loop does not run. Longer
// arguments must be turned away first, as they would index past kFirstOfLength.
const Option* find_option(std::string_view arg) {
    if (arg.size() > kLongestName) return nullptr;
    for (std::size_t i = kFirstOfLength[arg.size()]; i < kFirstOfLength[arg.size() + 1]; ++i) {
        if (kOptions[i].name == arg) return &kOptions[i];
    }
    return nullptr;
}

// The options that a --play command line may carry besides its route.
bool play_companion(std::string_view name) {
    // --play is listed too, because check_options asks about every given option and it is always
    // among them there.
    return name == "--play" || name == "--replay" || name == "--out" || name == "--gamefiles";
}

// Works like is_given for fields named directly: an optional converts by whether it holds a value,
// so a stored 0 still counts.
template <typename... T>
bool any(const T&... given) {
    return (static_cast<bool>(given) || ...);
}

}  // namespace

std::vector<std::string_view> option_names() {
    std::vector<std::string_view> names;
    for (const Option& o : kOptions) names.push_back(o.name);
    return names;
}

// Compares the raw arguments without parsing, so --play is found at any position, even where
// parse_options would take it as another option's value.
bool has_play_argument(std::span<const std::string> raw_args) {
    return std::ranges::find(raw_args, std::string_view("--play")) != raw_args.end();
}

// Stops at the first problem. A repeated value option overwrites the earlier value, and a value is
// taken as it stands even when it begins with "--".
engine::Result<StartOptions> parse_options(std::span<const std::string> raw_args) {
    ArgReader args(raw_args);
    StartOptions options;
    std::optional<std::string> held_back;  // the argument after --play, when it is no route
    for (;;) {
        // The held-back argument goes first to keep the order. The exchange empties the optional,
        // which a plain move would leave engaged, so the argument is handled once.
        std::optional<std::string> arg =
            held_back ? std::exchange(held_back, std::nullopt) : args.next_arg();
        if (!arg) return options;
        const Option* option = find_option(*arg);
        if (option == nullptr) {
            return fail("unknown argument " + *arg + "; " + std::string(kUsage));
        }
        switch (option->kind) {
            case Kind::Flag:
                option->set(options, {});
                break;
            case Kind::Play: {
                options.play = true;
                std::optional<std::string> next = args.next_arg();
                // "run1" or a single "-" becomes the route. "--out" is held back and handled as an
                // option in the next round, and a bare "--" is held back and then refused as
                // unknown.
                if (next && (next->size() < 2 || !next->starts_with("--"))) {
                    options.route = std::filesystem::path(*next);
                } else {
                    held_back = std::move(next);
                }
                break;
            }
            case Kind::Value: {
                const std::optional<std::string> value = args.next_arg();
                // A missing value and a refused one share the option's message.
                if (!value || !option->set(options, *value)) {
                    return fail(std::string(option->message));
                }
                break;
            }
        }
    }
}

// Works on the finished options, so their order on the command line does not matter. The first
// broken rule gives the message, and later rules rely on earlier ones having passed.
engine::Result<void> check_options(const StartOptions& o) {
    if (o.play) {
        // Equal means both or neither; exactly one source is required.
        if (o.route.has_value() == o.replay.has_value()) {
            return fail("use --play ROUTE or --play --replay TRACE");
        }
        // Walking the whole table means that a new option is refused beside --play until
        // play_companion names it.
        for (const Option& option : kOptions) {
            if (!play_companion(option.name) && option.given(o)) {
                return fail(
                    "--play accepts only --out, --gamefiles, and either a route or "
                    "--replay trace");
            }
        }
    } else if (any(o.replay, o.out)) {
        return fail("--replay and --out need --play");
    }
    // Display options such as --scale, --square and --mouse are left out of this list and stay
    // allowed.
    if (o.snapshot && any(o.faithful, o.mcp, o.viewer, o.ground, o.scenario, o.scenario_check,
                          o.script, o.keys, o.party, o.seed, o.now, o.disk)) {
        return fail(
            "--snapshot is a product window boot mode; it cannot be combined with --faithful or "
            "another boot mode");
    }
    if (o.mcp && any(o.faithful, o.viewer, o.ground, o.script, o.keys, o.scenario)) {
        return fail("--mcp cannot be combined with faithful or another boot mode");
    }
    if (o.faithful && any(o.scenario, o.scenario_check, o.scenario_dir)) {
        return fail("--scenario is a test tool; faithful runs never take it");
    }
    if (o.faithful && o.save) return fail("--save needs --scenario FILE --scenario-check");
    if (o.scenario_check && !o.scenario) return fail("--scenario-check needs --scenario FILE");
    if (o.save && !o.scenario_check) return fail("--save needs --scenario FILE --scenario-check");
    if (o.scenario && any(o.viewer, o.ground, o.script, o.keys, o.seeds, o.pokes, o.party,
                          o.transport, o.speaker, o.dump, o.disk, o.now, o.seed)) {
        return fail("--scenario cannot be combined with another boot or replay mode");
    }
    // Either one of the pair demands all three, so below this point a given --script implies
    // --dump and --faithful.
    if (any(o.script, o.dump) && !(o.script && o.dump && o.faithful)) {
        return fail("--script and --dump go together and need --faithful");
    }
    if (o.party && !o.ground) return fail("--party needs --ground");
    // Testing --ground and --script is enough for the four options in the message, because the
    // rule above has already secured the other two.
    if (o.now && !(o.ground && o.script)) {
        return fail("--now needs --ground --faithful --script F --dump D");
    }
    if (o.save_fault && !o.save_at) return fail("--save-fault needs --save-at K");
    constexpr std::string_view kLockstepNeeds =
        "lockstep needs --faithful --keys F --seeds F --state F";
    // Any one of these three marks a lockstep run, which then needs keys, seeds, state and
    // --faithful together; --pokes stays optional.
    if (any(o.keys, o.seeds, o.pokes)) {
        if (!(o.keys && o.faithful && o.seeds && o.state)) return fail(std::string(kLockstepNeeds));
        if (any(o.script, o.dump, o.seed, o.disk, o.ground, o.viewer, o.mouse)) {
            return fail("lockstep cannot be combined with viewer/ground/legacy harness options");
        }
    } else {
        // --state serves two modes, so outside lockstep it passes only with --scenario-check. The
        // other three belong to lockstep alone.
        if ((o.state && !o.scenario_check) || any(o.transport, o.speaker, o.save_at)) {
            return fail(std::string(kLockstepNeeds));
        }
        // Reached only without lockstep options, so --script is the one remaining use of
        // --faithful.
        if (o.faithful && !o.script) {
            return fail("unknown argument --faithful (the game has one mode)");
        }
    }
    return {};
}

}  // namespace app::main
