/*
 * Turns a numbered message, stored as tokens that index a word list, into wrapped lines and draws
 * them in the text window. load_message takes both parsed files from the cache or reads them, then
 * passes the tokens to expand_message. show_message_lines draws the lines and advances the line
 * counter in the data segment, which is how one text can continue below another. get_message
 * exposes that step directly, while say_message first sets the colour and the target and, for the
 * message box, also records the words as a note. Failures travel back as Results, and every exit
 * must close the draw scopes it opened.
 */
#include "ks1/ground/dialogue/dialogue.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "engine/core/latin1.h"
#include "engine/data/msg.h"
#include "ks1/display/pages.h"
#include "ks1/display/text.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/machine/memory_access.h"

namespace ks1::dialogue {

namespace {

constexpr std::uint8_t kWordEnd = '^';
constexpr std::uint8_t kListEnd = '@';
constexpr std::uint16_t kInvalidToken = 0xFFFF;
// From here up a token is negative as a signed word and carries one character instead of a
// dictionary index.
constexpr std::uint16_t kFirstCharToken = 0x8000;
// Messages 0 to 4 are printed bare; from 5 on the text is wrapped in double quotes.
constexpr std::int16_t kFirstQuoted = 5;
constexpr std::size_t kPreviewTokens = 6;
constexpr std::size_t kPreviewFrom = 8;
constexpr std::uint8_t kQuote = '"';
constexpr std::uint8_t kSayColour = 6;

const std::string kDictionaryBudget = "dialogue: dictionary budget exceeded";

// The three dictionary budgets, word by word.
class WordBudget {
public:
    // Charges one word. The count is tested before it grows, so word 32768 is still accepted and
    // the next is refused; a word of exactly 1024 bytes passes.
    Result<void> add(std::size_t bytes) {
        if (count_ == kWordLimit || bytes > kWordBytes) return engine::fail(kDictionaryBudget);
        total_ += bytes;
        if (total_ > kDictionaryBytes)
            return engine::fail("dialogue: dictionary byte budget exceeded");
        ++count_;
        return {};
    }

private:
    std::size_t count_ = 0;
    std::size_t total_ = 0;
};

// Folds ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view name) {
    std::string out(name);
    std::ranges::transform(out, out.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return out;
}

void append(Bytes& line, std::string_view text) {
    line.insert(line.end(), text.begin(), text.end());
}

// The dictionary of SKYF.DAT after its terminator and budget checks.
Result<std::vector<Bytes>> read_words(ByteView file) {
    // The first '@' ends the list and must directly follow a '^'. For "a^b^@" pos is 4, and the
    // budget check gets "a^b": leaving off the last '^' keeps an empty third word from being
    // counted.
    const auto at = std::ranges::find(file, kListEnd);
    if (at == file.end()) return engine::fail("SKYF.DAT: missing terminator");
    const auto pos = static_cast<std::size_t>(at - file.begin());
    if (pos == 0 || file[pos - 1] != kWordEnd) return engine::fail("SKYF.DAT: unterminated word");
    if (auto checked = check_dictionary_budget(file.first(pos - 1)); !checked)
        return engine::fail(checked.error());
    auto dictionary = engine::bin::read_dictionary(file);
    if (!dictionary) return engine::fail("SKYF.DAT: " + dictionary.error().to_text());
    return std::move(dictionary->words);
}

}  // namespace

// Reads from the overlay when the game has one, otherwise from the plain game files. A missing
// file gets its own wording with the name in lower case; other errors keep the name as given.
Result<Bytes> read_game_file(const GroundGame& game, std::string_view name) {
    const engine::files::GameFiles& files =
        game.overlay ? static_cast<const engine::files::GameFiles&>(*game.overlay) : *game.files;
    auto bytes = files.read_limited(name, kFileBudget);
    if (bytes) return std::move(*bytes);
    if (bytes.error().kind == engine::files::IoErrorKind::NotFound)
        return engine::fail("unable to open file " + lower(name));
    return engine::fail(fmt::format("{}: {}", name, bytes.error().to_text()));
}

// Splits at each '^' and charges every stretch between them. Text after the last '^' is a word
// too, so empty input counts as one empty word.
Result<void> check_dictionary_budget(ByteView bytes) {
    WordBudget budget;
    std::size_t start = 0;
    for (;;) {
        const auto end = static_cast<std::size_t>(
            std::find(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end(), kWordEnd) -
            bytes.begin());
        if (auto added = budget.add(end - start); !added) return added;
        if (end == bytes.size()) return {};
        start = end + 1;
    }
}

// Builds lines greedily: a token's whole piece goes on the current line if it fits and otherwise
// starts the next, so words are never split. Printing returns every line in `lines`; other modes
// leave the unfinished one in `last`.
Result<Expanded> expand_message(std::span<const std::uint16_t> tokens, std::span<const Bytes> words,
                                std::uint16_t width_word, std::int16_t m, std::uint16_t mode) {
    if (tokens.size() > kTokenLimit) return engine::fail("dialogue: token budget exceeded");
    WordBudget budget;
    for (const Bytes& word : words)
        if (auto added = budget.add(word.size()); !added) return engine::fail(added.error());

    // The width is taken as signed: 192 gives 32 characters, while a word of 0x8000 or more gives
    // a negative width in which no piece fits.
    const std::int64_t width = static_cast<std::int16_t>(width_word) / 6;
    const bool quoted = m >= kFirstQuoted;
    Expanded out;
    Bytes line;
    if (quoted) line.push_back(kQuote);
    // Quotes and the preview's dots are charged up front, so adding them at the end cannot pass
    // the byte budget.
    std::int64_t reserve = (quoted ? 2 : 0) + (mode == kPreview ? 3 : 0);
    // A preview of 8 or more tokens is cut to the first 6; one of 7 is considered whole.
    const std::size_t used =
        mode != kPrint && tokens.size() >= kPreviewFrom ? kPreviewTokens : tokens.size();
    const auto byte_budget = [&](std::int64_t s) -> Result<void> {
        if (s > static_cast<std::int64_t>(kExpandedBytes) - reserve)
            return engine::fail("dialogue: expanded byte budget exceeded");
        return {};
    };
    for (std::size_t p = 0; p < used; ++p) {
        const std::uint16_t token = tokens[p];
        Bytes piece;
        bool space_before = false;
        // Must come before the character test, whose range includes FFFFh and would turn it into
        // byte 1.
        if (token == kInvalidToken) {
            append(piece, "<invalid> ");
        } else if (token >= kFirstCharToken) {
            // The character is the token negated: FFD2h gives 2Eh, a full stop. It joins the word
            // before it without a space and brings its own space after it.
            piece.push_back(static_cast<std::uint8_t>((0x10000u - token) & 0xFF));
            piece.push_back(' ');
        } else {
            if (token >= words.size())
                return engine::fail(fmt::format("dialogue: invalid dictionary index {}", token));
            piece = words[token];
            // Each dictionary word except a leading one brings its space in front, even after a
            // character token, so two spaces separate a full stop from the next word.
            space_before = p > 0;
        }
        const auto s = static_cast<std::int64_t>(piece.size() + (space_before ? 1 : 0));
        // The leading space counts towards the fit. With width 32, a line of 27 takes a
        // four-letter word (27 + 5 = 32), but a five-letter one wraps.
        if (static_cast<std::int64_t>(line.size()) + s > width) {
            // A preview is a single line, so the first piece that does not fit ends it.
            if (mode == kPreview) break;
            if (auto ok = byte_budget(s); !ok) return engine::fail(ok.error());
            if (out.lines.size() >= kLineLimit)
                return engine::fail("dialogue: line budget exceeded");
            out.lines.push_back(std::move(line));
            line.clear();
        } else if (auto ok = byte_budget(s); !ok) {
            return engine::fail(ok.error());
        }
        // The space is kept after a wrap too, so a continued line opened by a dictionary word
        // starts with a blank; say_message relies on this when joining lines.
        if (space_before) line.push_back(' ');
        line.insert(line.end(), piece.begin(), piece.end());
        reserve += s;
    }
    // The dots are added even when nothing was cut, and neither they nor the closing quote are
    // tested against the width, so a preview can run up to four characters over.
    if (mode == kPreview) append(line, "...");
    if (quoted) line.push_back(kQuote);
    // The last line is stored even if empty, so printing always yields at least one line.
    if (mode == kPrint)
        out.lines.push_back(std::move(line));
    else
        out.last = std::move(line);
    return out;
}

namespace {

constexpr std::string_view kMessagesKey = "dialogue: SKYF.MSG";
constexpr std::string_view kWordsKey = "dialogue: SKYF.DAT";

// Message m of SKYF.MSG with SKYF.DAT's words, laid out for the text window.
Result<Expanded> load_message(GroundGame& game, std::int16_t m, std::uint16_t mode) {
    // Both files parsed once per version of each; read and checked in this order otherwise.
    const std::optional<std::uint64_t> msg_stamp = state::game_file_stamp(game, "SKYF.MSG");
    const std::optional<std::uint64_t> dat_stamp = state::game_file_stamp(game, "SKYF.DAT");
    auto messages = state::kept_parse<engine::msg::Messages>(game, kMessagesKey, msg_stamp);
    auto words = state::kept_parse<std::vector<Bytes>>(game, kWordsKey, dat_stamp);
    // If either parse is absent, both files are read again, so the message file's errors are
    // reported before the dictionary's.
    if (!messages || !words) {
        auto msg_file = read_game_file(game, "SKYF.MSG");
        if (!msg_file) return engine::fail(msg_file.error());
        auto dat_file = read_game_file(game, "SKYF.DAT");
        if (!dat_file) return engine::fail(dat_file.error());
        auto parsed = engine::msg::read_messages(*msg_file);
        if (!parsed) return engine::fail("SKYF.MSG: " + parsed.error().to_text());
        auto listed = read_words(*dat_file);
        if (!listed) return engine::fail(listed.error());
        messages = std::make_shared<const engine::msg::Messages>(std::move(*parsed));
        words = std::make_shared<const std::vector<Bytes>>(std::move(*listed));
        // Stored under the stamps taken before the files were read, not under stamps taken
        // afterwards.
        state::keep_parse(game, kMessagesKey, msg_stamp, messages);
        state::keep_parse(game, kWordsKey, dat_stamp, words);
    }
    // A negative number names no message either.
    if (m < 0 || static_cast<std::size_t>(m) >= messages->messages.size())
        return engine::fail(fmt::format("dialogue: invalid message index {}", m));
    // The width is read on each call because only the parsed files are kept, not the layout; a
    // changed window takes effect at once.
    return expand_message(messages->messages[static_cast<std::size_t>(m)], *words,
                          static_cast<std::uint16_t>(state::peek_ds(game, kWindowWidth, 2)), m,
                          mode);
}

}  // namespace

namespace {

// get_message, and the lines it printed into `printed` when asked for.
Result<std::optional<Bytes>> show_message_lines(GroundGame& game, std::int16_t m, bool reset,
                                                std::uint16_t mode, std::vector<Bytes>* printed) {
    state::enter_draw(game, "get_message");
    auto expanded = load_message(game, m, mode);
    if (!expanded) {
        render::end_draw_present(game, "get_message");  // closed on the error path too
        return engine::fail(expanded.error());
    }

    state::enter_draw(game, "print_message");
    // Without the reset, printing continues below the lines already counted.
    if (reset) state::poke_ds_byte(game, kLineCount, 0);
    const auto flags = [&] { return state::peek_ds(game, menu::kTextFlags, 1); };
    // Bit 0 is set only while the lines are printed. The flags are read again before it is
    // cleared, so changes to the other bits in between survive.
    state::poke_ds_byte(game, menu::kTextFlags, flags() | 1u);
    const auto top = static_cast<std::int16_t>(state::peek_ds(game, kWindowTop, 2));
    const auto left = static_cast<std::int16_t>(state::peek_ds(game, kWindowLeft, 2));
    for (const Bytes& line : expanded->lines) {
        // The counter is reread for each line and gives its row: with top 57 and count 2 the text
        // goes to 57 + 16 = 73.
        const std::uint32_t count = state::peek_ds(game, kLineCount, 1);
        menu::print_at(game, line, top + 8 * static_cast<std::int32_t>(count), left + 8);
        state::poke_ds_byte(game, kLineCount, count + 1);
    }
    render::end_draw_present(game, "print_message");
    state::poke_ds_byte(game, menu::kTextFlags, flags() & 0xFEu);
    render::end_draw_present(game, "get_message");
    // Handed over only after drawing, since the move empties the lines.
    if (printed) *printed = std::move(expanded->lines);
    return std::move(expanded->last);
}

}  // namespace

Result<std::optional<Bytes>> get_message(GroundGame& game, std::int16_t m, bool reset,
                                         std::uint16_t mode) {
    return show_message_lines(game, m, reset, mode, nullptr);
}

Result<void> say_message(GroundGame& game, std::int16_t m, bool box) {
    state::enter_draw(game, "say_message");
    menu::set_text_colour(game, kSayColour);
    if (box) {
        render::dismiss_message(game, false);
        std::vector<Bytes> said;
        if (auto shown = show_message_lines(game, m, true, kPrint, &said); !shown) {
            render::end_draw_present(game, "say_message");
            return engine::fail(shown.error());
        }
        render::show_back_rect(game, 169, 0, 31, 24);
        // Set only once the text has been printed, so a failed message starts no new deadline.
        state::poke_ds_dword(game, render::kMessageDeadline,
                             state::get_ticks(game) + render::kMessageTicks);
        // What the message box now says, as every text it shows is noted (an agent reads the
        // words a person says here).
        Bytes text;
        for (const Bytes& line : said) {
            // Wrapped lines mostly carry their own leading space; one is added only for a line
            // opened by a character token, so words neither run together nor gain a double gap.
            if (!text.empty() && !line.empty() && line.front() != ' ') text.push_back(' ');
            text.insert(text.end(), line.begin(), line.end());
        }
        state::record_note(game, engine::latin1::to_utf8(text));
    } else {
        render::select_page(game, true);
        menu::draw_ground_ly_item(game, 1, 54, 0);
        if (auto shown = get_message(game, m, true, kPrint); !shown) {
            // The page selection must be undone on this path too, or later drawing would stay on
            // the page chosen above.
            render::select_page(game, false);
            render::end_draw_present(game, "say_message");
            return engine::fail(shown.error());
        }
        render::select_page(game, false);
    }
    render::end_draw_present(game, "say_message");
    return {};
}

}  // namespace ks1::dialogue
