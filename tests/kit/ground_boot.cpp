#include "tests/kit/ground_boot.h"

#include <memory>

#include "engine/io/clock.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/world.h"
#include "tests/kit/world_file.h"

namespace kit {

Bytes boot_wdat(std::uint8_t rows, std::uint8_t cols, const Bytes& level0) {
    OutdoorPlan plan;
    plan.level = sample_level();
    plan.level.value28 = 0x0A0A0A0A;  // no level pictures
    plan.level.value32 = 22;
    plan.level.value34 = 6;
    plan.words[0] = static_cast<std::uint16_t>(engine::world::kFirstArea);
    const auto header = area_header(rows, cols, "T1");
    plan.areas.push_back(level0.empty() ? area_bytes(header, map_words(header, 0x0101)) : level0);
    std::map<std::size_t, Bytes> entries{{0, outdoor_entry(plan)}};
    return world_file(entries, 31);
}

Bytes item_file(std::uint16_t n) {
    Bytes out{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)};
    for (std::uint16_t i = 0; i < n; ++i) {
        Bytes record(46, 0);
        const std::string name = "item" + std::to_string(i);
        std::copy(name.begin(), name.end(), record.begin());
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

void set_sound_table(BootWorld& world, const std::vector<std::string>& names) {
    world.sounds = names;
    auto at = kBootSoundNames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto entry = static_cast<std::uint16_t>(kBootSoundTable + 6 * i);
        world.ds.far_ptr(entry, at, 0x3062).word(static_cast<std::uint16_t>(entry + 4), 1);
        Bytes text(names[i].begin(), names[i].end());
        text.push_back(0);
        world.ds.bytes(at, text);
        at = static_cast<std::uint16_t>(at + names[i].size() + 1);
    }
    world.ds.word(static_cast<std::uint16_t>(kBootSoundTable + 6 * names.size() + 4), 0);
    world.ds.far_ptr(0x4B12, kBootSoundTable, 0x3062);
}

BootWorld boot_world() {
    BootWorld w;
    w.art = ground_art(w.ds);
    w.art.install(w.files);
    // The character classes: lower-case letters carry bit 1.
    for (unsigned c = 'a'; c <= 'z'; ++c) w.ds.byte(static_cast<std::uint16_t>(0x5637 + c), 2);
    for (std::uint16_t n = 0; n < 16; ++n)
        w.ds.byte(static_cast<std::uint16_t>(0x0110 + n), static_cast<std::uint8_t>(0xC0 + n));
    w.ds.bytes(0x1651, Bytes{1, 2, 0, 0, 0, 0, 3});
    w.ds.bytes(0x1659, Bytes{'a', 'b', 'c', 'x', 'y', 'z'});
    const std::string arrival = "You have arrived.";
    w.ds.bytes(kBootArrival, Bytes(arrival.begin(), arrival.end()));
    w.ds.far_ptr(0x00B8, kBootArrival, 0x3062);
    w.files.put("T.DAT", Bytes{'T'});
    w.files.put("W.DAT", boot_wdat());
    w.files.put("SKYF.ITM", item_file(3));
    w.files.put("SKYF.DAT", dictionary_file({"alpha", "be", "gamma"}, "tail"));
    // The intro's five messages.
    w.files.put("SKYF.MSG", message_file({{0}, {1}, {2}, {0, 1}, {1, 2}}));
    w.files.put("START.PIC", pic_file(pattern_sheet(40, 30, 7)));
    set_sound_table(w, {"S0.VMF", "S1.VMF"});
    w.files.put("S0.VMF", Bytes(200, 0x11));
    w.files.put("S1.VMF", Bytes(130, 0x22));
    return w;
}

void add_ending_picture(BootWorld& world) {
    world.files.put("A2.PIC", pic_file(pattern_sheet(20, 8, 3)));
}

ks1::GroundGame boot_game(const BootWorld& world) {
    return ks1::state::new_game(world.ds.image(), world.party.block(), std::make_unique<FakeHost>(),
                                std::make_unique<engine::VirtualClock>(0),
                                std::make_unique<FakeFiles>(world.files));
}

}  // namespace kit
