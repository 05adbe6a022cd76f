/*
 * Fills combat, text, space and play records with fixed, mostly non-default values for round-trip
 * tests. full_combat_state is the base that large_combat_state enlarges, and full_text_surface and
 * full_space_image are nested inside full_play_image, so a change to an inner record reaches the
 * outer ones too. Byte images come from pattern with differing seeds, which lets a mix-up between
 * two of them be noticed. Nothing is random and no state is shared, so repeated calls build the
 * same contents.
 */
#include "tests/kit/play_images.h"

namespace kit {

namespace {

using namespace ks1;

compendium::RoleEntry role(std::string id, bool animal) {
    compendium::RoleEntry e;
    e.id = id;
    e.label = "label of " + id;
    e.source = "generated";
    e.animal = animal;
    e.upp = {7, 7, 3, 6, 7, 7};
    e.hits = {3, -5};
    e.skills = {{"Combat Rifleman", 3}, {"Tactics", 1}};
    e.tactics = 1;
    e.leader = 2;
    e.recon = -1;
    e.morale = animal ? compendium::Morale::VeryLow : compendium::Morale::High;
    // The two kinds fill complementary optional parts: an animal has a natural weapon, the other
    // kind a weapon number and the from_record flag. A test needs one role of each kind to cover
    // both.
    if (animal) {
        e.armour = compendium::ArmourValues{0, 0, 0, true};
        e.natural_weapon = compendium::NaturalWeapon{1, 2};
    } else {
        e.armour = compendium::ArmourValues{6, 2, -1, false};
        e.weapon = 23;
        e.from_record = true;
    }
    return e;
}

round::Def def(std::string id, round::EncounterStart start, round::EncounterEnd end,
               round::EncounterBoundary boundary) {
    round::Def d;
    d.id = std::move(id);
    d.start = std::move(start);
    d.end = std::move(end);
    d.boundary = std::move(boundary);
    d.auto_break = true;
    d.surprise = round::Surprise::Defenders;
    d.attacker = round::Side::Npcs;
    d.alerted_rounds = 10;
    return d;
}

}  // namespace

squad::CombatState full_combat_state() {
    using round::Cell;
    using round::Unit;
    const Unit npc3{Unit::Kind::Npc, 3};
    const Unit member1{Unit::Kind::Skyfarer, 1};

    squad::CombatState s;
    s.encounter = true;
    s.round = 4;
    s.pools = {{3, 12}, {7, -2}};
    s.ablat_worn = {0, 2, 0, 9, 1};
    compendium::Compendium& rules = s.compendium.edit();
    rules.version = "1.0";
    rules.weapon_skill = {{4, "Combat Rifleman"}, {28, "Handgun"}};
    rules.roles = {{"pirate", role("pirate", false)}, {"wolf", role("wolf", true)}};
    rules.picture = {{0, "pirate"}, {46, "wolf"}};
    // The two record keys differ only in their last number, so losing that part on the way would
    // confuse the pirate with the wolf.
    rules.records = {{{1, 2, 3}, "pirate"}, {{1, 2, 9}, "wolf"}};
    s.derived = {5, 6};

    round::RoundState& p1 = s.p1;
    const round::Rect rect{1, -2, 30, 40};
    // The four definitions between them use Area, Unsupported and Sight starts, Locked endings
    // with and without a rectangle, Open endings with two values, and the Radius, Area, Screen and
    // Level boundaries. The Unsupported text ends in a two-byte UTF-8 character. The lines after
    // the list address definitions by position, so keep the order.
    p1.defs = {
        def("story", round::start::Area{rect}, round::ending::Locked{rect},
            round::boundary::Radius{29}),
        def("odd", round::start::Unsupported{"ambush \xC3\xA9"}, round::ending::Locked{},
            round::boundary::Area{rect}),
        def("default", round::start::Sight{}, round::ending::Open{1}, round::boundary::Screen{}),
        def("level", round::start::Sight{}, round::ending::Open{3}, round::boundary::Level{}),
    };
    p1.defs[0].participants = std::vector<std::uint8_t>{3, 7};
    p1.defs[1].allow_save = true;
    // The empty id checks that a zero-length string survives as an entry instead of being dropped.
    p1.done = {"story", ""};

    round::Encounter e;
    e.def = "story";
    e.round = 4;
    e.side = round::Side::Npcs;
    e.first = round::Side::Party;
    e.choosing = true;
    e.surprised = round::Side::Npcs;
    e.quiet = 2;
    e.grouped = true;
    e.group_moved = true;
    e.pools = {5, -3};
    e.npc_start = {3, 7};
    e.withdrawing = true;
    e.morale_round = 3;
    e.interrupt = std::pair<std::uint8_t, std::uint8_t>{7, 2};
    p1.encounter = e;

    // Each of the flags is true for a single index, so two exchanged flags show up. The last value
    // falls by 3 a step from 10; at i = 4 the unsigned subtraction wraps and the cast brings it
    // back as -2.
    for (std::size_t i = 0; i < p1.turns.size(); ++i) {
        p1.turns[i] = {i == 0,
                       i == 1,
                       i == 2,
                       i == 3,
                       static_cast<std::uint8_t>(i),
                       i == 4,
                       static_cast<std::int32_t>(10 - 3 * i)};
    }

    round::NpcSt n3;
    n3.role = "pirate";
    n3.skills = {{"Leader", 2}, {"Tactics", -1}};
    n3.engaged = true;
    n3.alerted = 9;
    n3.alert_full = 10;
    n3.last_seen = Cell{-4, 12};
    n3.speed = 2;
    n3.acted = true;
    n3.clip = 6;
    n3.reload = true;
    n3.routed = true;
    // NPC 3 carries the filled state and NPC 7 a default one, so both set and unset optional parts
    // are covered. These numbers also appear in the participants, the pools and the encounter's
    // npc_start.
    p1.npcs = {{3, n3}, {7, round::NpcSt{}}};
    p1.strip = "Your move: Ana";
    p1.log = {"Pirate fires.", "Ana is hit."};
    p1.acting = member1;
    p1.fx.seq = 17;
    p1.fx.unit = npc3;
    p1.fx.walk = {{1, 2}, {1, 3}};
    p1.fx.shots = {{{1, 3}, {5, 5}, 2}};
    p1.fx.hits = {{member1, {5, 5}, 4}, {npc3, {-1, 0}, -7}};
    p1.fx.blasts = {{6, 6}};
    p1.logged = 65;
    p1.clock = 0x12345678;
    p1.pending = 108;
    p1.explore_ticks = 33;
    p1.walked = 22;

    orders::OrdersState& o = s.orders;
    o.full_auto = {true, false, false, true, false};
    orders::Menu menu;
    menu.target = npc3;
    // One item is made for each operation kind, with the item's index equal to the kind's number.
    // The assignments below replace some of them with operations that carry a value; they reach
    // index 14, so kOpKinds has to stay at 15 or more.
    for (int k = 0; k < orders::kOpKinds; ++k) {
        orders::MenuItem item;
        item.key = static_cast<std::uint8_t>('A' + k);
        item.label = "entry";
        item.op = orders::Op::of(static_cast<orders::OpKind>(k));
        menu.items.push_back(item);
    }
    menu.items[0].op = orders::Op::moving(orders::MoveMode::Walk);
    menu.items[6].op = orders::Op::select(4);
    menu.items[11].op = orders::Op::character(2);
    menu.items[14].op = orders::Op::deferred(orders::kLaterTags[2]);
    menu.items[2].grey = "Out of ammunition";
    // The default entry is deliberately the grey one, so both properties must be kept on the same
    // item.
    menu.default_item = 2;
    o.menu = menu;
    o.hover = "Pirate: 12 cells";
    o.path = {{{1, 2}, 0}, {{1, 3}, 4}};
    o.target = orders::target::Object{9};
    o.hovered = orders::target::Portrait{3};

    s.fire.rapid = std::vector<std::uint8_t>{3, 7};
    s.fire.reloading = {false, true, false, false, true};
    s.fire.disarmed = {7};
    s.fire.pending = {{member1, {5, 6}, 40, {fire::Difficulty::Formidable, 11, -3}, 5, true},
                      {npc3, {0, 0}, 41, {fire::Difficulty::Simple, 7, 1}, 6, false}};

    s.p22.declared = 2;
    s.p22.spent = -1;
    s.p22.round = 4;
    s.p22.paused = std::pair<std::uint8_t, tactics::Intent>{7, tactics::intent::Flee{2, true}};
    s.p6.advance = {false, false, true, false, true};
    return s;
}

squad::CombatState large_combat_state() {
    squad::CombatState s = full_combat_state();
    // The base state already has two log lines; clearing them first makes the total exactly 64.
    s.p1.log.clear();
    for (int i = 0; i < 64; ++i) s.p1.log.push_back("Line " + std::to_string(i) + " of the log.");
    for (std::uint8_t n = 1; n <= 32; ++n) {
        // A copy is taken before the map is written. With keys in order, the first pass copies the
        // filled NPC 3 and later passes copy entry 1, which is the same but for its clip. NPC 7
        // thus loses its default state, and the pools of 3 and 7 become 9 and 21.
        round::NpcSt npc = s.p1.npcs.begin()->second;
        npc.clip = n;
        s.p1.npcs[n] = npc;
        s.pools[n] = n * 3;
    }
    auto& roles = s.compendium.edit().roles;
    // Starting from pirate and wolf, this adds role_2 to role_24. The right side of the assignment
    // is evaluated before the new entry exists, so the animals are the ids whose number is
    // divisible by 3, from role_3 to role_24.
    while (roles.size() < 25) {
        const std::string id = "role_" + std::to_string(roles.size());
        roles[id] = role(id, roles.size() % 3 == 0);
    }
    return s;
}

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> out(n);
    // Values wrap at 256, and since 7 is odd the sequence repeats only after 256 bytes. Seed 11
    // gives 11, 18, 25, and a neighbouring seed differs at each position.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 7);
    return out;
}

engine::textlog::SavedTextSurface full_text_surface() {
    engine::textlog::TextRun a;
    a.page = 1;
    a.x = 16;
    a.y = 40;
    a.colour = 15;
    a.shadow = 8;
    a.text = {'K'};
    a.ink_width = 7;
    a.lowered = true;
    a.width = 2;
    a.height = 3;
    // The lengths of before and after match the run's area, 2 x 3 = 6 bytes; change them together
    // with width and height.
    a.before = pattern(6, 11);
    a.after = pattern(6, 12);
    engine::textlog::TextRun b;
    b.page = 7;
    b.x = -3;
    b.y = -1;
    b.colour = 4;
    b.text = {0xE9};
    b.ink_width = 8;
    b.width = 8;
    b.height = 8;
    b.dirty = true;

    engine::textlog::SavedTextSurface s;
    s.drawn = {a, b};
    s.shown = {b};
    s.full = true;
    s.runs = 2;
    // This is 2 to the 36th, so storing it in 32 bits would turn it into zero.
    s.churn = 0x1000000000;
    engine::textlog::PageText capture;
    // The capture has the run lists the other way round from the surface, so reading one in place
    // of the other is noticed.
    capture.drawn = {b};
    capture.shown = {a, b};
    capture.overflowed = true;
    capture.page = 1;
    for (std::size_t i = 0; i < capture.palette.size(); ++i) {
        capture.palette[i] = static_cast<std::uint8_t>(63 - i);
    }
    s.capture = capture;
    return s;
}

state::SpacePlayImage full_space_image() {
    state::SpacePlayImage s;
    s.space_ds = pattern(65536, 1);
    s.party = pattern(3974, 2);
    s.side_buffer = pattern(300, 3);
    s.clock_counter = 0x01020304;
    s.clock_now = 0x0A0B0C0D;
    s.stage_word = 0xFFFFFFFE;
    s.stage_flag = true;
    s.route = "jump";
    s.pointer = {160, 100, 3, {0, 319, 8, 199}, {400, 99}};
    s.planes = pattern(image::kPlanesBytes, 4);
    for (std::size_t i = 0; i < s.palette_regs.size(); ++i) {
        s.palette_regs[i] = static_cast<std::uint8_t>(i + 0x10);
    }
    const auto dac = pattern(768, 5);
    std::copy(dac.begin(), dac.end(), s.dac.begin());
    s.view_word = 0x1234;
    s.view_long = {0xEF, 0xCD, 0xAB, 0x89};
    for (std::size_t i = 0; i < s.flight_point.scroll.size(); ++i) {
        // The index is made signed before multiplying, which keeps the products negative: 0, -100,
        // -200 and so on.
        s.flight_point.scroll[i] = static_cast<std::int16_t>(-100 * static_cast<int>(i));
    }
    s.flight_point.old_x = 12;
    s.flight_point.old_y = -13;
    s.flight_point.command = 27;
    s.flight_point.stop = true;
    s.flight_point.old_direction = 5;
    s.sound.memory = pattern(65536, 6);
    // The second segment is empty, as is the middle sound buffer below, to cover zero-length data
    // between or after filled entries.
    s.sound.segments = {{0x9000, pattern(10, 7)}, {0x9100, {}}};
    s.sound.long_value = {1, 2, 3, 4};
    s.sound.flag = 0xAA;
    s.sound.buffers = {{{pattern(5, 8), 11025}, {{}, 0}, {pattern(1, 9), 8000}}};
    s.sound.word = 0xBEEF;
    s.surface = full_text_surface();
    return s;
}

image::PlayImage full_play_image() {
    image::PlayImage p;
    // Both 32-bit halves are non-zero and unequal, so a cut or swapped half changes the number.
    p.decision = 0x0000000100000002;
    p.start_tick = 1573039;
    p.last_key = 0x1C0D;
    p.mouse = true;
    p.grenade_range = 1;
    p.npc_selective_autofire = 1;
    p.loop_point = 4;
    p.planes = pattern(image::kPlanesBytes, 10);
    p.transport.keys = {0x1C0D, 0x011B, 0x3920};
    p.transport.mouse = {1, 319, 199};
    p.transport.frame.resize(image::kFramePixels);
    for (std::size_t i = 0; i < p.transport.frame.size(); ++i) {
        // Multiplying by a large odd constant scatters neighbouring pixels, and the mask clears
        // the top byte: pixel 0 is 0 and pixel 1 is 0x3779B1.
        p.transport.frame[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0x00FFFFFF;
    }
    p.space = full_space_image();
    p.keep_party_bytes = 1;
    const std::string host = "{\"journal\":[]}";
    p.host_state.assign(host.begin(), host.end());
    p.surface = full_text_surface();
    // Dropping the last drawn run leaves one here against two in the space record's surface, so
    // the two surfaces cannot be mistaken for each other.
    p.surface->drawn.pop_back();
    return p;
}

}  // namespace kit
