/*
 * Turns a scenario file into a booted game. load calls load_unprefixed, which reads and validates
 * the text, then either restores the save it names or runs prepare. prepare boots one GroundGame
 * and changes it in a fixed order: party, world initialisation, place, sections, seeds, redraw,
 * ship. Symbolic writes gather in one SymbolicModel, which is read back once before game_init and
 * once at the end; what must outlast the load gathers in one Extensions. A step that fails ends
 * the load with its error.
 */
#include "app/scenario/load.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "app/lockstep/schema.h"
#include "app/scenario/assets.h"
#include "app/scenario/pokes.h"
#include "app/scenario/sections.h"
#include "app/scenario/sections_values.h"
#include "app/scenario/space.h"
#include "app/scenario/squad.h"
#include "app/scenario/validate.h"
#include "engine/core/utf8.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "engine/io/key_queue_host.h"
#include "ks1/display/pages.h"
#include "ks1/ground/combat/npc_turn.h"
#include "ks1/ground/game_init.h"
#include "ks1/ground/landing.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/walk/area.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/memory_access.h"

namespace app::scenario {
namespace {

using engine::json::Value;
using sections::member;
using sections::non_negative;

constexpr std::size_t kLevelByte = 0xE8;
constexpr std::uint16_t kCacheLeft = 0x6413;

// The image's current level, a signed byte; 0 past the end of the image.
std::int8_t current_level(const ks1::GroundGame& game) {
    const ks1::Ds& ds = game.memory.ds;
    return static_cast<std::int8_t>(kLevelByte < ds.size() ? ds[kLevelByte] : 0);
}

// An integer of the signed 64-bit range (negative values pass).
std::optional<std::int64_t> signed_integer(const Value& array, std::size_t index) {
    // No value comes back for a non-array, a missing element or an element that as_int refuses, so
    // the caller can name row or col in its error.
    if (!array.is_array() || index >= array.size()) return std::nullopt;
    return assets::as_int(array[index]);
}

// Steps 7 to 30 of a place scenario.
engine::Result<PreparedScenario> prepare(const Value& value, const std::filesystem::path& path,
                                         const std::filesystem::path& gamefiles) {
    auto data_folder = assets::default_data_folder();
    if (!data_folder) return engine::fail(data_folder.error());
    auto loaded = assets::kept_scenario_data(gamefiles, *data_folder);
    if (!loaded) return engine::fail(loaded.error());
    const assets::ScenarioData& data = **loaded;
    // Both calls come before the boot, so a scenario they refuse is turned away before a game is
    // built.
    KS_TRY(assets::check_assets(data, value));
    KS_TRY(space::read_system(value, gamefiles));

    // The base block.
    const engine::files::FolderFiles files(gamefiles);
    // The party bytes are moved into boot below, so party must not be read after that call.
    std::optional<engine::Bytes> party = engine::files::read(files, "DEFAULT.SAV");
    if (!party) return engine::fail("base_block: cannot read DEFAULT.SAV");
    const std::optional<engine::Bytes> t_dat = engine::files::read(files, "T.DAT");
    if (!t_dat) return engine::fail("base_block: cannot read T.DAT");
    // The game gets its own copy of files, since the local object ends with this function while
    // the game lives on in the result.
    std::optional<ks1::GroundGame> booted =
        ks1::state::boot(*t_dat, std::move(*party), std::make_unique<engine::KeyQueueHost>(),
                         std::make_unique<engine::VirtualClock>(),
                         std::make_unique<engine::files::FolderFiles>(files));
    if (!booted) return engine::fail("base_block: invalid T.DAT or DEFAULT.SAV");
    // The game moves to the heap before the reference is taken, so game stays valid when game_box
    // is moved into the result, and an early return destroys it.
    auto game_box = std::make_unique<ks1::GroundGame>(std::move(*booted));
    ks1::GroundGame& game = *game_box;
    game.keep_party_bytes = 1;
    game.mouse = true;
    ks1::landing::seed_from_host(game);

    pokes::SymbolicModel model;
    Extensions ext;

    // The first stage: ship flags, the party's place and the party section, verified before
    // the world initialisation changes the image.
    auto flags = pokes::read_target(model, game, "party.ship_flags");
    if (!flags) return engine::fail(flags.error());
    // The mask keeps bits 0 to 6 and clears the rest: 0x93 becomes 0x13.
    KS_TRY(pokes::write_target(model, game, "party.ship_flags", *flags & 0x7F));
    static const Value kNoPlace = Value::object();
    // A missing place acts as an empty object and gives world 0 and area 0, but it also has no
    // cell, which is refused further down.
    const Value* place_member = member(value, "place");
    const Value& place = place_member ? *place_member : kNoPlace;
    const std::int64_t world = int_field_or(place, "world", 0);
    const std::int64_t area = int_field_or(place, "area", 0);
    KS_TRY(pokes::write_target(model, game, "party.system", static_cast<std::uint32_t>(world)));
    KS_TRY(pokes::write_target(model, game, "party.planet", static_cast<std::uint32_t>(area)));
    KS_TRY(apply_party(value, data, game, model));
    auto first = pokes::read_back(model, game);
    if (!first) return engine::fail(first.error());
    // The verified targets leave the model because later steps may change them, and the second
    // read_back would then report a mismatch. Their entries stay in first and open the report; a
    // target written again later is recorded anew and is listed twice.
    for (const ReadbackEntry& entry : *first) model.written.erase(entry.name);

    // The world.
    if (!ks1::boot::game_init(game))
        return engine::fail("place: game_init could not load the world");
    ks1::state::poke_ds_641a(game, 0);
    ks1::npc_turn::redraw(game);
    ks1::state::checkpoint_if_recording(game, "main_loop_ready");

    const std::int64_t level = int_field_or(place, "level", 0);
    // Both sides are compared as 16-bit words, the image's byte widened with its sign: a stored
    // 0xFF is -1, then 0xFFFF, and so equals a requested level of -1. The area is entered only
    // when the levels differ.
    if (static_cast<std::uint16_t>(level) !=
        static_cast<std::uint16_t>(static_cast<std::int16_t>(current_level(game)))) {
        ks1::walk::WalkCall call = ks1::walk::top_level(game);
        if (!ks1::walk::enter_area(call, static_cast<std::uint16_t>(world),
                                   static_cast<std::uint16_t>(area),
                                   static_cast<std::uint16_t>(level)))
            return engine::fail("place/level: enter_area failed");
    }
    static const Value kNoCell = Value::array();
    const Value* cell_member = member(place, "cell");
    const Value& cell = cell_member ? *cell_member : kNoCell;
    // The cell has no default, unlike world, area and level: a missing, short or non-integer cell
    // ends the load here.
    const std::optional<std::int64_t> row = signed_integer(cell, 0);
    if (!row) return engine::fail("place/cell: row");
    const std::optional<std::int64_t> col = signed_integer(cell, 1);
    if (!col) return engine::fail("place/cell: col");
    ks1::walk::set_position(game, static_cast<std::int16_t>(*row), static_cast<std::int16_t>(*col));
    // These writes also enter the values in the model, so the final read_back catches a later step
    // that changes them.
    KS_TRY(pokes::write_target(model, game, "t.level", static_cast<std::uint32_t>(level)));
    // set_position took the cell number itself, while this target holds twice that: row 5 is
    // written as 10 and row -1 as 0xFFFE. The doubling is unsigned because it then wraps, where a
    // signed overflow would be undefined.
    KS_TRY(pokes::write_target(model, game, "t.row",
                               static_cast<std::uint16_t>(static_cast<std::uint64_t>(*row) * 2)));
    KS_TRY(pokes::write_target(model, game, "t.col",
                               static_cast<std::uint16_t>(static_cast<std::uint64_t>(*col) * 2)));
    // Without a usable facing nothing is written, and the target keeps what the world load left
    // there.
    if (const auto facing = non_negative(place, "facing"))
        KS_TRY(pokes::write_target(model, game, "t.facing", sections::low32(*facing)));

    // The sections.
    KS_TRY(apply_npcs(value, game, model));
    KS_TRY(spawn_npcs(value, data, game, model, ext));
    KS_TRY(apply_encounter(value, data, game, ext));
    if (const Value* vehicle = member(value, "vehicle"))
        KS_TRY(apply_vehicle(*vehicle, game, model));

    static const Value kNoStarport = Value::object();
    const Value* starport_member = member(value, "starport");
    const Value& starport = starport_member ? *starport_member : kNoStarport;
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kNumbers{{
        {"law", "t.world_law"},
        {"tech", "t.world_tech"},
        {"offences", "t.offences"},
    }};
    for (const auto& [key, target] : kNumbers) {
        // Only numbers present in the file are written; the others keep their current value in the
        // image.
        if (const auto n = non_negative(starport, key))
            KS_TRY(pokes::write_target(model, game, target, sections::low32(*n)));
    }
    // The order of the names is the numbering: entry i goes to t.office_open[i + 11], so velorin
    // is slot 11 and imperial slot 19, the last of the twenty that the state record captures.
    // Reordering the list would switch the wrong offices. An office left out of the file is not
    // touched, whereas false writes 0.
    static constexpr std::array<std::string_view, 9> kOffices{
        "velorin", "casino", "library", "sas",      "hospital",
        "weapons", "armor",  "general", "imperial",
    };
    if (const Value* offices = member(starport, "offices")) {
        for (std::size_t i = 0; i < kOffices.size(); ++i) {
            if (const auto open = sections::boolean(*offices, kOffices[i]))
                KS_TRY(pokes::write_target(model, game, fmt::format("t.office_open[{}]", i + 11),
                                           *open ? 1 : 0));
        }
    }

    std::vector<ReadbackEntry> squad_entries;
    KS_TRY(squad::apply_squad(value, data, game, model, ext, squad_entries));

    static const Value kNoSeeds = Value::object();
    const Value* seeds_member = member(value, "seeds");
    const Value& seeds = seeds_member ? *seeds_member : kNoSeeds;
    // Only the T seed goes into the live game; the others wait in pending_srand under their
    // program's name. The T seed is set after the world load and the sections above, so numbers
    // drawn there do not use it up. If rng_state changes after this point, the second read_back
    // fails.
    for (const std::string_view name : {"T", "S", "CG", "STARTUP"}) {
        const auto seed = non_negative(seeds, name);
        if (!seed) continue;
        if (name == "T")
            KS_TRY(pokes::write_target(model, game, "rng.T", sections::low32(*seed)));
        else
            ext.pending_srand[std::string(name)] = sections::low32(*seed);
    }

    // The screen.
    ks1::state::poke_ds_word(game, kCacheLeft, 0xFFFF);
    ks1::render::dismiss_message(game, true);
    ks1::boot::set_palette_entry(game);
    // The redraw after the world load ran before the place and the sections were applied, so
    // another is needed now that they are in.
    ks1::npc_turn::redraw(game);

    // The ship comes before the second read_back, so targets it writes through the model are still
    // checked.
    KS_TRY(space::apply_ship(value, game, model, ext));

    // The report.
    auto second = pokes::read_back(model, game);
    if (!second) return engine::fail(second.error());
    // The report follows the load: first-stage targets, later targets, pending seeds, NPC sheets,
    // encounter definitions, squad entries. The two target groups and the seeds are in name order
    // and the sheets in record order, since they come from sorted maps.
    std::vector<ReadbackEntry> report = std::move(*first);
    std::move(second->begin(), second->end(), std::back_inserter(report));
    for (const auto& [name, seed] : ext.pending_srand)
        report.push_back({"pending_srand." + name, seed});
    for (const auto& [record, sheet] : ext.npc_sheets)
        report.push_back({fmt::format("npc_spawn[{}].sheet", record), sheet});
    report.push_back({"encounter_defs", Value(ext.encounter_defs)});
    std::move(squad_entries.begin(), squad_entries.end(), std::back_inserter(report));

    // The party block must survive its canonical record whole (the record's party part, as
    // the state record takes it).
    const Value& party_node = schema::reviewed_schema().at("properties").at("party");
    // The live segment is decoded to a record and encoded again. A difference in length or in a
    // single byte fails the load, because a state record could then not reproduce this party.
    const Value party_record = schema::decode_struct(party_node, ks1::state::segment_9000(game));
    auto bytes = schema::encode_party(party_node, party_record);
    if (!bytes) return engine::fail(bytes.error());
    const engine::ByteView live = ks1::state::segment_9000(game);
    if (!std::ranges::equal(*bytes, live))
        return engine::fail("base_block: lossless read-back failed");

    // The faults list stays empty on this route, as nothing here fills it.
    PreparedScenario prepared;
    prepared.game = std::move(game_box);
    prepared.extensions = std::move(ext);
    prepared.readback = std::move(report);
    prepared.path = path;
    prepared.label = label(value, path);
    return prepared;
}

// Steps 1 to 30; the error without its prefix.
engine::Result<PreparedScenario> load_unprefixed(const std::filesystem::path& path,
                                                 const std::filesystem::path& gamefiles) {
    auto text = assets::read_capped_text(path, "file", false);
    if (!text) return engine::fail(text.error());
    // Validation comes before the choice of route, so a scenario that names a save must pass it
    // too.
    auto value = validate::parse_and_validate(**text);
    if (!value) return engine::fail(value.error());
    // A save member whose file is missing or not a string does not select the restore route; the
    // load goes on to prepare.
    if (const Value* save = member(*value, "save")) {
        if (const Value* file = member(*save, "file"); file && file->is_string()) {
            auto prepared = load_save_scenario(engine::json::text(*file), path, gamefiles);
            if (!prepared) return engine::fail(prepared.error());
            // The label is set here because load_save_scenario is given only the save's name and
            // the paths, not the parsed value that holds meta.
            prepared->label = label(*value, path);
            return prepared;
        }
    }
    return prepare(*value, path, gamefiles);
}

}  // namespace

engine::Result<PreparedScenario> load(const std::filesystem::path& path,
                                      const std::filesystem::path& gamefiles) {
    auto prepared = load_unprefixed(path, gamefiles);
    if (prepared) return prepared;
    std::string message = std::move(prepared.error());
    // Each CR and each LF becomes one space, so a CR LF pair leaves two.
    std::ranges::replace(message, '\r', ' ');
    std::ranges::replace(message, '\n', ' ');
    return engine::fail(
        fmt::format("scenario {}: {}", engine::utf8::lossy(path.native()), message));
}

std::string label(const Value& scenario, const std::filesystem::path& path) {
    if (const Value* meta = member(scenario, "meta")) {
        // A menu that is not a string is passed over in favour of name; an empty string counts as
        // a string and is returned as it is.
        if (const Value* menu = member(*meta, "menu"); menu && menu->is_string())
            return menu->get<std::string>();
        if (const Value* name = member(*meta, "name"); name && name->is_string())
            return name->get<std::string>();
    }
    // Only the last extension is dropped: raid.v2.json gives raid.v2.
    return engine::utf8::lossy(path.stem().native());
}

}  // namespace app::scenario
