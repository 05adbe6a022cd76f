#pragma once

// Sound output on the default audio device through SDL: the device's data callbacks pull
// mono samples from the shared sound queue and write them to every channel in the device's
// format. A plain-text sound log (sound.log beside the executable) records the device,
// failures, stream errors and, every few seconds, counters of the callbacks.

#include <SDL_audio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/audio.h"

union SDL_Event;

namespace app::window {

using Mixer = std::shared_ptr<engine::audio::SharedSoundQueue>;

// What one output stream's data callback works with.
struct CallbackState {
    std::vector<float> scratch;  // mono samples, kept between calls
    Mixer mixer;
    unsigned channels = 1;
    SDL_AudioCallback callback = nullptr;  // the data callback of the device's format
};

// A playing output stream and its mixer. Dropping it closes the device.
class AudioOutput {
public:
    AudioOutput(SDL_AudioDeviceID device, const SDL_AudioSpec& device_format,
                std::unique_ptr<CallbackState> state);
    ~AudioOutput();
    AudioOutput(AudioOutput&& other) noexcept;
    AudioOutput& operator=(AudioOutput&& other) noexcept;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    SDL_AudioDeviceID device() const { return device_; }
    // The device's configuration: rate, format, channels and buffer size in frames.
    const SDL_AudioSpec& device_format() const { return device_format_; }
    const Mixer& mixer() const { return state_->mixer; }

private:
    void close();

    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec device_format_{};
    std::unique_ptr<CallbackState> state_;
};

// Opens and starts the default output device; none when the game has to run silent (the
// reason then goes to standard error and the sound log).
std::optional<AudioOutput> start_audio();

// The window's event pass hands every event here: the removal of our device is a stream
// error. True when the event was such a removal.
bool handle_audio_event(const SDL_Event& event, const AudioOutput& output);

// A stream error: reported on standard error and in the sound log; the flag below is set.
void audio_stream_error(std::string_view error);

// Takes the flag that a stream error set (clearing it); the event pass then restarts the
// output.
bool take_audio_failed();

// --- sound log

// sound.log in the executable's folder (in the working directory when that is unknown).
std::filesystem::path sound_log_path();
// Moves the sound log (tests).
void set_sound_log_path(const std::filesystem::path& path);
// Appends one line and a line feed; every failure is ignored.
void log_sound(std::string_view line);

// --- counters and diagnostics

struct AudioCounters {
    std::atomic<std::uint64_t> callbacks{0};
    std::atomic<std::uint64_t> nonzero_samples{0};
    std::atomic<std::uint32_t> peak{0};  // thousandths, only ever raised
};
AudioCounters& audio_counters();

// Counts the samples above 0.002 and raises the peak by the loudest one.
void count_samples(std::span<const float> samples, AudioCounters& counters);

// "t=15s callbacks 1500 nonzero samples 48000 peak 0.734"
std::string diagnostics_line(std::uint64_t seconds, std::uint64_t callbacks, std::uint64_t nonzero,
                             std::uint32_t peak);

// The body of the diagnostics thread: a counters line every interval, forever.
[[noreturn]] void audio_diagnostics();
// The diagnostics interval, 5 seconds unless a test shortens it before the first start.
void set_diagnostics_interval(std::chrono::milliseconds interval);
// The name the diagnostics thread carries.
inline constexpr const char* kDiagnosticsThreadName = "ks1-audio-diag";

// --- sample formats

// The short name of a format: I, U or F and the bit count, with "BE" or "LE" when its byte
// order is not the machine's.
std::string sample_format_name(SDL_AudioFormat format);
// The data callback of a format; none for formats without one.
SDL_AudioCallback callback_for(SDL_AudioFormat format);

// Conversions of a mono sample to the device formats.
float to_f32(float s);
double to_f64(float s);
std::int8_t to_i8(float s);
std::uint8_t to_u8(float s);
std::int16_t to_i16(float s);
std::uint16_t to_u16(float s);
std::int32_t to_i32(float s);
std::uint32_t to_u32(float s);
std::int64_t to_i64(float s);
std::uint64_t to_u64(float s);

// The data callbacks of the formats SDL delivers: `userdata` is the CallbackState, `stream`
// the device buffer of `len` bytes. SDL has no 64-bit or unsigned 32-bit formats: those
// conversions above have no callback.
void audio_callback_f32(void* userdata, Uint8* stream, int len);
void audio_callback_i8(void* userdata, Uint8* stream, int len);
void audio_callback_u8(void* userdata, Uint8* stream, int len);
void audio_callback_i16(void* userdata, Uint8* stream, int len);
void audio_callback_u16(void* userdata, Uint8* stream, int len);
void audio_callback_i32(void* userdata, Uint8* stream, int len);

}  // namespace app::window
