/*
 * Copies a running space stage into a save snapshot and puts one back. space_save_point runs with
 * the flight loop's point: it stores the point and, for a host that qualifies, decodes the launch
 * anchor, puts the present transport and stage into its play part and offers the encoded result.
 * restore_space_state walks the same fields the other way, so a field added to space_snapshot
 * needs its counterpart there. The same pairing binds flight_of_point to point_of_flight and
 * snapshot_sound to restore_sound_image.
 */
#include "ks1/space/space_save.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/present/textlog.h"
#include "ks1/save/file.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_image.h"

namespace ks1::state {
namespace {

constexpr std::uint8_t kStopped = 2;  // byte 28 of a loop point whose stop flag is set

// Keeps the bit pattern, so -1 becomes 0xFFFF; a right shift of the result then brings in zeros
// rather than copies of the sign.
std::uint16_t u16(std::int16_t v) {
    return static_cast<std::uint16_t>(v);
}

}  // namespace

flight::Flight flight_of_point(const std::array<std::uint8_t, 30>& point) {
    // Words are stored low byte first: 0x34, 0x12 reads as 0x1234, and the cast makes 0xFF, 0xFF
    // come back as -1.
    const auto word = [&](std::size_t at) {
        return static_cast<std::int16_t>(point[at] | point[at + 1] << 8);
    };
    flight::Flight f;
    for (std::size_t i = 0; i < 10; ++i) f.scroll[i] = word(2 * i);
    f.old_x = word(20);
    f.old_y = word(22);
    f.command = word(24);
    f.old_direction = word(26);
    // Any nonzero byte counts as set, but point_of_flight writes kStopped, so a point holding 1
    // here comes back from a round trip holding 2.
    f.stop = point[28] != 0;
    return f;
}

std::array<std::uint8_t, 30> point_of_flight(const flight::Flight& f) {
    // The zero fill gives byte 29 its value, since nothing below writes it.
    std::array<std::uint8_t, 30> point{};
    const auto put = [&](std::size_t at, std::int16_t v) {
        point[at] = static_cast<std::uint8_t>(v);
        point[at + 1] = static_cast<std::uint8_t>(u16(v) >> 8);
    };
    for (std::size_t i = 0; i < 10; ++i) put(2 * i, f.scroll[i]);
    put(20, f.old_x);
    put(22, f.old_y);
    put(24, f.command);
    put(26, f.old_direction);
    point[28] = f.stop ? kStopped : 0;
    return point;
}

SpaceSnapshot space_snapshot(const SpaceGame& game, const std::array<std::uint8_t, 30>& point) {
    SpaceSnapshot s;
    s.space_ds = game.image;
    s.party = game.party;
    s.side_buffer = game.side;
    // Both readings are needed: the restore builds a new clock from the counter and then sets it
    // to the second value.
    s.clock_counter = game.clock->counter();
    s.clock_now = game.clock->now();
    s.stage_word = game.last_clock;
    s.stage_flag = game.party_dead;
    s.route = game.scenario_entry;
    s.pointer.x = u16(game.mouse_pos[0]);
    s.pointer.y = u16(game.mouse_pos[1]);
    s.pointer.state = game.mouse_buttons;
    for (std::size_t i = 0; i < 4; ++i) s.pointer.box[i] = u16(game.pointer_box[i]);
    for (std::size_t i = 0; i < 2; ++i) s.pointer.raw[i] = u16(game.mouse_raw[i]);
    s.planes = game.assets.fb.planes;
    std::copy(game.assets.fb.palette.begin(), game.assets.fb.palette.end(), s.palette_regs.begin());
    s.dac = game.dac;
    const engine::ly::DrawStyle& style = game.assets.style;
    // The four modes are split over two fields: the first two share view_word, low byte first (1
    // and 2 give 0x0201), and the other two lead view_long, followed by colour and mode.
    s.view_word = static_cast<std::uint16_t>(style.modes[0] | style.modes[1] << 8);
    s.view_long = {style.modes[2], style.modes[3], style.colour, style.mode};
    s.flight_point = flight_of_point(point);
    s.sound = sounds::snapshot_sound(game.sound);
    s.surface = engine::textlog::export_surface(game.assets.fb);
    return s;
}

void space_save_point(SpaceGame& game, const std::array<std::uint8_t, 30>& point) {
    // Stored ahead of the early returns, so the loop point is kept even when no save is offered.
    game.loop_point = point;
    if (game.observer || !game.host) return;
    engine::GameHost& host = *game.host;
    if (!host.agent_driven() || !host.wants_decision()) return;
    // Taken only after both questions to the host are answered yes; a host that fails either one
    // is not asked for its transport.
    std::optional<engine::play::TransportState> transport = host.take_transport();
    if (!transport || !game.launch_anchor) return;
    // Each save starts again from the launch anchor, so nothing from an earlier flight save
    // carries over; only transport and space are replaced in the play part.
    auto decoded = save::decode(*game.launch_anchor);
    if (!decoded || !decoded->play) return;
    decoded->play->transport = std::move(*transport);
    decoded->play->space = space_snapshot(game, point);
    // The end record is left to a host that keeps the save, as at the ground loop top.
    const Bytes body = save::encode_body(*decoded);
    host.store_save(kFlightSaveTag, engine::OfferedSave(body, &save::seal));
}

engine::Result<void> restore_space_state(const SpaceSnapshot& saved, SpaceGame& game) {
    // These sizes are compared before the first write to game, and the later whole-buffer
    // assignments rely on them to keep the stage's buffers at their fixed lengths.
    if (saved.space_ds.size() != kSpaceImageBytes || saved.party.size() != kPartyBlockBytes ||
        saved.planes.size() != game.assets.fb.planes.size())
        return engine::fail(std::string(kBadSpaceImage));
    game.image = saved.space_ds;
    game.party = saved.party;
    game.side = saved.side_buffer;
    // game.host must be set before this call. The saved time is applied to the wrapped clock,
    // because that is the object the stage goes on using.
    game.clock = game.host->wrap_clock(std::make_unique<engine::VirtualClock>(saved.clock_counter));
    game.clock->set(saved.clock_now);
    game.last_clock = saved.stage_word;
    game.party_dead = saved.stage_flag;
    game.scenario_entry = saved.route;
    for (std::size_t i = 0; i < 4; ++i)
        game.pointer_box[i] = static_cast<std::int16_t>(saved.pointer.box[i]);
    for (std::size_t i = 0; i < 2; ++i)
        game.mouse_raw[i] = static_cast<std::int16_t>(saved.pointer.raw[i]);
    game.mouse_pos = {static_cast<std::int16_t>(saved.pointer.x),
                      static_cast<std::int16_t>(saved.pointer.y)};
    game.mouse_buttons = saved.pointer.state;
    game.assets.fb.planes = saved.planes;
    std::copy(saved.palette_regs.begin(), saved.palette_regs.end(), game.assets.fb.palette.begin());
    game.dac = saved.dac;
    engine::ly::DrawStyle& style = game.assets.style;
    // Reverses the packing in space_snapshot: 0x0201 gives modes 1 and 2 again, then view_long
    // supplies the rest in order.
    style.modes = {static_cast<std::uint8_t>(saved.view_word),
                   static_cast<std::uint8_t>(saved.view_word >> 8), saved.view_long[0],
                   saved.view_long[1]};
    style.colour = saved.view_long[2];
    style.mode = saved.view_long[3];
    // Stays empty when the host has no transport, and the surface is then imported without a
    // frame.
    std::vector<std::uint32_t> pixels;
    if (auto transport = game.host->take_transport()) pixels = std::move(transport->frame);
    if (auto r = engine::textlog::import_surface(game.assets.fb, saved.surface, std::move(pixels));
        !r)
        return engine::fail(std::move(r.error()));
    game.loop_point = point_of_flight(saved.flight_point);
    // Besides marking the mode, this makes draw_text pass its text through ui::spell_comms.
    game.ui_mode = true;
    if (auto r = restore_sound_image(game.sound, saved.sound); !r)
        return engine::fail(std::string(kBadSoundImage));
    return {};
}

scene::Scene space_host_scene(const SpaceGame& game) {
    scene::Scene scene = scene::new_scene(scene::ScreenKind::Space);
    scene.party = game.party;
    scene.ticks = game.last_clock;
    scene.station = space_peek_word(game, kStationsRun) != 0;
    // The active station word is passed on only while the stations flag is nonzero; otherwise the
    // host gets 0 rather than whatever the word last held.
    scene.spare = scene.station ? space_peek_word(game, kActiveStation) : std::uint16_t{0};
    return scene;
}

engine::Result<void> restore_sound_image(sounds::SpaceSound& sound,
                                         const sounds::SoundImage& saved) {
    // The copy below writes as many bytes as were saved into the existing memory, so unequal sizes
    // have to be refused first.
    if (saved.memory.size() != sound.memory.ds.size())
        return engine::fail(std::string(kBadSoundImage));
    std::copy(saved.memory.begin(), saved.memory.end(), sound.memory.ds.begin());
    sound.memory.segments = saved.segments;
    // Low byte first: 0x78, 0x56, 0x34, 0x12 gives 0x12345678. The top byte is widened to unsigned
    // before its shift, since 0x80 or more shifted by 24 would reach the sign bit of an int.
    sound.memory.bios_ticks = static_cast<std::uint32_t>(
        saved.long_value[0] | saved.long_value[1] << 8 | saved.long_value[2] << 16 |
        static_cast<std::uint32_t>(saved.long_value[3]) << 24);
    sound.player_state = saved.flag;
    for (std::size_t i = 0; i < 3; ++i)
        sound.clips[i] = {saved.buffers[i].bytes, saved.buffers[i].value};
    sound.last_duration = saved.word;
    return {};
}

}  // namespace ks1::state

namespace ks1::sounds {

// The clip bytes and rates go into the snapshot along with the player's memory, so a restored
// flight can play them without load_sound_clips reading the files again.
SoundImage snapshot_sound(const SpaceSound& sound) {
    SoundImage s;
    s.memory.assign(sound.memory.ds.begin(), sound.memory.ds.end());
    s.segments = sound.memory.segments;
    const std::uint32_t v = sound.memory.bios_ticks;
    s.long_value = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                    static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    s.flag = sound.player_state;
    for (std::size_t i = 0; i < 3; ++i) s.buffers[i] = {sound.clips[i].bytes, sound.clips[i].rate};
    s.word = sound.last_duration;
    return s;
}

}  // namespace ks1::sounds
