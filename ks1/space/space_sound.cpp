/*
 * Loads the space stage's three clips and turns one into samples for the host. A slot needs bytes
 * and a nonzero rate, from load_sound_clips or a restored save, before play_space_sound accepts
 * it. Playing sends the clip through the decoder, which fills a log of port writes; the log is
 * rendered to samples and handed to the host. The sound memory and player_state are kept from one
 * play to the next.
 */
#include "ks1/space/space_sound.h"

#include <algorithm>
#include <vector>

#include "engine/core/latin1.h"
#include "engine/io/audio.h"
#include "ks1/ground/walk/sound.h"
#include "ks1/space/space_image.h"

namespace ks1::sounds {

namespace {

constexpr std::uint16_t kSoundOn = 0x3B78;         // byte: sound is on
constexpr std::uint16_t kDigitizedOn = 0x4627;     // byte: digitized sound is enabled
constexpr std::uint16_t kPlayerLevel = 0x1A28;     // u16: 0xFFFF takes the word at 0x2DC9 + 2
constexpr std::uint16_t kDefaultLevel = 0x2DC9;    // u16
constexpr std::uint16_t kDriverCells = 0x2D9A;     // 28 bytes of the player's variables
constexpr std::uint16_t kDriverCellsAt = 0x5588;   // where they go in the sound memory
constexpr std::uint16_t kSignatureAt = 0x536E;     // the clip header signature
constexpr std::uint16_t kDevicePortCell = 0x559A;  // u16 of the sound memory
constexpr std::array<std::uint8_t, 8> kSignature = {0xFF, 0x55, 0xFF, 0xAA, 0xFF, 0x55, 0xFF, 0xAA};
constexpr std::uint32_t kPitHz = 1193180;

}  // namespace

SpaceSound new_space_sound(ByteView image) {
    SpaceSound sound;
    const auto cells = image.subspan(kDriverCells, 28);
    std::copy(cells.begin(), cells.end(), sound.memory.ds.begin() + kDriverCellsAt);
    std::copy(kSignature.begin(), kSignature.end(), sound.memory.ds.begin() + kSignatureAt);
    return sound;
}

bool play_space_sound(SpaceSound& sound, ByteView image, engine::GameHost& host, unsigned k) {
    using state::image_byte;
    using state::image_word;
    // The test on k also guards the array index below.
    if (image_byte(image, kSoundOn) == 0 || k > 2 || image_byte(image, kDigitizedOn) == 0)
        return false;
    const SpaceClip& clip = sound.clips[k];
    const std::uint32_t r = clip.rate;
    if (clip.bytes.size() < 16 || r == 0) return false;
    // Only a clip that opens with the signature must have 8 in byte 8; one without it is played as
    // it is. The 16-byte minimum above keeps these reads in range.
    if (std::equal(kSignature.begin(), kSignature.end(), clip.bytes.begin()) && clip.bytes[8] != 8)
        return false;
    // The whole-number timer divisor: a rate of 8000 gives 149, and the decoder receives 256 - 149
    // = 107. A 16-bit rate cannot bring it below 18, so the later divisions by d are never by
    // zero.
    const std::uint32_t d = kPitHz / r;
    std::uint16_t level = image_word(image, kPlayerLevel);
    // The 2 is added to the value read, not to its address.
    if (level == 0xFFFF) level = static_cast<std::uint16_t>(image_word(image, kDefaultLevel) + 2);
    const auto length = static_cast<std::uint32_t>(clip.bytes.size());
    std::vector<engine::audio::PortWrite> log;
    log.reserve(3 * std::size_t{length} + 8);
    if (walk::decode_speaker_samples(sound.memory, clip.bytes, length,
                                     static_cast<std::uint16_t>(256 - d), level, 0, 0,
                                     sound.player_state, log) != 0)
        return false;
    // 182 tenths of a tick make a second: 8000 bytes at rate 8000 last 182, and one byte more
    // rounds up to 183.
    sound.last_duration = static_cast<std::uint16_t>((std::uint64_t{length} * 182 + r - 1) / r);
    // This cell lies 18 bytes into the 28 that new_space_sound copied from the image.
    const auto port = static_cast<std::uint16_t>(sound.memory.ds[kDevicePortCell] |
                                                 sound.memory.ds[kDevicePortCell + 1] << 8);
    engine::audio::Notes notes = engine::audio::render_notes(log, port);
    // The host gets the rate the divisor really yields, rounded to nearest: 149 gives 8008, not
    // 8000.
    host.play_sound(k, (d / 2 + kPitHz) / d, std::move(notes.samples), notes.final_level);
    return true;
}

}  // namespace ks1::sounds

namespace ks1::state {

namespace {

constexpr std::uint16_t kClipTable = 0x1A0A;  // three entries: far pointer to the name, rate
constexpr std::uint64_t kClipBudget = 64128;
constexpr std::size_t kClipHeader = 128;

}  // namespace

void load_sound_clips(sounds::SpaceSound& sound, ByteView image,
                      const engine::files::GameFiles& files) {
    // Emptied first, so a slot that is not filled below has rate 0 and is refused when played.
    for (auto& clip : sound.clips) clip = {};
    for (unsigned a = 0; a < 3; ++a) {
        const auto entry = static_cast<std::uint16_t>(kClipTable + 6 * a);
        const std::uint16_t rate = image_word(image, static_cast<std::uint16_t>(entry + 4));
        // A zero rate ends the table and leaves later slots empty, while a bad name or file skips
        // just its own entry.
        if (rate == 0) return;
        const auto name_bytes = image_far_string(image, entry);
        if (!name_bytes) continue;
        // Names from the image reach the files only as plain names inside the game folder.
        const std::string name = engine::latin1::to_utf8(*name_bytes);
        if (!engine::files::is_plain_name(name)) continue;
        const auto file = files.read_limited(name, kClipBudget);
        // A file of exactly 128 bytes passes and leaves an empty clip, which play_space_sound
        // turns down for its length.
        if (!file || file->size() < kClipHeader) continue;
        sound.clips[a].bytes.assign(file->begin() + kClipHeader, file->end());
        sound.clips[a].rate = rate;
    }
}

}  // namespace ks1::state
