// Writes the seed corpus of every fuzz target, built by the test kit's writers, into
// DIR/<target>/. Each target's first seed is a well-formed input its reader accepts.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/look/look.h"
#include "app/mcp/trace.h"
#include "app/play_store/document.h"
#include "app/scenario/assets.h"
#include "engine/data/world.h"
#include "engine/io/clock.h"
#include "engine/play/answerer.h"
#include "engine/play/replay.h"
#include "fuzz/journal_codec.h"
#include "ks1/ground/rules/default_npcs.h"
#include "ks1/save/file.h"
#include "ks1/save/image/image_play.h"
#include "ks1/save/image/image_squad.h"
#include "ks1/save/image/image_text.h"
#include "tests/app/scenario/scenario_fixtures.h"
#include "tests/kit/exe.h"
#include "tests/kit/ground.h"
#include "tests/kit/pictures.h"
#include "tests/kit/play_images.h"
#include "tests/kit/play_stage.h"
#include "tests/kit/records.h"
#include "tests/kit/saves.h"
#include "tests/kit/snapshots.h"
#include "tests/kit/traces.h"
#include "tests/kit/ttf.h"
#include "tests/kit/world.h"
#include "tests/kit/world_file.h"

namespace {

using engine::Bytes;
namespace fs = std::filesystem;

// Copies the characters as raw bytes, so an escape such as \xFF in the seeds below is kept as it
// is. A plain literal passed here ends at its first zero byte, so seeds that need zero bytes
// inside are put together in another way, as start_options_seeds does.
Bytes text(std::string_view t) {
    return Bytes(t.begin(), t.end());
}

// The head is taken by value, so it can grow in place and be returned without touching the
// caller's bytes. The order matters: the picture target, for one, reads its steering byte from the
// front.
Bytes prefixed(Bytes head, const Bytes& body) {
    head.insert(head.end(), body.begin(), body.end());
    return head;
}

std::vector<Bytes> exepack_seeds() {
    kit::MzExe exe;
    exe.image = Bytes(256, 0);
    const Bytes code = text("CODE AND DATA");
    // The code is inserted, not written over the zeros, so the image grows from 256 to 269 bytes,
    // with 32 zeros before the code and 224 after it.
    exe.image.insert(exe.image.begin() + 32, code.begin(), code.end());
    exe.relocations = {{4, 0}, {16, 1}};
    kit::DsImage ds;
    ds.word(0x10, 0x1234).bytes(0x100, text("DATA"));
    // The same program is packed twice, first with the default options and then with a long header
    // and a raw prefix, so that the two seeds differ only in how they are packed.
    return {kit::pack(exe), kit::pack(exe, {.long_header = true, .raw_prefix = 16}),
            kit::t_dat(ds.image(), {{2, 0}})};
}

std::vector<Bytes> container_seeds() {
    // The second container has no entries at all, the smallest count a reader can meet.
    return {kit::build_container({text("one"), text(""), text("three")}), kit::build_container({})};
}

std::vector<Bytes> pic_seeds() {
    kit::PicFile pic;
    pic.height = 3;
    pic.width = 2;
    pic.palette = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // Three rows, a width of 2 and a factor of 4 make 24 bytes, all 0x12 but for the one changed
    // below.
    pic.data = Bytes(3 * 2 * 4, 0x12);
    pic.data[5] = 0xF0;
    pic.tail = text("T");
    const Bytes file = kit::build_pic(pic);
    // The picture target tests bit 0 of the leading byte: 0 sends the rest to the single-picture
    // path, 1 to the container path, so each seed must carry the byte that fits its body.
    return {prefixed({0}, file), prefixed({1}, kit::build_container({file, file}))};
}

std::vector<Bytes> ly_seeds() {
    using engine::ly::Primitive;
    const engine::ly::Drawings drawings = {
        {Primitive{0, 0, 9, 19, 1, 4}, Primitive{2, 2, 5, 30, 2, 0x3C},
         Primitive{0, 0, 9, 19, 3, 16}, Primitive{4, 4, 0, 0, 4, 15}, Primitive{0, 0, 0, 0, 5, 3},
         Primitive{1, 1, 0, 0, 6, 1}},
        kit::glyph_drawing(std::array<std::uint8_t, 3>{0x81, 0x42, 0x3C}),
    };
    kit::FontPlan plan;
    // Each code sets one byte of its own glyph, at the code modulo 16. Code 65 puts 65 at index 1;
    // code 81 uses the same index but puts 81 there, so the glyphs stay distinct.
    for (int c = 0; c < 256; ++c) plan.glyphs[c][c % 16] = static_cast<std::uint8_t>(c);
    const auto font = kit::build_font(plan);
    // Five steering bytes go before each body. The first byte differs from seed to seed, being 0,
    // 13 and 6, and the last seed carries the built font in place of the drawings.
    return {prefixed({0, 10, 0, 20, 0}, kit::build_ly(drawings)),
            prefixed({1 | 4 | 8, 0xF0, 0xFF, 0x10, 0}, kit::build_ly(drawings)),
            prefixed({2 | 4, 50, 0, 100, 0}, font.ly)};
}

std::vector<Bytes> msg_seeds() {
    // The target gives every input to both the dictionary reader and the message reader, so each
    // seed also serves as foreign input to the other one. The message seed has an empty list
    // between two filled ones.
    return {text("ALPHA^BETA^^GAMMA^@tail"), kit::message_file({{0, 1, 0x8041, 0xFFFF}, {}, {2}})};
}

std::vector<Bytes> world_seeds() {
    kit::OutdoorPlan plan;
    plan.level = kit::sample_level();
    const auto one = kit::area_header(1, 2, "FIELD");
    // One area has its map words written plainly and the other has them encoded, here 240 equal
    // words, so a single entry takes the reader through both forms.
    plan.areas = {kit::area_bytes(one, kit::map_words(one, 7)),
                  kit::area_runs(kit::area_header(1, 1, "ROCK"),
                                 kit::encode_map_words(std::vector<std::uint16_t>(240, 3)))};
    plan.objects = {kit::sample_object(1), kit::sample_object(2)};
    plan.extras = {engine::world::ExtraRecord{5, 6}};
    const Bytes outdoor = kit::outdoor_entry(plan);
    // The target passes the same bytes to the entry readers and to the whole-file loaders. The
    // first two seeds are therefore bare entries, and the last two wrap such entries in a
    // container and in a world file.
    return {outdoor, kit::inside_entry(9), kit::build_container({outdoor, kit::inside_entry()}),
            kit::world_file({{0, outdoor}, {3, kit::inside_entry(2)}}, 4)};
}

std::vector<Bytes> chars_seeds() {
    return {kit::roster_file({kit::char_record("ANNA", 1), kit::char_record("BO", 9)})};
}

std::vector<Bytes> items_seeds() {
    // Two different file forms share this corpus: an item table of three records, and a file built
    // from two rows of six values.
    return {kit::item_table(3), kit::stp_file(0x0102, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}})};
}

std::vector<Bytes> pal_seeds() {
    // The text mixes line ends, a tab, a plus sign and leading zeros, so that mutation starts from
    // more than one spelling of a number.
    return {text("0 1 2 3 4 5 6 7\n56 57 58 59 60 61 62 63\n+010 255\t0\r\n")};
}

std::vector<Bytes> save_seeds() {
    // save_list_seeds builds on these same bytes, so a change here changes that corpus as well.
    return {ks1::save::encode(kit::machine_save()), ks1::save::encode(kit::full_save())};
}

std::vector<Bytes> play_image_seeds() {
    // The target tries both decoders on every input, so play and combat images can share one
    // corpus. The last seed encodes a combat record that is absent.
    return {ks1::image::encode_play(kit::full_play_image()),
            ks1::image::encode_sqd(kit::full_combat_state()), ks1::image::encode_sqd(std::nullopt)};
}

std::vector<Bytes> textlog_import_seeds() {
    ks1::image::Writer w;
    // The surface is read back as an optional one, so the flag has to be written before it. The
    // second seed is a lone zero byte, a flag with no surface behind it.
    w.boolean(true);
    ks1::image::encode_text_surface(w, kit::full_text_surface());
    return {w.take(), Bytes{0}};
}

// A journal taken from a toy stage played through a command, a wait, a move and a command.
std::vector<Bytes> journal_seeds() {
    using namespace engine::play;
    kit::SessionHost host;
    engine::VirtualClock clock;
    kit::ToyStage stage{host, clock};
    const std::vector<Pick> picks = {PickId{"cmd:a"}, PickId{"wait:3"}, PickId{"move:north:2"},
                                     PickId{"cmd:b"}};
    // The hook keeps its own counter, hence mutable, and holds picks by reference, so picks must
    // outlive the run. It answers the pending decision with the next pick. At the fifth decision i
    // is 4, equal to the size, and it raises PlayError instead; that call must not return, or
    // picks[i++] would read past the end.
    host.session.answer_hook = [&picks, i = std::size_t{0}](PlaySession& s) mutable {
        if (i == picks.size()) resume_panic(PlayError(AwaitingDecision{}));
        (void)engine::answerer::choose(s, {s.pending()->id, picks[i++]});
    };
    std::vector<Bytes> out;
    // Running out of picks is the expected end of this play, so the error is swallowed here; the
    // session is then captured with the answers given so far.
    try {
        stage.run(3);
        stage.offer();
    } catch (const PlayError&) {
    }
    const Root root{"s:0123456789abcdef", std::nullopt, std::nullopt, 0, RootKind::NewGame};
    // If no snapshot can be taken, this seed is left out and the fresh one below becomes seed-0,
    // because main numbers the files by position.
    if (auto snap = engine::replay::snapshot(host.session, root, "a", "b", "c", "d")) {
        Bytes bytes = fuzz::encode_snapshot(*snap);
        // The text is added after the encoded snapshot, as trailing bytes that are not part of it.
        const Bytes cell = text("3,-4");
        bytes.insert(bytes.end(), cell.begin(), cell.end());
        out.push_back(std::move(bytes));
    }
    // This nearly default snapshot, with only its sequence set, is added in every case, so the
    // corpus is never empty; the replay driver fails when it finds no inputs.
    Snapshot fresh;
    fresh.sequence = 1;
    out.push_back(fuzz::encode_snapshot(fresh));
    return out;
}

std::vector<Bytes> script_seeds() {
    // Between them the two scripts use decimal and hexadecimal numbers, a comment line and several
    // kinds of command.
    return {text("key 27\nticks 5\n# note\nmouse 1 10 4\npatch 300 2\nat start 120\n"),
            text("key 0x1c0d\nkey 65\n")};
}

std::vector<Bytes> look_seeds() {
    app::Look look;
    look.window_pos = std::pair{10, -20};
    look.bold = true;
    // The first two texts come from the writer itself, one with default settings and one with a
    // negative coordinate. The third is written by hand and has a two-byte UTF-8 letter inside a
    // comment.
    return {text(app::look::to_toml(app::Look{})), text(app::look::to_toml(look)),
            text("[font]\nfile = \"a.ttf\"\n# \xC3\xA9 in a comment\n")};
}

std::vector<Bytes> scenario_seeds() {
    std::vector<Bytes> seeds = {text(fixtures::place_file("1.5", "", ""))};
    // The fixture cases follow the place file, so adding a case at their end leaves the earlier
    // seed numbers as they are.
    for (const fixtures::Case& c : fixtures::file_cases()) seeds.push_back(text(c.text));
    return seeds;
}

// Scenario files and the built-in story fights, read as place scenarios and as fight tables.
std::vector<Bytes> scenario_assets_seeds() {
    // The place scenarios are reused because the target hands any parsed value to both the place
    // check and the fight check.
    std::vector<Bytes> seeds = scenario_seeds();
    seeds.push_back(text(std::string(app::assets::default_encounters_toml())));
    return seeds;
}

std::vector<Bytes> route_seeds() {
    const auto read = [](std::string_view t) { return engine::json::read(t).value(); };
    // The first two routes together use all five actions that the route target counts: pick,
    // snapshot, restore and replay in the first, assert in the second. The third gives its step as
    // a bare array of eleven values, so a field is known by its position and null fills the unused
    // places.
    return {
        text(kit::route_text(read(R"([{"pick":"opt:a","expect_kind":"menu","label":"first"},)"
                                  R"({"snapshot":"dock-1"},{"pick":-3,"frame":true},)"
                                  R"({"restore":"dock-1"},{"replay":true},)"
                                  R"({"pick":{"row":"list:1/0","qty":2},"after":{"kind":"list",)"
                                  R"("state":{"cell":{"changed":true},"fuel":4}}}])"),
                             "boot", 7, read(R"({"timeout_ms":3600000})"))),
        text(kit::route_text(read(
            R"([{"assert":{"system":1,"alive_mask":{"ne":0},"cell":[-1,2],)"
            R"("in_space":false,"encounter":null,"conscious":{"min":2},"alerted":0,)"
            R"("ship_name":"Ovrel","panel":"t:15B69","programs_loaded":[1,3],)"
            R"("programs_running":[3]}},{"snapshot":"a"},)"
            R"({"assert":{"clock_days":{"since":"a","delta":2},"planet":3,"encounter":7}}])"))),
        text(R"({"start":"q","start_tick":0,"steps":[["yes",null,null,null,null,"menu",null,)"
             R"("l",false,["menu",null],false]]})"),
    };
}

std::vector<Bytes> trace_seeds() {
    namespace trace = app::mcp::trace;
    // Record n leads from state n to state n + 1, so records 1 and 2 join at state 2. The state
    // text has fifteen zeros before the number, which gives the usual sixteen digits only while n
    // + 1 is a single digit, that is, for n up to 8.
    const auto record = [](std::uint64_t n, engine::json::Value pick, std::string kind) {
        return trace::record_to_json(trace::Record{
            "d:" + std::to_string(n), std::move(kind), std::move(pick),
            "s:000000000000000" + std::to_string(n), "s:000000000000000" + std::to_string(n + 1),
            n == 2 ? std::nullopt : std::optional<std::uint32_t>(40 + n), 10, 3, 7});
    };
    const engine::json::Value r1 = record(1, "opt:a", "menu");
    const engine::json::Value r2 = record(2, "typed", "text");
    kit::TraceLines run(2);
    run.at("d:1", "menu", "s:0000000000000001");
    run.answer(r1, "text").step(1, "d:2", "text", "s:0000000000000002");
    run.answer(r2, "list").step(2, "d:3", "list", "s:0000000000000003");
    // The copy has to be taken before run.complete below, so that it shares the first two answers
    // but not the closing line.
    kit::TraceLines branches = run;
    // Going back with only the first record kept puts the trace at d:2 again. The next answer
    // there is -9 in place of "typed", so one trace holds two different answers to the same
    // decision.
    branches.restore(engine::json::Value::array({r1}), "d:2", "s:0000000000000002");
    branches.at("d:2", "number", "s:0000000000000002");
    branches.answer(record(2, -9, "number"), "ack");
    branches.prefix_verified("d:3", "s:0000000000000003");
    run.complete(2, "s:0000000000000003");
    kit::TraceLines rows(1, 1);
    rows.at("d:1", "list", "s:0000000000000001");
    // Here the pick is an object with a row and a quantity, where the records above use a string
    // or a number.
    rows.answer(record(1, engine::json::read(R"({"qty":4,"row":"r"})").value(), "list"), "menu");
    return {text(run.text()), text(branches.text()), text(rows.text())};
}

std::vector<Bytes> font_seeds() {
    return {kit::ttf::build(kit::ttf::small_font()), kit::ttf::named_font(u"Kit \u00C9")};
}

std::vector<Bytes> save_list_seeds() {
    std::vector<Bytes> out;
    for (Bytes seed : save_seeds()) {
        const Bytes time = {0x00, 0x80, 0x3E, 0xD5,
                            0xDE, 0xB1, 0x9D, 0x01};  // 1970-01-01 as a file time
        seed.insert(seed.end(), time.begin(), time.end());
        out.push_back(std::move(seed));
    }
    return out;
}

std::vector<Bytes> folder_names_seeds() {
    // The second list has a two-byte UTF-8 letter and a lone 0xFF, a byte that valid UTF-8 never
    // contains, so names that are not proper text are tried too.
    return {text("game/T.DAT\ngame/SKYF.MSG\ngame/sub/\nother/deep/er/T.DAT\n"),
            text("T.DAT\nstartup.exe\n\xC3\x9F.pic\nS\xFF.DAT\n")};
}

std::vector<Bytes> start_options_seeds() {
    auto args = [](std::vector<std::string_view> list) {
        Bytes out;
        for (std::string_view a : list) {
            // Zero bytes go between arguments and not after the last, the reverse of the split in
            // the start_options target: "ks1" and "--play" become ten bytes. A zero at the end
            // would read back as one more, empty argument. An empty first argument would get no
            // separator, so lists must begin with a filled one.
            if (!out.empty()) out.push_back(0);
            out.insert(out.end(), a.begin(), a.end());
        }
        return out;
    };
    return {args({"ks1", "--gamefiles", "/g", "--scale", "3", "--square", "--seed", "77"}),
            args({"ks1", "--play", "--route", "r.json", "--out", "o"}),
            args({"ks1", "--script", "s.txt", "--dump", "d", "--now", "5", "--save-at", "9"})};
}

std::vector<Bytes> rules_text_seeds() {
    const std::string_view builtin = ks1::compendium::DEFAULT_NPCS_TOML;
    // The built-in rules come first. The short text after them has an array over two lines, a
    // comment, a dotted table name and an inline table with an escaped quote. The last one defines
    // x as a table and then as an array of tables, which TOML forbids.
    return {Bytes(builtin.begin(), builtin.end()),
            text("a = [1, 2\n 3]\n[[record]]\nworld = 1\nrole = \"x\" # c\n[t.u]\nb = { c = "
                 "\"\\\"\" }\n"),
            text("[x]\n[[x]]\n")};
}

std::vector<Bytes> mcp_seeds() {
    // The first seed is a run of messages, one to a line, with a blank CRLF line among them. The
    // second holds a repeated key, a byte order mark and half of a surrogate pair. The third
    // spreads one value over several lines and includes 18446744073709551615, the largest unsigned
    // 64-bit number.
    return {text("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}\n"
                 "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":"
                 "\"choose\",\"arguments\":{\"decision\":\"d:1\",\"pick\":{\"row\":\"r\","
                 "\"qty\":3}}}}\n\r\n[1,-2,3.5e1,\"\\u00e9\",null,true,{\"a\":{}}]\n"),
            text("{\"a\":1,\"a\":2}\n\xEF\xBB\xBF{}\n\"\\ud800\"\n{\"id\":\"x\",\"method\":1}\n"),
            text("{\n  \"kind\": \"row\",\n  \"value\": [18446744073709551615, -1]\n}")};
}

// Rendered documents of each root kind, and one written as arrays with its keys moved about.
std::vector<Bytes> play_snapshot_seeds() {
    namespace ps = app::play_store;
    engine::play::Snapshot save = kit::new_game_snapshot("save", 4);
    // The kind and the image are changed together, turning a new-game snapshot into one that
    // starts from a save.
    save.root.kind = engine::play::RootKind::Save;
    save.root.image = text("image");
    std::vector<Bytes> out;
    for (const auto& s :
         {kit::new_game_snapshot("new", 0), save, kit::anchor_snapshot("anchor", 9, 6, 300)}) {
        out.push_back(*ps::render_document(ps::document_from_snapshot(s)));
    }
    out.push_back(
        text(R"([1,"a","n","c","b",["anchor","a.kssav",7,"boot","g"],{"entries":[)"
             R"({"pick":{"value":{"qty":2,"row":"r"},"kind":{"row":null}},"decision":)"
             R"("d:2","before":"s:1","grant":[1,2,3],"x":[[]]}],"hash_version":5},3,"s:2"])"));
    // Members nested past the reader's depth: skipped ones pass, a field read is refused.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    out.push_back(text(R"({"format":1,"id":"a","name":"n","created":"c","build":"b","x":)" + deep +
                       R"(,"root":["newgame",null,0,null,"g"],"journal":{"hash_version":5,)"
                       R"("entries":[{"decision":"d:1","pick":{"kind":"id","value":"v","y":)" +
                       deep + R"(},"before":"s:1","grant":[1,0,1]}]},"sequence":1,"hash":"s:1"})"));
    // Here the nested value takes the second place in the root array, where the anchor seed above
    // has its file name, so it cannot be skipped as an unknown member.
    out.push_back(text(R"([1,"a","n","c","b",["newgame",)" + deep +
                       R"(,0,null,"g"],{"hash_version":5,"entries":[]},1,"s:1"])"));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    // Every corpus is built before the first folder is made, so a seed that fails to build leaves
    // the disk untouched. Each name becomes a folder under DIR.
    const std::vector<std::pair<const char*, std::vector<Bytes>>> corpora = {
        {"exepack", exepack_seeds()},
        {"container", container_seeds()},
        {"pic", pic_seeds()},
        {"ly", ly_seeds()},
        {"msg", msg_seeds()},
        {"world", world_seeds()},
        {"chars", chars_seeds()},
        {"items", items_seeds()},
        {"pal", pal_seeds()},
        {"save", save_seeds()},
        {"play_image", play_image_seeds()},
        {"textlog_import", textlog_import_seeds()},
        {"journal", journal_seeds()},
        {"script", script_seeds()},
        {"start_options", start_options_seeds()},
        {"rules_text", rules_text_seeds()},
        {"mcp", mcp_seeds()},
        {"look", look_seeds()},
        {"font", font_seeds()},
        {"save_list", save_list_seeds()},
        {"folder_names", folder_names_seeds()},
        {"scenario", scenario_seeds()},
        {"play_snapshot", play_snapshot_seeds()},
        {"scenario_assets", scenario_assets_seeds()},
        {"route", route_seeds()},
        {"trace", trace_seeds()},
    };
    for (const auto& [name, seeds] : corpora) {
        const fs::path dir = fs::path(argv[1]) / name;
        fs::create_directories(dir);
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            // Opening for output empties an existing file, so a second run replaces seeds of the
            // same number. It deletes nothing, so files from a longer earlier list stay.
            std::ofstream out(dir / ("seed-" + std::to_string(i)), std::ios::binary);
            out.write(reinterpret_cast<const char*>(seeds[i].data()),
                      static_cast<std::streamsize>(seeds[i].size()));
            // A failed open also puts the stream in a failed state, so this test covers that case
            // as well as a refused write.
            if (!out) {
                std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", dir.c_str());
                return 1;
            }
        }
    }
    return 0;
}
