/*
 * Turns a loaded sound into the port writes of the old driver, renders those to samples and hands
 * them to the host. play_digitized_sound checks the settings and the sound tables, works out the
 * timer divisor and calls decode_speaker_samples, which fills a log of writes. The decoder keeps
 * its variables in the data segment, so the device port it picks is read back afterwards for
 * rendering, and the last delta level carries over into the next playback.
 */
#include "ks1/ground/walk/sound.h"

#include "ks1/ground/state/state_step.h"
#include "ks1/machine/memory_access.h"

namespace ks1::walk {

namespace {

using engine::audio::PortWrite;

// Driver variables.
constexpr std::uint16_t kSignature = 0x536E;     // 7 bytes: a sample file with a header
constexpr std::uint16_t kEndSpeaker = 0x5586;    // byte: port 61h value written at the end
constexpr std::uint16_t kDeltaMode = 0x5588;     // byte: samples are differences
constexpr std::uint16_t kLastDelta = 0x5589;     // byte
constexpr std::uint16_t kDeltaStart = 0x558A;    // byte: where the next delta playback starts
constexpr std::uint16_t kRateByte = 0x558B;      // byte
constexpr std::uint16_t kUseSpeaker = 0x558E;    // u16
constexpr std::uint16_t kParallel = 0x5590;      // u16
constexpr std::uint16_t kDevicePorts = 0x5592;   // 4 x u16
constexpr std::uint16_t kRemaining = 0x55A0;     // u32: samples left minus one, ~0 finished
constexpr std::uint16_t kBiosParallel = 0x0400;  // 0000:0400: the BIOS port table

constexpr std::uint16_t kTimerData = 0x42;
constexpr std::uint16_t kTimerMode = 0x43;
constexpr std::uint16_t kSpeaker = 0x61;
constexpr std::uint8_t kSpeakerToggle = 0x10;
constexpr std::uint8_t kDefaultRate = 0x84;
constexpr std::uint32_t kHeaderBytes = 16;
constexpr std::uint32_t kPitHz = 1193180;

void emit(std::vector<PortWrite>& out, std::uint32_t port, std::uint32_t value) {
    out.push_back(PortWrite{static_cast<std::uint16_t>(port), static_cast<std::uint8_t>(value)});
}

// The device level of a delta-coded sample.
std::uint8_t delta_level(int delta) {
    // Differences from -63 to 63 map to 2 to 254 around a middle of 128; larger ones are held at 0
    // or 255. A difference of -10 gives 108.
    if (delta < -63) return 0;
    if (delta > 63) return 0xFF;
    return static_cast<std::uint8_t>(128 + 2 * delta);
}

// Two speaker writes that move the cone: the toggled state with bits 0 and 1 cleared, plus
// `low`, then the same with bit 0 set.
void speaker_pulse(std::vector<PortWrite>& out, std::uint8_t& s, std::uint8_t low) {
    s ^= kSpeakerToggle;
    const std::uint8_t v = static_cast<std::uint8_t>((s & 0xFC) | low);
    emit(out, kSpeaker, v);
    emit(out, kSpeaker, v | 1);
}

}  // namespace

int decode_speaker_samples(GroundMemory& memory, ByteView samples, std::uint32_t length,
                           std::uint16_t rate, std::uint16_t device, std::uint8_t delta,
                           std::uint8_t stop, std::uint8_t& speaker, std::vector<PortWrite>& out) {
    // The driver's own variables: plain stores into its memory, outside the routine trace.
    const auto peek_ds = [&](std::uint16_t offset, unsigned width) {
        return state::peek(memory, kDataSegment, offset, width);
    };
    const auto poke = [&](std::uint16_t offset, std::uint32_t value, unsigned width) {
        // Low byte first; only the first `width` bytes are stored, so 0x1234 as a word goes in as
        // 34 12.
        const std::uint8_t bytes[4] = {
            static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        memory.store(kDataSegment, offset, ByteView(bytes, width));
    };
    const auto poke_ds_byte = [&](std::uint16_t offset, std::uint32_t v) { poke(offset, v, 1); };
    const auto poke_ds_word = [&](std::uint16_t offset, std::uint32_t v) { poke(offset, v, 2); };
    const auto poke_ds_dword = [&](std::uint16_t offset, std::uint32_t v) { poke(offset, v, 4); };
    // Written before the checks: a length of 0 wraps to 0xFFFFFFFF, the value for finished.
    poke_ds_dword(kRemaining, length - 1);
    if (rate >= 256 || length == 0) return 1;
    poke_ds_byte(kDeltaMode, delta);
    poke_ds_word(kParallel, 0);
    poke_ds_word(kUseSpeaker, 0);
    poke_ds_word(kDevicePort, device);

    // Devices 0 to 3 take their port from the driver's own table. Devices 4 to 6 take it from the
    // BIOS table, where device 4 reads 0000:0408, the first parallel port. Device 8 is the speaker
    // and is put into delta mode whatever the caller passed.
    if (device < 4) {
        const auto p = static_cast<std::uint16_t>(peek_ds(kDevicePorts + 2 * device, 2));
        poke_ds_word(kDevicePort, p);
        emit(out, p - 2u, p & 0xFF);
    } else if (device <= 6) {
        const auto p =
            static_cast<std::uint16_t>(state::peek(memory, 0, kBiosParallel + 2 * device, 2));
        poke_ds_word(kDevicePort, p);
        poke_ds_word(kParallel, 1);
        emit(out, p + 2u, 4);
    } else if (device == 8) {
        poke_ds_word(kUseSpeaker, 1);
        poke_ds_byte(kDeltaMode, 1);
    }

    const auto sample = [&](std::uint32_t i) -> std::uint8_t {
        // Positions beyond the supplied bytes read as 0, so `samples` may be shorter than
        // `length`.
        return i < length && i < samples.size() ? samples[i] : 0;
    };
    bool header = true;
    for (std::uint16_t i = 0; i < 7; ++i)
        header = header && sample(i) == peek_ds(kSignature + i, 1);
    std::uint32_t first = 0;
    // The last byte is not played: without a header, 100 bytes give positions 0 to 98. With one,
    // the count is 83 and the positions are 16 to 98.
    std::uint32_t count = length - 1;
    if (header) {
        std::uint32_t r = rate;
        // A rate from the caller wins; only a rate of 0 turns to byte 9 of the header, and to the
        // default if that is 0 too.
        if (r == 0) r = length > 9 && sample(9) != 0 ? sample(9) : kDefaultRate;
        poke_ds_byte(kRateByte, r);
        // At least one byte must follow the 16 of the header, and byte 8 must be 8; otherwise
        // nothing is played.
        if (length < kHeaderBytes + 1 || sample(8) != 8) return 1;
        poke_ds_dword(kRemaining, length - (kHeaderBytes + 1));
        first = kHeaderBytes;
        count = length - (kHeaderBytes + 1);
    } else {
        poke_ds_byte(kRateByte, rate != 0 ? rate : kDefaultRate);
    }

    std::uint8_t s = speaker;
    // Fixed from the speaker value on entry, so the pulses made below do not alter the closing
    // write to port 61h.
    poke_ds_byte(kEndSpeaker, s ^ kSpeakerToggle);
    emit(out, kTimerMode, 0x98);
    emit(out, kSpeaker, s | 1);
    emit(out, kTimerData, 0);
    const auto p = static_cast<std::uint16_t>(peek_ds(kDevicePort, 2));
    // Delta playback goes on from the level at which the last one ended.
    auto prev = static_cast<std::uint8_t>(peek_ds(kDeltaStart, 1));

    // With `stop` set the samples are skipped, but the opening and closing writes are still made
    // and the result is 0.
    if (stop != 0 && count != 0) {
        poke_ds_dword(kRemaining, count - 1);
    } else {
        const bool delta_mode = peek_ds(kDeltaMode, 1) == 1;
        const bool on_speaker = peek_ds(kUseSpeaker, 2) != 0;
        for (std::uint32_t i = first; i < first + count; ++i) {
            const std::uint8_t x = sample(i);
            emit(out, kTimerData, 0xFF);
            // Previous minus current, wrapped to a signed byte: from 10 to 20 gives -10, and from
            // 200 to 20 gives 180, which wraps to -76.
            const int d = static_cast<std::int8_t>(static_cast<std::uint8_t>(prev - x));
            if (!on_speaker) {
                emit(out, p, delta_mode ? delta_level(d) : x);
                if (delta_mode) prev = x;
                continue;
            }
            std::uint8_t y = x;
            if (delta_mode) {
                // Updated before the early exits, so the next difference is taken from this sample
                // whether or not it makes a pulse.
                prev = x;
                if (d < -63) {
                    speaker_pulse(out, s, 2);
                    continue;
                }
                if (d > 63) {
                    speaker_pulse(out, s, 0);
                    continue;
                }
                y = static_cast<std::uint8_t>(128 + 2 * d);
            }
            // Differences of -1, 0 and 1 give 126, 128 and 130 and make no pulse. From 2 on (132)
            // the pulse has low 0, from -2 down (124) low 2.
            if (y >= 125 && y <= 131) continue;
            speaker_pulse(out, s, y < 132 ? 2 : 0);
        }
        if (count != 0 && delta_mode) {
            // Saved only when samples were played in delta mode, so other playbacks leave the
            // starting level alone.
            poke_ds_byte(kLastDelta, prev);
            poke_ds_byte(kDeltaStart, prev);
        }
        poke_ds_dword(kRemaining, 0xFFFFFFFF);
    }
    speaker = s;

    emit(out, kSpeaker, peek_ds(kEndSpeaker, 1));
    emit(out, kTimerMode, 0xB6);
    emit(out, kTimerData, 0xD0);
    emit(out, kTimerData, 0x04);
    if (peek_ds(kParallel, 2) != 0) emit(out, p + 2u, 0x0C);
    return 0;
}

void play_digitized_sound(GroundGame& game, std::uint16_t n) {
    using namespace state;
    // With either switch off the length cell keeps its old value; it is not set to 0 as for a
    // sound that cannot play.
    if (peek_ds(game, kSoundsOn, 1) == 0 || peek_ds(game, kSoundSetting, 1) == 0) return;
    // A number above 18 must not reach the tables: the lengths fill 19 x 4 bytes from 0x6F00 and
    // end at 0x6F4C, where the sample pointers begin.
    const std::uint32_t length =
        n > kLastSound ? 0 : peek_ds(game, static_cast<std::uint16_t>(kSoundLengths + 4 * n), 4);
    const FarPtr samples =
        n > kLastSound ? FarPtr{}
                       : peek_far_ptr(game, static_cast<std::uint16_t>(kSoundSamples + 4 * n));
    const std::uint32_t rate =
        n > kLastSound ? 0 : peek_ds(game, static_cast<std::uint16_t>(kSoundRates + 6 * n), 2);
    if (n > kLastSound || length < 16 || n >= peek_ds(game, kSoundCount, 2) ||
        (samples.offset == 0 && samples.segment == 0) || rate == 0) {
        poke_ds_word(game, kSoundTime, 0);
        return;
    }
    // The PC timer ticks about 18.2 times a second, or 182 tenths, and the result is rounded up:
    // 11,000 bytes at 11,000 Hz give 182. The product is taken in 64 bits because it can outgrow
    // 32.
    poke_ds_word(game, kSoundTime, (std::uint64_t{length} * 182 + rate - 1) / rate);

    const Bytes bytes = vmf_evidence(game, n);
    // At 11,000 Hz the divisor is 108, so the decoder gets the rate byte 256 - 108 = 148. A
    // divisor above 256 wraps to a word the decoder refuses.
    const std::uint32_t divisor = kPitHz / rate;
    std::vector<engine::audio::PortWrite> log;
    log.reserve(3 * std::size_t{length} + 8);
    decode_speaker_samples(game.memory, bytes, length, static_cast<std::uint16_t>(256 - divisor),
                           static_cast<std::uint16_t>(peek_ds(game, kSoundDevice, 2)), 0, 0,
                           game.speaker_port, log);
    // A rate above the timer's own has no divisor: the driver played nothing and there is no
    // output rate to hand on.
    if (divisor == 0) return;
    // The port cell must be read after decoding, since the decoder replaces the device number
    // there with the port it used.
    engine::audio::Notes notes =
        engine::audio::render_notes(log, static_cast<std::uint16_t>(peek_ds(game, kDevicePort, 2)));
    // The host gets the rate the divisor really yields, rounded to the nearest: for 108 that is
    // 11,048 Hz, not 11,000.
    game.host->play_sound(n, (kPitHz + divisor / 2) / divisor, std::move(notes.samples),
                          notes.final_level);
}

}  // namespace ks1::walk
