/*
 * Carries out the jump routine's requests on the running game and adds the ui-mode map, its
 * message boxes and the jump animation. run_jump_menu copies the party block and view words, lets
 * jump::jump_menu work on them and writes the outcome back. For each request perform_op first puts
 * the copies into the game and, on success, reads them back, so both sides agree between requests.
 * Menu requests may open a refusal or confirmation box, and the animation sends its own requests
 * through the same host. A cancelled map travels as an error through the routine, and
 * run_jump_menu turns it into a normal return.
 */
#include "ks1/space/jump_host.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "engine/core/panic.h"
#include "engine/core/utf8.h"
#include "engine/present/fb.h"
#include "engine/present/prim.h"
#include "engine/present/text.h"
#include "ks1/space/encounters.h"
#include "ks1/space/jump_refusal.h"
#include "ks1/space/select_rect.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_prompts.h"
#include "ks1/space/space_text.h"
#include "ks1/space/system_objects.h"
#include "ks1/space/system_view.h"

namespace ks1::jump_host {
namespace {

// Widths compare as 16-bit signed values.
std::int16_t width_of(const SpaceGame& game, engine::ByteView text) {
    return static_cast<std::int16_t>(state::space_text_width(game, text));
}

bool ends_clause(const engine::Bytes& word) {
    // Neighbouring spaces in the text produce empty words, for which back() would be invalid.
    if (word.empty()) return false;
    const std::uint8_t c = word.back();
    return c == ',' || c == '.' || c == ':' || c == ';';
}

// The range is half open: from 2 to 4 joins words 2 and 3 with one space between them.
engine::Bytes join(const std::vector<engine::Bytes>& words, std::size_t from, std::size_t to) {
    engine::Bytes line;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) line.push_back(' ');
        line.insert(line.end(), words[i].begin(), words[i].end());
    }
    return line;
}

}  // namespace

// Fills each line with as many words as fit, then may shorten it to end at a punctuation mark.
// Joining the returned lines with single spaces gives the text again, since no word is dropped.
std::vector<engine::Bytes> wrap_text(const SpaceGame& game, engine::ByteView text,
                                     std::int16_t width) {
    // Starting with one empty word keeps back() valid and makes an empty text come out as a single
    // empty line.
    std::vector<engine::Bytes> words(1);
    for (const std::uint8_t c : text) {
        if (c == ' ')
            words.emplace_back();
        else
            words.back().push_back(c);
    }
    std::vector<engine::Bytes> lines;
    std::size_t k = 0;
    while (k < words.size()) {
        // A word wider than the limit therefore gets a line of its own, and k moves on in every
        // round, which ends the loop.
        std::size_t end = k + 1;  // the first word is always taken
        while (end < words.size() && width_of(game, join(words, k, end + 1)) <= width) ++end;
        // The last line is left alone, and so is a line that already ends a clause.
        if (end < words.size() && !ends_clause(words[end - 1])) {
            for (std::size_t j = end - 1; j > k; --j) {
                if (!ends_clause(words[j - 1])) continue;
                // Only the nearest clause end is tried, and only if it leaves at least half the
                // width filled: with a limit of 216, the shortened line must measure 108 or more.
                // Otherwise the full line stays.
                if (width_of(game, join(words, k, j)) >= width / 2) end = j;
                break;
            }
        }
        lines.push_back(join(words, k, end));
        k = end;
    }
    return lines;
}

namespace {

// The cells are not in ascending order; entry i receives word i of a SetWindow request.
constexpr std::uint16_t kWindowWords[4] = {0x49D2, 0x49BA, 0x49C6, 0x49BC};
constexpr std::uint16_t kSourceSegment = 0x49C4;  // 18884
constexpr std::uint16_t kTargetSegment = 0x49C0;  // 18880
constexpr std::uint16_t kSecondScroll = 0x0347;
constexpr std::uint16_t kStatusWord = 0x0351;
// The order must be that of JumpView::words(), because sync_view pairs the two by index. The fifth
// and sixth entries are the same cells as kSecondScroll and kStatusWord.
constexpr std::array<std::uint16_t, 8> kViewCells = {0x2796, 0x345A, 0x3454, 0x0345,
                                                     0x0347, 0x0351, 0x34B8, 0x0343};
constexpr std::size_t kPartyBytes = 3974;
constexpr std::uint8_t kKeyY = 21;
constexpr std::uint8_t kKeyEnter = 28;
constexpr std::uint8_t kKeyN = 49;
constexpr std::int32_t kScreenWidth = 320;
constexpr std::int32_t kScreenHeight = 200;
// The widest line a message box holds on the screen: its frame and margins take 16 pixels.
constexpr std::int16_t kBoxMaxInner = kScreenWidth - 16;

using engine::Bytes;
using engine::ByteView;

Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

Bytes concat(std::initializer_list<ByteView> parts) {
    Bytes out;
    for (const ByteView p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Decides who gets boxes that wait for a key, the cancel handling and the returned fuel. An
// observer or an agent-driven host counts as not human even in ui mode.
bool human(const SpaceGame& game) {
    return game.ui_mode && !game.observer && !game.host->agent_driven();
}

std::uint8_t fuel_of(const SpaceGame& game) {
    return game.party.size() > jump::kFuelByte ? game.party[jump::kFuelByte] : 0;
}

std::uint8_t current_system(const SpaceGame& game) {
    return game.party.size() > jump::kSystemByte ? game.party[jump::kSystemByte] : 0;
}

// Glyphs of the space font from (y, x) in the colour, each advancing by its width; glyphs that
// would leave the screen are skipped. The pen x after the text. An unshadowed character takes
// the style's colour and mode, so they are set first; callers restore the style.
std::int32_t draw_glyphs(SpaceGame& game, ByteView text, std::int32_t y, std::int32_t x,
                         std::uint8_t colour) {
    const std::uint32_t page = state::space_draw_page(game);
    game.assets.style.colour = colour;
    game.assets.style.mode = 0;
    for (const std::uint8_t c : text) {
        const std::int32_t w = state::space_text_width(game, ByteView(&c, 1));
        // A skipped glyph still moves the pen. With glyphs 8 wide and a start at -5, the first is
        // left out and the second is drawn at 3.
        if (x >= 0 && x + w <= kScreenWidth && y >= 0 && y < kScreenHeight)
            engine::text::draw_char(game.assets.fb, 0, page, game.assets.font, c, y, x,
                                    game.assets.style, colour, false, colour);
        x += w;
    }
    return x;
}

// A fill cut to the screen, in the given write mode.
void clipped_fill(SpaceGame& game, std::int32_t y, std::int32_t x, std::int32_t h, std::int32_t w,
                  std::uint8_t colour, std::uint8_t mode = 0) {
    // The edges are cut before the size is worked out: y = -3 with height 10 gives rows 0 to 6. A
    // rectangle wholly off the screen returns before the fill.
    const std::int32_t top = std::max(y, 0), left = std::max(x, 0);
    const std::int32_t bottom = std::min(y + h, kScreenHeight);
    const std::int32_t right = std::min(x + w, kScreenWidth);
    if (bottom <= top || right <= left) return;
    engine::prim::fill_rect(game.assets.fb, 0, state::space_draw_page(game), top, left,
                            bottom - top, right - left, colour, mode);
}

// Called once a box has its answer and on each animation frame for a human, so that a key or click
// already dealt with does not act a second time.
void clear_input(SpaceGame& game) {
    state::space_poke_byte(game, state::kSpaceKeyByte, 0);
    state::space_poke_byte(game, state::kSetAsideKey, 0);
    state::space_poke_word(game, state::kMouseMask, 0);
}

// The page of a page segment's high byte.
std::int16_t page_of(const SpaceGame& game, std::uint16_t segment_cell) {
    // The high byte of the little-endian word is at cell + 1, and its bits 1 to 3 are the page: a
    // segment of 0xA200 gives 0xA2 >> 1 = 0x51, and & 7 leaves page 1.
    return static_cast<std::int16_t>(
        (state::space_peek_byte(game, static_cast<std::uint16_t>(segment_cell + 1)) >> 1) & 7);
}

void page_copy(SpaceGame& game, const std::array<std::int16_t, 4>& r, bool back) {
    // The toggle's low bit exchanges the two cells: with f = 4, 0x49C4 ^ 4 is 0x49C0 and 0x49C0 |
    // 4 is 0x49C4. With back set, the pages found this way are exchanged once more.
    const std::uint16_t f = (state::space_peek_byte(game, state::kPageToggleByte) & 1) != 0 ? 4 : 0;
    std::int16_t from = page_of(game, static_cast<std::uint16_t>(kSourceSegment ^ f));
    std::int16_t to = page_of(game, static_cast<std::uint16_t>(kTargetSegment | f));
    if (back) std::swap(from, to);
    state::copy_rect(game, from, r[0], r[1], r[2], r[3], to, r[0], r[1]);
}

// The in-system view drawn again after the jump screen, as the routine's ending does.
void redraw_in_system(SpaceGame& game) {
    state::back_buffer(game);
    state::space_draw_station_item(game, 21, 0, 0);
    render::draw_in_system(game, -1);
    state::space_cursor_hide(game);
    // The scroll word is 0xFFFF while the view is updated and goes back to 0 before the last
    // status glyph, the same order as at the end of jump_menu.
    state::space_poke_word(game, state::kScrollDirection, 0xFFFF);
    state::space_poke_word(game, kSecondScroll, 0xFFFF);
    const auto status = static_cast<std::int16_t>(state::space_peek_word(game, kStatusWord));
    if (state::update_system_view(game, true)) state::draw_status_glyph(game, status, 7);
    state::space_draw_ship_marker(game, 0);
    state::update_view_quarter(game);
    state::space_present_frame_hooked(game);
    state::space_poke_word(game, state::kScrollDirection, 0);
    state::draw_status_glyph(
        game, static_cast<std::int16_t>(state::space_peek_word(game, kStatusWord)), 9);
    page_copy(game, {0, 0, 200, 40}, false);
}

struct MapTables {
    jump::JumpTables tables;
    jump::JumpMenu menu;
};

// A failure of either reader gives an empty result instead of an error; the callers then draw the
// plain label rows and run the menu without a confirmation.
std::optional<MapTables> map_tables(const SpaceGame& game, ByteView party) {
    auto tables = jump::read_system_rows(game.image);
    if (!tables) return std::nullopt;
    auto menu = jump::read_menu_tables(party, *tables);
    if (!menu) return std::nullopt;
    return MapTables{std::move(*tables), std::move(*menu)};
}

// Runs the menu until there is an answer that stands. A human's choice has to be confirmed, and a
// No leads back to the menu; a blocked jump leads to the refusal box.
engine::Result<std::int32_t> destination_menu(JumpHost& host, const jump::op::Menu& request,
                                              const std::optional<MapTables>& map) {
    SpaceGame& game = host.game;
    // From here on Print requests reach the screen again, since the map gives way to the in-system
    // view after the menu.
    host.map_shown = false;
    if (game.host->wants_decision()) {
        auto tables = jump::read_system_rows(game.image);
        if (!tables) return std::unexpected(std::move(tables.error()));
        game.prompt_labels = destination_labels(*tables, request.cells);
    }
    // Without a map the jump counts as not blocked here, so neither box appears; jump_menu still
    // applies its own blocked test.
    const bool blocked = map && map->menu.blocked != 0;
    const std::uint16_t refusal = map ? map->menu.refusal_code : jump::kNoFuel;
    const std::optional<jump::JumpTables> notice_tables =
        map ? std::optional(map->tables) : std::nullopt;
    std::int32_t answer = 0;
    if (blocked && human(game)) {
        // A human gets only the notice and no menu. The answer stays 0, a valid entry, so
        // jump_menu runs on to its ordinary ending while its blocked flag prevents the jump.
        confirm_back(game, refusal, notice_tables);
    } else {
        // The rectangle is x, y, width, height and must match the Cancel button that jump_map
        // paints at column 190, row 157.
        if (game.ui_mode) game.back_button = std::array<std::int16_t, 4>{190, 157, 52, 11};
        // With a human already handled above, this can be true only for an agent-driven host;
        // select_rect may then return nothing, which leads to the refusal box.
        const bool refusals = blocked && game.ui_mode && !game.observer;
        std::int16_t entry = request.initial;
        for (;;) {
            const auto taken = state::select_rect(game, request.cells, request.cells.size(), entry,
                                                  static_cast<std::uint8_t>(request.highlight),
                                                  static_cast<std::uint8_t>(request.normal),
                                                  ByteView(request.title), refusals);
            if (!taken) {
                confirm_back(game, refusal, notice_tables);
                answer = 0;
                break;
            }
            const auto e = static_cast<std::int16_t>(*taken);
            answer = e;
            // A negative answer, a missing map or a player who is not human ends the loop without
            // a confirmation.
            if (!map || e < 0 || !human(game)) break;
            const std::vector<std::uint8_t>& reachable = map->menu.reachable;
            if (static_cast<std::size_t>(e) >= reachable.size()) break;
            const jump::JumpTables& t = map->tables;
            const std::uint8_t position = reachable[static_cast<std::size_t>(e)];
            const std::uint8_t cur = current_system(game) & 7;
            const std::uint8_t target = t.position_systems[position];
            const auto target_row = static_cast<std::uint16_t>(t.rows[position].y);
            const auto current_row = static_cast<std::uint16_t>(t.rows[t.system_rows[cur]].y);
            // The two label rows travel in one number, the current one in the high half: rows 20
            // and 100 give 0x00140064. confirm_jump splits them again to keep its box off both
            // labels.
            if (confirm_jump(game, t.names[cur], t.names[target],
                             std::uint32_t{current_row} << 16 | target_row)) {
                game.jump_target = target;
                break;
            }
            // After a No the menu opens again on the entry that was just turned down.
            entry = e;
        }
    }
    // Both are cleared before the cancel return below, so neither outlives the menu.
    game.prompt_labels.clear();
    game.back_button.reset();
    // Answer -1 would make jump_menu go on with the cancel position from the image. For a human
    // the routine is stopped by an error instead, and the flag tells run_jump_menu that this was
    // no real failure.
    if (answer == -1 && human(game)) {
        host.map_cancelled = true;
        return engine::fail(cancelled_error());
    }
    return answer;
}

// The request's effect on the stage, with the map tables of decision mode.
engine::Result<std::int32_t> carry_out(JumpHost& host, JumpOp& request, JumpView& view,
                                       Bytes& party, const std::optional<MapTables>& map) {
    SpaceGame& game = host.game;
    namespace op = jump::op;
    // Menu, Random, UpdateView and ReadClock return values of their own; the other requests answer
    // 0 when they succeed.
    return std::visit(
        [&](auto& r) -> engine::Result<std::int32_t> {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, op::ShowHidden>) {
                state::back_buffer(game);
            } else if constexpr (std::is_same_v<T, op::SetWord18536>) {
                state::space_poke_word(game, state::kKeepOut, r.value);
            } else if constexpr (std::is_same_v<T, op::SetWindow>) {
                for (std::size_t i = 0; i < 4; ++i)
                    state::space_poke_word(game, kWindowWords[i], r.words[i]);
            } else if constexpr (std::is_same_v<T, op::DrawItem>) {
                state::space_draw_station_item(game, r.item, r.y, r.x);
            } else if constexpr (std::is_same_v<T, op::DrawRows>) {
                if (map) {
                    // The map is painted before the labels, because its cell fills would otherwise
                    // cover them.
                    jump_map(game, r.rows, r.rows.size(), map->menu.blocked, map->menu.refusal_code,
                             map->tables);
                    host.map_shown = true;
                }
                for (const jump::JumpRow& row : r.rows) {
                    if (row.colour == 0xFF) break;
                    if (row.label.empty()) continue;
                    state::space_print_at(game, row.label, row.y, row.x, row.colour);
                }
            } else if constexpr (std::is_same_v<T, op::SetColour>) {
                state::space_poke_byte(game, state::kTextColour,
                                       static_cast<std::uint8_t>(r.value));
            } else if constexpr (std::is_same_v<T, op::SetCursor>) {
                host.cursor_y = r.y;
                host.cursor_x = r.x;
            } else if constexpr (std::is_same_v<T, op::Print>) {
                const std::uint8_t colour = state::space_peek_byte(game, state::kTextColour);
                // While the map is shown, text the routine prints at column 137 is dropped, since
                // jump_map has already written its own two lines there. Only the system name at
                // row 2, column 4 gets through.
                if (!host.map_shown) {
                    host.cursor_x = static_cast<std::int16_t>(
                        state::space_print_at(game, r.text, host.cursor_y, host.cursor_x, colour));
                } else if (host.cursor_x == 4 && host.cursor_y <= 173) {
                    // The header; the cursor moves past it so the rest of its line is dropped.
                    host.cursor_x = static_cast<std::int16_t>(state::space_print_at(
                        game, concat({bytes_of("Jump map - you are at "), r.text}), host.cursor_y,
                        host.cursor_x, colour));
                }
            } else if constexpr (std::is_same_v<T, op::FillRect>) {
                state::space_fill_rect(game, r.y, r.x, r.height, r.width, r.colour);
            } else if constexpr (std::is_same_v<T, op::Present>) {
                state::space_present_frame_hooked(game);
                // During the animation each frame is handed over at once for a human, and input is
                // cleared so that keys pressed meanwhile do not act after it.
                if (host.in_animation && human(game)) {
                    state::space_hand_frame(game);
                    clear_input(game);
                }
            } else if constexpr (std::is_same_v<T, op::Menu>) {
                return destination_menu(host, r, map);
            } else if constexpr (std::is_same_v<T, op::Random>) {
                // Values above 32767 come back negative, 40000 as -25536; jump_menu casts to 16
                // unsigned bits before dividing and so gets 40000 again.
                return static_cast<std::int16_t>(state::space_random(game));
            } else if constexpr (std::is_same_v<T, op::LoadSystem>) {
                if (!game.files) return engine::fail("jump: no game files to load the system");
                auto loaded = state::load_system_sprites(game, *game.files, r.system);
                if (!loaded) return std::unexpected(std::move(loaded.error()));
            } else if constexpr (std::is_same_v<T, op::Arrive>) {
                state::arrive_in_system(game);
            } else if constexpr (std::is_same_v<T, op::DrawInSystem>) {
                render::draw_in_system(game, static_cast<std::int16_t>(r.value));
            } else if constexpr (std::is_same_v<T, op::HidePointer>) {
                state::space_cursor_hide(game);
            } else if constexpr (std::is_same_v<T, op::UpdateView>) {
                return state::update_system_view(game, true) ? 1 : 0;
            } else if constexpr (std::is_same_v<T, op::DrawStatus>) {
                state::draw_status_glyph(game, static_cast<std::int16_t>(r.row), r.colour);
            } else if constexpr (std::is_same_v<T, op::UpdateQuarter>) {
                state::update_view_quarter(game);
            } else if constexpr (std::is_same_v<T, op::CopyForward>) {
                page_copy(game, {r.row, r.column, r.rows, r.bytes}, false);
            } else if constexpr (std::is_same_v<T, op::CopyBack>) {
                page_copy(game, {r.row, r.column, r.rows, r.bytes}, true);
            } else if constexpr (std::is_same_v<T, op::Animate>) {
                // jump_animation calls perform again from inside this request. The flag is reset
                // before the result is looked at, so a failed animation does not leave it set.
                host.in_animation = true;
                auto done = jump_animation(host, view, party);
                host.in_animation = false;
                if (!done) return std::unexpected(std::move(done.error()));
            } else if constexpr (std::is_same_v<T, op::DrawShipMarker>) {
                state::space_draw_ship_marker(game, 0);
            } else if constexpr (std::is_same_v<T, op::ReadClock>) {
                return static_cast<std::int32_t>(state::space_get_ticks(game));
            } else if constexpr (std::is_same_v<T, op::SetPalette>) {
                // Indexes of 16 and above are ignored, and the value is cut to six bits.
                if (r.index < 16)
                    engine::fb::set_palette_register(game.assets.fb, r.index, r.value & 0x3F);
            }
            return 0;
        },
        request);
}

}  // namespace

engine::Result<std::int32_t> JumpHost::perform(JumpOp request, JumpView& view,
                                               engine::Bytes& party) {
    return perform_op(*this, std::move(request), view, party);
}

void JumpHost::wait_step() {
    // An agent-driven host only waits for the tick; the idle call is made in ui mode without an
    // agent.
    if (game.host->agent_driven()) {
        game.clock->wait_tick();
        return;
    }
    if (game.ui_mode) game.clock->idle();
    game.clock->wait_tick();
}

void sync_view(SpaceGame& game, const JumpView& view) {
    const auto words = view.words();
    for (std::size_t i = 0; i < kViewCells.size(); ++i)
        state::space_poke_word(game, kViewCells[i], words[i]);
}

// The text only fills the error; run_jump_menu recognises a cancelled map by host.map_cancelled
// and does not compare strings.
std::string cancelled_error() {
    return "jump map cancelled";
}

engine::Result<std::int32_t> perform_op(JumpHost& host, JumpOp request, JumpView& view,
                                        engine::Bytes& party) {
    SpaceGame& game = host.game;
    // The copy replaces the game's party block as a whole on the next line, so a changed length
    // would be carried into the game.
    if (party.size() != game.party.size())
        engine::fatal(3, "jump: the party copy lost the party block's length");
    game.party = party;
    // The view words go in before the request runs, so the stage draws with what the routine has
    // just set, such as the new day or scroll value.
    sync_view(game, view);
    std::optional<MapTables> map;
    // Reading the tables copies the whole image, so it is done only for the two requests that use
    // them.
    if (game.ui_mode && (std::holds_alternative<jump::op::Menu>(request) ||
                         std::holds_alternative<jump::op::DrawRows>(request)))
        map = map_tables(game, party);
    auto answer = carry_out(host, request, view, party, map);
    // A failed request returns before the copy-back; run_jump_menu later overwrites the game with
    // its own copies in any case.
    if (!answer) return answer;
    // Stage calls work on the game itself, so their changes have to be fetched into the copies, or
    // the next request would overwrite them with old values.
    view = JumpView::from_words(state::space_jump_values(game));
    party = game.party;
    return answer;
}

engine::Result<void> run_jump_menu(SpaceGame& game) {
    auto tables = jump::read_system_rows(game.image);
    if (!tables) return std::unexpected(std::move(tables.error()));
    // The day word at 3972 takes the last two of the 3974 bytes, so an exact length makes the
    // fixed party offsets used below valid.
    if (game.party.size() != kPartyBytes) return engine::fail("jump: party block length");
    Bytes party = game.party;
    JumpView view = JumpView::from_words(state::space_jump_values(game));
    const Bytes saved_party = party;
    const JumpView saved_view = view;
    JumpHost host(game);
    auto result = jump::jump_menu(host, view, party, *tables);
    // In ui mode a failure undoes the whole attempt. Outside it the changes made up to the failure
    // are kept and written back.
    if (!result && game.ui_mode) {
        party = saved_party;
        view = saved_view;
    }
    // jump_menu halves the fuel whenever the target is the current system. A human who stays in
    // place gets it back: 100 becomes 50 in the routine and is set to 100 again here.
    if (human(game) && party[jump::kSystemByte] == saved_party[jump::kSystemByte])
        party[jump::kFuelByte] = saved_party[jump::kFuelByte];
    sync_view(game, view);
    game.party = party;
    if (host.map_cancelled) {
        // The redraw pokes scroll words and draws from the game's state, so it has to come after
        // sync_view and the party are written back.
        redraw_in_system(game);
        return {};
    }
    return result;
}

// Shows 100 frames, each made of a view update, a wait on the clock and a Present. Everything but
// the wait itself goes through the host as a request, so view and party stay in step with the
// stage.
engine::Result<void> jump_animation(jump::JumpPort& host, JumpView& view, engine::Bytes& party) {
    const auto ask = [&](JumpOp request) { return host.perform(std::move(request), view, party); };
    const auto clock = [&]() -> engine::Result<std::uint32_t> {
        auto v = ask(jump::op::ReadClock{});
        if (!v) return std::unexpected(std::move(v.error()));
        return static_cast<std::uint32_t>(*v);
    };
    if (auto r = ask(jump::op::ShowHidden{}); !r) return std::unexpected(r.error());
    if (auto r = ask(jump::op::DrawShipMarker{0}); !r) return std::unexpected(r.error());
    // The subtraction wraps at 16 bits, so item 89 gives 0xFFFF. It is set before the first
    // UpdateView, which carries it to the stage.
    view.scroll = static_cast<std::uint16_t>(view.ship_item - 90);
    for (int i = 0; i < 100; ++i) {
        auto t = clock();
        if (!t) return std::unexpected(t.error());
        // The wait lasts until the clock has passed the limit. A frame begun at tick 500 is shown
        // from 501 on, or from 502 for frames 60 to 99, which slows the last part down.
        const std::uint32_t limit = i >= 60 ? *t + 1 : *t;
        if (auto r = ask(jump::op::UpdateView{1}); !r) return std::unexpected(r.error());
        auto now = clock();
        if (!now) return std::unexpected(now.error());
        // If the view update alone took longer than the limit, the loop is skipped and the frame
        // is shown without waiting or flashing.
        while (*now <= limit) {
            host.wait_step();
            // Frames 21 to 39 set palette register 0 to 4 and straight back to 0 in each waiting
            // step, so the register ends at 0 after each flash.
            if (i >= 21 && i <= 39) {
                if (auto r = ask(jump::op::SetPalette{0, 4}); !r) return std::unexpected(r.error());
                if (auto r = ask(jump::op::SetPalette{0, 0}); !r) return std::unexpected(r.error());
            }
            now = clock();
            if (!now) return std::unexpected(now.error());
        }
        if (auto r = ask(jump::op::Present{}); !r) return std::unexpected(r.error());
    }
    return {};
}

std::vector<std::string> destination_labels(const jump::JumpTables& tables,
                                            const std::vector<jump::Cell>& cells) {
    std::vector<std::string> labels;
    for (const jump::Cell& cell : cells) {
        // The request carries only cells, so the position is found by comparing their four
        // numbers; of two equal cells the first one counts.
        const auto at = std::ranges::find(tables.cells, cell);
        if (at == tables.cells.end()) {
            // An unknown cell still gets a label, because the labels must stay in line with the
            // menu entries by index.
            labels.emplace_back("Destination");
            continue;
        }
        const std::uint8_t system = tables.position_systems[at - tables.cells.begin()];
        const Bytes& name = tables.names[system & 7];
        // Name bytes come straight from the image and need not be valid UTF-8, hence the lossy
        // conversion.
        labels.push_back(engine::utf8::lossy(std::string(name.begin(), name.end())));
    }
    return labels;
}

void jump_map(SpaceGame& game, const std::vector<jump::JumpRow>& rows, std::size_t count,
              std::uint16_t blocked, std::uint16_t refusal_code, const jump::JumpTables& tables) {
    const engine::ly::DrawStyle kept = game.assets.style;
    // The write mode is taken on entry because draw_glyphs sets it to 0; the cells are filled in
    // this mode, while the panels and legend below use mode 0.
    const std::uint8_t mode = game.assets.style.mode;
    // Only the first eight label rows have a map cell; the remaining rows are plain labels and get
    // no fill.
    for (std::size_t i = 0; i < std::min({count, rows.size(), std::size_t{8}}); ++i) {
        const auto& [y, x, h, w] = tables.cells[i];
        const std::uint8_t c = rows[i].colour;
        // The current system is filled with 2. Systems out of reach, or all others when the jump
        // is blocked, are filled with 8; reachable ones keep what is already drawn.
        if (c == 4)
            clipped_fill(game, y, x, h, w, 2, mode);
        else if (c != 6 || blocked != 0)
            clipped_fill(game, y, x, h, w, 8, mode);
    }
    if (blocked == 0) {
        const Bytes heading = bytes_of("The flashing system is where you will jump.");
        clipped_fill(game, 11, 5, 9, state::space_text_width(game, heading) + 4, 0);
        draw_glyphs(game, heading, 12, 7, 15);
    }
    constexpr struct {
        std::int32_t y;
        std::uint8_t swatch;
        std::string_view text;
    } kLegend[] = {{138, 2, "you are here"}, {148, 9, "in reach"}, {158, 8, "too far"}};
    for (const auto& entry : kLegend) {
        const Bytes text = bytes_of(entry.text);
        // For a text 40 wide the panel covers columns 5 to 59, with the swatch at 7 to 13 and the
        // text at 17 to 56.
        clipped_fill(game, entry.y, 5, 10, state::space_text_width(game, text) + 15, 0);
        clipped_fill(game, entry.y + 2, 7, 6, 7, entry.swatch);
        draw_glyphs(game, text, entry.y + 2, 17, 15);
    }
    const Bytes cancel = bytes_of("Cancel");
    clipped_fill(game, 157, 190, 11, 52, 7);
    // The label is centred on the button: a width of 30 starts it at 190 + 11 = 201.
    draw_glyphs(game, cancel, 159, 190 + (52 - state::space_text_width(game, cancel)) / 2, 0);
    const std::uint8_t fuel = fuel_of(game);
    std::string_view first = "No jump possible:";
    std::string_view second;
    if (blocked != 0) {
        second = refusal_code == jump::kNoFuel          ? "not enough fuel."
                 : refusal_code == jump::kNoDrive       ? "no jump drive."
                 : refusal_code == jump::kNoJumpProgram ? "no Jump program running."
                                                        : "no Navigation program.";
    } else if (fuel >= jump::kLeastFuel && fuel <= jump::kLowFuel) {
        first = "Fuel low: misjump possible.";
        second = "Click a system, or Enter.";
    } else {
        first = "To jump: click a system,";
        second = "or use arrows and Enter.";
    }
    draw_glyphs(game, bytes_of(first), 174, 137, 0);
    draw_glyphs(game, bytes_of(second), 185, 137, 0);
    game.assets.style = kept;
}

std::vector<BoxButton> draw_message_box(SpaceGame& game, const std::vector<engine::Bytes>& lines,
                                        const std::vector<engine::Bytes>& buttons,
                                        std::size_t default_button, std::int16_t top) {
    const engine::ly::DrawStyle kept = game.assets.style;
    const auto n = static_cast<std::int32_t>(lines.size());
    const auto b = static_cast<std::int32_t>(buttons.size());
    // The inside is as wide as the widest line but at least 52 for each button, so that a row of
    // buttons fits under short lines.
    std::int32_t inner = 52 * b;
    for (const Bytes& line : lines) inner = std::max(inner, state::space_text_width(game, line));
    // Centred on column 128 where it fits; a wider box is moved left no further than the
    // screen's edge, and one wider than the screen is cut on the right.
    const std::int32_t left =
        std::max(0, std::min(8 + (224 - inner) / 2, kScreenWidth - (inner + 16)));
    // Two lines with buttons make 43 rows, without buttons 27. confirm_jump uses the same h + 23
    // to save the picture under its box, so the two must change together.
    const std::int32_t height = 10 * n + (b > 0 ? 23 : 7);
    // The second fill is one pixel smaller on each side and leaves the first one visible as a
    // frame.
    clipped_fill(game, top, left, height, inner + 16, 15);
    clipped_fill(game, top + 1, left + 1, height - 2, inner + 14, 0);
    for (std::int32_t i = 0; i < n; ++i) {
        const Bytes& line = lines[static_cast<std::size_t>(i)];
        draw_glyphs(game, line, top + 4 + 10 * i,
                    left + (inner + 16 - state::space_text_width(game, line)) / 2, 15);
    }
    std::vector<BoxButton> rects;
    // Buttons are 44 wide with gaps of 8, so a row of b takes 52 * b - 8. For two buttons and an
    // inner width of 104 the box is 120 wide, the row 96, and the first button starts 12 from the
    // left edge.
    const std::int32_t first = left + (inner - 52 * b + 24) / 2;
    const std::int32_t row = top + 10 * n;
    for (std::int32_t i = 0; i < b; ++i) {
        const std::int32_t x = first + 52 * i;
        // The default button's border is a larger fill drawn first; the button then covers all but
        // a one-pixel rim.
        if (static_cast<std::size_t>(i) == default_button)
            clipped_fill(game, row + 4, x - 1, 15, 46, 15);
        clipped_fill(game, row + 5, x, 13, 44, 7);
        const Bytes& label = buttons[static_cast<std::size_t>(i)];
        draw_glyphs(game, label, row + 8, x + (44 - state::space_text_width(game, label)) / 2, 0);
        // The rectangles are in screen coordinates and in button order, so the caller can test
        // clicks against them by index.
        rects.push_back({x, row + 5, 44, 13});
    }
    game.assets.style = kept;
    return rects;
}

// Shows why the jump is refused and waits until the key byte is not zero, whichever key or click
// sets it. Without tables the text is made for drive table 0.
void confirm_back(SpaceGame& game, std::uint16_t refusal_code,
                  const std::optional<jump::JumpTables>& tables) {
    const std::uint8_t fuel = fuel_of(game);
    std::uint8_t drive_table = 0;
    std::optional<jump::JumpMenu> menu;
    if (tables) {
        // The caller hands over only the refusal code, so the drive table is worked out again from
        // the party; a failure here leaves it at 0.
        if (auto m = jump::read_menu_tables(game.party, *tables)) menu = std::move(*m);
    }
    if (menu) drive_table = menu->drive_table;
    const std::string text = state::jump_refusal_text(refusal_code, fuel, drive_table);
    std::vector<Bytes> lines = wrap_text(game, bytes_of(text), 216);
    lines.push_back(bytes_of("Press a key or click to go back."));
    std::int32_t label_row = 0;
    if (tables) {
        const std::uint8_t r = tables->system_rows[current_system(game) & 7];
        if (r < tables->rows.size()) label_row = tables->rows[r].y;
    }
    state::select_draw_page(game);
    const std::int32_t h = 10 * static_cast<std::int32_t>(lines.size());
    const std::int16_t top = label_row > h + 24 ? 100 : 14;
    draw_message_box(game, lines, {}, 0, top);
    state::space_pump_events(game);
    play::space_notice_prompt(game);
    // The key byte is cleared after the events are pumped, or a key pressed before the box
    // appeared would close it at once.
    state::space_poke_byte(game, state::kSpaceKeyByte, 0);
    while (state::space_peek_byte(game, state::kSpaceKeyByte) == 0) state::space_mouse_tick(game);
    clear_input(game);
    state::back_buffer(game);
}

// Asks Yes or No over the map and puts the covered picture back before returning. True comes only
// from the Y key or a click on Yes.
bool confirm_jump(SpaceGame& game, engine::ByteView current, engine::ByteView target,
                  std::uint32_t label_rows) {
    const std::uint8_t fuel = fuel_of(game);
    // The amount shown is what jump_menu takes away: with 101 tons it keeps 101 >> 1 = 50, and 101
    // - 50 = 51 are used.
    std::vector<Bytes> lines = {
        concat({bytes_of("Jump from "), current, bytes_of(" to "), target, bytes_of("?")}),
        bytes_of(fmt::format("Uses {} tons of fuel, takes 7 days.", fuel - fuel / 2))};
    // The lower bound needs no test, because a human with less than kLeastFuel is blocked and gets
    // confirm_back instead.
    if (fuel <= jump::kLowFuel) lines.push_back(bytes_of("Fuel is low: a misjump is possible."));
    // Long system names: a line wider than the screen's box is broken into lines that fit.
    std::vector<Bytes> fitted;
    for (const Bytes& line : lines) {
        if (state::space_text_width(game, line) <= kBoxMaxInner) {
            fitted.push_back(line);
            continue;
        }
        for (Bytes& part : wrap_text(game, line, kBoxMaxInner)) fitted.push_back(std::move(part));
    }
    lines = std::move(fitted);
    const std::int32_t h = 10 * static_cast<std::int32_t>(lines.size());
    const auto target_row = static_cast<std::int16_t>(label_rows & 0xFFFF);
    const auto current_row = static_cast<std::int16_t>(label_rows >> 16);
    // Tests whether a label eight rows high meets the box. With h = 20 and t = 14 the box takes
    // rows 14 to 56, so a label at 7 or at 56 collides, while one at 6 or 57 does not.
    const auto covers = [&](std::int32_t t, std::int32_t y) {
        return t <= y + 7 && y <= t + h + 22;
    };
    std::int16_t top = 14;
    // The first of the three places that leaves both labels visible is taken; if none does, the
    // box stays at 14.
    for (const std::int16_t t : {14, 64, 122}) {
        if (!covers(t, target_row) && !covers(t, current_row)) {
            top = t;
            break;
        }
    }
    state::space_pump_events(game);
    state::select_draw_page(game);
    const auto page = static_cast<std::int32_t>(state::space_draw_page(game));
    // A tall box low on the screen is cut at the bottom edge: from row 122 at most 78 rows are
    // saved, and the same number is put back.
    const std::int32_t rows = std::min(h + 23, kScreenHeight - top);
    // The rows are saved at full width to the top of page 7 before the box is drawn, as the
    // drawing overwrites them.
    engine::fb::copy_rect(game.assets.fb, page, top, 0, rows, 40, 7, 0, 0);
    const std::vector<BoxButton> rects =
        draw_message_box(game, lines, {bytes_of("Yes"), bytes_of("No")}, 1, top);
    const auto row_rect = [](std::size_t i, const BoxButton& r) {
        return play::RowRect{i, r.x, r.y, r.width, r.height};
    };
    play::jump_confirm_prompt(game, row_rect(0, rects[0]), row_rect(1, rects[1]));
    // The right and bottom edges are outside: a button at x = 100 with width 44 takes columns 100
    // to 143.
    const auto inside = [&](const BoxButton& r, std::int32_t px, std::int32_t py) {
        return r.x <= px && px < r.x + r.width && r.y <= py && py < r.y + r.height;
    };
    bool yes = false;
    for (;;) {
        const std::uint8_t key = state::space_peek_byte(game, state::kSpaceKeyByte);
        if (key == 0) {
            state::space_mouse_tick(game);
            continue;
        }
        if (key == kKeyY) {
            yes = true;
            break;
        }
        // Enter counts as No, in line with the second button being marked as the default.
        if (key == state::kKeyEscapeScan || key == kKeyEnter || key == kKeyN) break;
        if (key == state::kKeyClick) {
            const auto px =
                static_cast<std::int16_t>(state::space_peek_word(game, state::kSpaceMouseColumn));
            const auto py =
                static_cast<std::int16_t>(state::space_peek_word(game, state::kSpaceMouseRow));
            if (inside(rects[0], px, py)) {
                yes = true;
                break;
            }
            if (inside(rects[1], px, py)) break;
        }
        // Other keys and clicks beside the buttons are cleared; otherwise the loop would read the
        // same byte for ever and never reach the mouse tick.
        state::space_poke_byte(game, state::kSpaceKeyByte, 0);
    }
    clear_input(game);
    engine::fb::copy_rect(game.assets.fb, 7, 0, 0, rows, 40, page, top, 0);
    state::back_buffer(game);
    return yes;
}

}  // namespace ks1::jump_host
