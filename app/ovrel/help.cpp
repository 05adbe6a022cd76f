/*
 * Assembles the help text for the current screen and breaks text into plain ASCII lines of limited
 * width. The text is a fixed key summary, the screen's name, the choices of a pending decision,
 * the document rows that match the screen, and the guides cut from the same document. Rows are
 * picked by screen name and then reordered by a keyword taken from the scene's state, so the most
 * relevant come first. Wrapping is a separate step that works on any text: characters are replaced
 * first, then each line is split into words.
 */
#include "app/ovrel/help.h"

#include <algorithm>
#include <array>

#include "app/ovrel/journal.h"
#include "engine/core/utf8.h"
#include "engine/play/decision.h"

namespace app::help {

namespace {

// No-break spaces such as 0xA0 and 0x202F count as well, so a line can break at them.
bool is_space(char32_t c) {
    static constexpr std::array<char32_t, 9> kOthers = {0x20,   0x85,   0xA0,   0x1680, 0x2028,
                                                        0x2029, 0x202F, 0x205F, 0x3000};
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x2000 && c <= 0x200A) ||
           std::ranges::find(kOthers, c) != kOthers.end();
}

// Marks dropped and typographic characters replaced.
std::u32string plain(std::u32string_view text) {
    // Has to run before wrapping, because an arrow or a "less or equal" sign grows to two
    // characters and would upset the width count.
    std::u32string out;
    for (const char32_t c : text) {
        switch (c) {
            case U'#':
            case U'*':
            case U'`':
                break;
            case 0x2014:
            case 0x2013:
                out += U'-';
                break;
            case 0x2192:
                out += U"->";
                break;
            case 0x2018:
            case 0x2019:
                out += U'\'';
                break;
            case 0x201C:
            case 0x201D:
                out += U'"';
                break;
            case 0xD7:
                out += U'x';
                break;
            case 0x2264:
                out += U"<=";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string ascii(std::u32string_view line) {
    std::string out;
    // One output byte per character, so the widths counted on the 32-bit text also hold for the
    // result.
    for (const char32_t c : line) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// One input line wrapped greedily at `width`, words longer than it cut into pieces.
void wrap_line(std::u32string_view line, std::size_t width, std::vector<std::string>& out) {
    // Needs a width of at least 1: with 0 the pieces below would be empty and p would not advance.
    // plain_lines raises it.
    std::u32string current;
    bool emitted = false;
    const auto emit = [&] {
        out.push_back(ascii(current));
        current.clear();
        emitted = true;
    };
    for (std::size_t at = 0; at < line.size();) {
        if (is_space(line[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < line.size() && !is_space(line[end])) ++end;
        for (std::size_t p = at; p < end;) {
            // At width 5, "abcdefg hi" gives the pieces "abcde", "fg" and "hi", and the lines
            // "abcde" and "fg hi". A full-width piece leaves no room, so the rest of a cut word
            // starts a new line and gets no space put inside it.
            const std::u32string_view piece = line.substr(p, std::min(width, end - p));
            p += piece.size();
            if (!current.empty() && current.size() + 1 + piece.size() <= width) {
                current += U' ';
                current += piece;
            } else {
                if (!current.empty()) emit();
                current = piece;
            }
        }
        at = end;
    }
    // A line without words still gives one empty string, which keeps the gaps between paragraphs.
    if (!current.empty() || !emitted) emit();
}

}  // namespace

std::vector<std::string> plain_lines(std::string_view text, std::size_t width) {
    width = std::max<std::size_t>(width, 1);
    const std::u32string all = plain(engine::utf8::scalars(text));
    std::vector<std::string> out;
    // A view into all, which must outlive the loop; the lines pushed to out are copies.
    std::u32string_view rest = all;
    while (true) {
        const std::size_t lf = rest.find(U'\n');
        std::u32string_view line = rest.substr(0, lf);
        // A carriage return is cut only before a line feed; elsewhere wrap_line treats it as a
        // space.
        if (lf != std::u32string_view::npos && line.ends_with(U'\r')) line.remove_suffix(1);
        wrap_line(line, width, out);
        if (lf == std::u32string_view::npos) break;
        rest.remove_prefix(lf + 1);
        // "a\n" gives one line and "a\n\n" gives "a" and an empty one, while an empty text gives a
        // single empty line.
        if (rest.empty()) break;  // a final line feed starts no further line
    }
    return out;
}

namespace {

using ks1::scene::Scene;
using ks1::scene::ScreenKind;

// No line feed follows the last sentence, because help_text adds the blank line itself.
constexpr std::string_view kKeyboardSummary =
    "Keyboard shortcuts\n"
    "E: End turn. Carry out standing orders, then finish.\n"
    "O: Carry out orders; keep the turn.\n"
    "Tab / Shift+Tab: Next / previous thug in sight on this screen.\n"
    "F / Enter: Fire at the target.\n"
    "1-5: Select a Skyfarer. R: Reload. L: Light, the first carried torch or lamp on or off.\n"
    "M: Menu on the square cursor or target; otherwise the selected portrait.\n"
    "Menu: press an item's letter, Enter for the highlighted action, Esc to close.\n"
    "X: Choose a square. Arrows move the cursor. Enter walks there. M opens its menu. X / Esc "
    "cancels.\n"
    "Arrows / keypad: Walk, eight ways. PgUp NE, End SW, PgDn SE; keypad 7 / Ctrl+Home NW.\n"
    "F1-F5: Character records. Esc: Back.\n"
    "=: Swap hand. Q: Semi / full auto.\n"
    "T: Choose grenade; E / C / R chooses its type. Then Tab, M, T at a thug, or X, arrows, M, "
    "T at a square.\n"
    "H: Hold here. Shift+H: Hold to interrupt. Ctrl+H: Hold fire. + / -: Tactical points.\n"
    "Round start: Space / O chooses us first; N chooses them first.\n"
    "Without a thug in sight on this screen, Tab / Shift+Tab selects the next / previous "
    "Skyfarer.\n"
    "P: Break / regroup. O when grouped: Marching order.\n"
    "C: Converse. I: Take / use items. V: Vehicle.\n"
    "G: Game menu. Starport list: Save.\n"
    "Menus / lists: Arrows, Enter, Esc.\n"
    "[ / ]: Older / newer log line. Shift+L: Long log.\n"
    "Home: Follow. ?: Help. F12: Ovrel.\n"
    "F11: Fullscreen. Ctrl+S: Pixel shape. Ctrl+Shift+L: Testing scenarios.\n"
    "Hide and the portrait's Use / Give entries are unfinished. Use I for items or P in a "
    "character record to give.";

// The text between two markers: empty without the first, to the end without the second.
std::string_view between(std::string_view document, std::string_view from, std::string_view to) {
    const std::size_t start = document.find(from);
    if (start == std::string_view::npos) return {};
    // The second marker is sought only after the first, and neither is part of the result. The
    // result points into the document and is valid only as long as that is.
    std::string_view rest = document.substr(start + from.size());
    return rest.substr(0, rest.find(to));
}

std::string join(const std::vector<std::string>& texts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += separator;
        out += texts[i];
    }
    return out;
}

}  // namespace

std::string_view kind_name(ScreenKind kind) {
    // Indexed by the enum's value without a range check, so the order must follow ScreenKind. The
    // names also serve as row tags in screen_row, so changing one here changes which document rows
    // match.
    static constexpr std::array<std::string_view, 7> kNames = {
        "Picture", "Startup", "Cg", "Ground", "Intro", "Record", "Space"};
    return kNames[static_cast<std::size_t>(kind)];
}

std::vector<std::string> available_choices(const engine::play::Decision* decision) {
    std::vector<std::string> out;
    // A combat turn yields no choices here, and help_text leaves out the heading for it too.
    if (!decision || decision->kind == engine::play::kCombatTurn) return out;
    for (const auto& option : decision->options)
        if (option.enabled) out.push_back(option.label);
    if (const auto& list = decision->list) {
        for (const auto& row : list->rows)
            if (row.enabled) out.push_back(engine::play::row_text(row.label));
        if (!list->increase.empty()) out.emplace_back("+");
        if (!list->decrease.empty()) out.emplace_back("-");
        // Added for any list, even one with no enabled row, and placed after the optional "+" and
        // "-".
        out.emplace_back("OK");
    }
    return out;
}

std::optional<std::pair<std::string, std::string>> screen_row(std::string_view line,
                                                              std::string_view kind,
                                                              bool starport) {
    const std::vector<std::string> f = journal::parse_row(line);
    // Fields 1 and 3 are used below; a row with fewer than five is rejected whole.
    if (f.size() < 5) return std::nullopt;
    const std::string tag = "`" + std::string(kind) + "`";
    // The closing backtick makes the match exact, so a longer name that begins with the same
    // letters isn't taken. At a starport, rows that mention its panel pass whatever their tag.
    if (!f[1].starts_with(tag) && !(starport && f[1].find("starport panel") != std::string::npos))
        return std::nullopt;
    return std::pair{f[1], f[3]};
}

std::vector<std::string> mode_sections(const Scene& scene, std::string_view document) {
    // Events 9 and 10 count only on these two screen kinds. The flag outranks the combat state
    // when the keyword is chosen and also widens the row filter.
    const bool starport = (scene.kind == ScreenKind::Ground || scene.kind == ScreenKind::Picture) &&
                          (scene.event == 9 || scene.event == 10);
    std::string_view keyword;
    if (starport)
        keyword = "starport";
    else if (scene.kind == ScreenKind::Ground)
        keyword = scene.combat.present ? (scene.combat.encounter ? "squad fight" : "grouped")
                                       : (scene.in_combat ? "1990 real-time" : "grouped");
    else
        keyword = scene.station ? "stations" : "flight";

    std::vector<std::pair<std::string, std::string>> rows;
    // Stops where the first guide begins, so guide text can't be mistaken for rows.
    std::string_view section = between(document, "## H.", "## 1.");
    while (!section.empty()) {
        const std::size_t lf = section.find('\n');
        if (auto row = screen_row(section.substr(0, lf), kind_name(scene.kind), starport))
            rows.push_back(std::move(*row));
        if (lf == std::string_view::npos) break;
        section.remove_prefix(lf + 1);
    }
    // Moves the rows with the keyword to the front and drops none. Stability keeps document order
    // within both groups, so rows A, B, C with only C matching come out as C, A, B.
    std::ranges::stable_partition(
        rows, [&](const auto& row) { return row.first.find(keyword) != std::string::npos; });
    std::vector<std::string> out;
    for (auto& row : rows) out.push_back(std::move(row.second));
    return out;
}

std::vector<std::string> mode_sections(const Scene& scene) {
    return mode_sections(scene, knowledge_document());
}

std::string help_text(const Scene& scene, const engine::play::Decision* decision,
                      std::string_view document) {
    std::string out(kKeyboardSummary);
    out += "\n\nCurrent screen: ";
    out += kind_name(scene.kind);
    // Tests the kind again so that a combat turn gets no "Available now" label with nothing after
    // it.
    if (decision && decision->kind != engine::play::kCombatTurn)
        out += "\n\nAvailable now: " + join(available_choices(decision), ", ");
    out += "\n\n" + join(mode_sections(scene, document), "\n\n");
    // The "1. " is written by hand because between leaves out the marker that contains it; the
    // guides then run up to section J.
    out += "\n\nGuides\n\n1. ";
    out += between(document, "## 1. ", "## J.");
    return out;
}

std::string help_text(const Scene& scene, const engine::play::Decision* decision) {
    return help_text(scene, decision, knowledge_document());
}

}  // namespace app::help
