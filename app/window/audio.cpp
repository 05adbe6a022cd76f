/*
 * Plays mono sound through SDL and logs how that goes. start_audio opens a device, picks the
 * conversion for its format and gives the callback state to an AudioOutput; SDL's audio thread
 * then calls dispatch, which passes each buffer to data_callback. The counters, log path and
 * failure flag are process-wide atomics because the audio thread, the diagnostics thread and
 * ordinary callers share them. A stream error only sets the flag, which take_audio_failed hands
 * over once.
 */
#include "app/window/audio.h"

#include <SDL.h>
#include <fmt/format.h>
#include <pthread.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

#include "app/start/startup.h"
#include "engine/core/panic.h"

namespace app::window {

namespace {

// Process-wide state: only atomics and a path buffer that is never freed, so the detached
// diagnostics thread never meets a destroyed object.
constinit AudioCounters g_counters;
// Set by the first device that opens. Later starts then keep the log and do not launch a second
// diagnostics thread.
constinit std::atomic<bool> g_started{false};
constinit std::atomic<bool> g_audio_failed{false};
constinit std::atomic<std::int64_t> g_interval_ms{5000};
constinit std::atomic<const char*> g_log_path{nullptr};

const char* keep_forever(const std::string& text) {
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

const char* log_path() {
    const char* path = g_log_path.load();
    if (path != nullptr) return path;
    const char* fresh = keep_forever((main::exe_folder() / "sound.log").string());
    // Two threads may both build the default path. One publishes its copy; the other's exchange
    // fails, which loads the published pointer into path, and its own copy can be deleted because
    // no one else has seen it.
    if (g_log_path.compare_exchange_strong(path, fresh)) return fresh;
    delete[] fresh;
    return path;
}

// A value limited to T's range with its fraction dropped; not a number gives 0.
template <typename T>
T saturate(double v) {
    if (std::isnan(v)) return 0;
    constexpr auto lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr auto hi = static_cast<double>(std::numeric_limits<T>::max());
    if (v <= lo) return std::numeric_limits<T>::min();
    // As a double, the largest int64 rounds up to 2^63. With > instead of >=, the value 2^63 would
    // reach the cast, whose result is then undefined.
    if (v >= hi) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

// Fills one device buffer: renders mono samples, converts each one and repeats it for every
// channel. With 16-bit stereo, 4096 bytes are 2048 samples, so 1024 frames are rendered.
template <typename T, T (*Convert)(float)>
void data_callback(void* userdata, Uint8* stream, int len) {
    auto& state = *static_cast<CallbackState*>(userdata);
    const std::size_t samples = len < 0 ? 0 : static_cast<std::size_t>(len) / sizeof(T);
    const std::size_t frames = samples / state.channels;
    // start_audio reserves the device's buffer size, so a buffer of that size needs no allocation
    // on the audio thread.
    state.scratch.resize(frames);
    if (state.mixer) {
        state.mixer->render(state.scratch);
    } else {
        std::fill(state.scratch.begin(), state.scratch.end(), 0.0f);
    }
    g_counters.callbacks.fetch_add(1);
    count_samples(state.scratch, g_counters);
    Uint8* at = stream;
    for (std::size_t i = 0; i < frames; ++i) {
        const T value = Convert(state.scratch[i]);
        for (unsigned c = 0; c < state.channels; ++c, at += sizeof(T)) {
            // The device buffer is a plain byte pointer, so the sample is copied as bytes and no
            // alignment for T is assumed.
            std::memcpy(at, &value, sizeof(T));
        }
    }
}

// SDL takes the callback before it says which format it chose: this one passes each buffer on
// to the callback of the chosen format, set before the device is unpaused.
void SDLCALL dispatch(void* userdata, Uint8* stream, int len) {
    auto& state = *static_cast<CallbackState*>(userdata);
    if (state.callback != nullptr) {
        state.callback(userdata, stream, len);
    } else {
        std::memset(stream, 0, static_cast<std::size_t>(std::max(len, 0)));
    }
}

// Returns nullopt so that start_audio can report the reason and give up in a single return
// statement.
std::nullopt_t run_silent(const std::string& message) {
    std::fputs(("audio: " + message + "; the game runs silent\n").c_str(), stderr);
    log_sound("NO SOUND: " + message);
    return std::nullopt;
}

std::string sdl_version() {
    SDL_version v;
    SDL_GetVersion(&v);
    return fmt::format("{}.{}.{}", v.major, v.minor, v.patch);
}

}  // namespace

AudioOutput::AudioOutput(SDL_AudioDeviceID device, const SDL_AudioSpec& device_format,
                         std::unique_ptr<CallbackState> state)
    : device_(device), device_format_(device_format), state_(std::move(state)) {}

// The source is left with device 0, which close() ignores, so the device is closed once. The
// callback state keeps its heap address, so the userdata pointer SDL holds stays valid.
AudioOutput::AudioOutput(AudioOutput&& other) noexcept
    : device_(std::exchange(other.device_, 0)),
      device_format_(other.device_format_),
      state_(std::move(other.state_)) {}

AudioOutput& AudioOutput::operator=(AudioOutput&& other) noexcept {
    if (this != &other) {
        // The old device must be closed while the old state_ still exists, since a running
        // callback uses that state through a raw pointer.
        close();
        device_ = std::exchange(other.device_, 0);
        device_format_ = other.device_format_;
        state_ = std::move(other.state_);
    }
    return *this;
}

AudioOutput::~AudioOutput() {
    close();
}

// Runs before state_ is destroyed or replaced. Quitting the subsystem balances the
// SDL_InitSubSystem call in start_audio, as SDL counts these.
void AudioOutput::close() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(std::exchange(device_, 0));  // waits for a running callback
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::optional<AudioOutput> start_audio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return run_silent("no output device");
    // Undoes the work so far on every early return below. Once keep is set, the AudioOutput is
    // responsible for the device and the subsystem instead.
    struct Release {
        SDL_AudioDeviceID device = 0;
        bool keep = false;
        ~Release() {
            if (keep) return;
            if (device != 0) SDL_CloseAudioDevice(device);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    } release;

    // The default device and its configuration. Drivers without default information (disk,
    // dummy, ALSA) open their default device with a configuration of their choice.
    char* info_name = nullptr;
    SDL_AudioSpec want{};
    std::string name;
    if (SDL_GetDefaultAudioInfo(&info_name, &want, 0) == 0) {
        name = info_name != nullptr ? info_name : "";
        // SDL allocates the name, so it is freed here after it has been copied into the string.
        SDL_free(info_name);
    } else {
        if (SDL_GetNumAudioDevices(0) <= 0) return run_silent("no output device");
        const char* listed = SDL_GetAudioDeviceName(0, 0);
        name = listed != nullptr ? listed : SDL_GetError();
        want.freq = 48000;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
    }
    want.samples = 0;  // SDL's default buffer size
    auto state = std::make_unique<CallbackState>();
    want.callback = dispatch;
    want.userdata = state.get();
    SDL_AudioSpec have{};
    // A null name asks for the default device. Since any change is allowed, SDL does not convert
    // to the wanted format; the callback must follow what have reports.
    release.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (release.device == 0) return run_silent(SDL_GetError());

    // The old log is removed only at the first successful open, so a restart after a stream error
    // adds to the log of this run.
    const bool first = !g_started.exchange(true);
    if (first) {
        std::error_code ignored;
        std::filesystem::remove(log_path(), ignored);
    }
    const std::string format = sample_format_name(have.format);
    log_sound(fmt::format(
        "device: {} | {} {} Hz {} ch | menu tone + 1990 effects through SDL {} {}", name, format,
        have.freq, have.channels, sdl_version(), SDL_GetCurrentAudioDriver()));
    if (first) {
        try {
            std::thread(audio_diagnostics).detach();
        } catch (const std::system_error& e) {
            engine::panic(std::string("audio: the diagnostics thread did not start: ") + e.what());
        }
    }
    auto mixer = std::make_shared<engine::audio::SharedSoundQueue>(
        static_cast<std::uint32_t>(std::max(1, have.freq)));

    const SDL_AudioCallback callback = callback_for(have.format);
    if (callback == nullptr) return run_silent("unsupported sample format " + format);
    // data_callback divides by the channel count, so it must not be zero.
    state->channels = std::max<unsigned>(1, have.channels);
    state->scratch.reserve(have.samples);
    state->mixer = std::move(mixer);
    state->callback = callback;
    // SDL opens a device paused. Mixer, channels and callback are therefore complete before the
    // audio thread first uses them.
    SDL_PauseAudioDevice(release.device, 0);
    release.keep = true;
    return AudioOutput(release.device, have, std::move(state));
}

bool handle_audio_event(const SDL_Event& event, const AudioOutput& output) {
    // For a removal, SDL gives the id of the opened device in which. Removals of capture devices
    // or of other outputs are left to the caller.
    if (event.type != SDL_AUDIODEVICEREMOVED || event.adevice.iscapture != 0 ||
        event.adevice.which != output.device()) {
        return false;
    }
    audio_stream_error("the audio device was removed");
    return true;
}

void audio_stream_error(std::string_view error) {
    std::fputs(fmt::format("audio: {}\n", error).c_str(), stderr);
    log_sound(fmt::format("stream error: {}", error));
    g_audio_failed.store(true, std::memory_order_release);
}

bool take_audio_failed() {
    // Reading and clearing are one step, so an error raised at the same moment is either taken now
    // or left for the next call.
    return g_audio_failed.exchange(false, std::memory_order_acq_rel);
}

std::filesystem::path sound_log_path() {
    return log_path();
}

void set_sound_log_path(const std::filesystem::path& path) {
    g_log_path.store(keep_forever(path.string()));  // the old path stays valid: never freed
}

void log_sound(std::string_view line) {
    // The file is opened and closed for each line, so a finished line is on record even if the
    // program stops later, and a changed path applies from the next line.
    std::FILE* file = std::fopen(log_path(), "ab");
    if (file == nullptr) return;
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

AudioCounters& audio_counters() {
    return g_counters;
}

void count_samples(std::span<const float> samples, AudioCounters& counters) {
    std::uint64_t n = 0;
    float peak = 0;
    for (const float s : samples) {
        if (std::isnan(s)) continue;
        const float a = std::fabs(s);
        if (a > 0.002f) ++n;
        peak = std::max(peak, a);
    }
    // When nothing exceeds the threshold the peak is left alone too, so a faint 0.001 is never
    // recorded.
    if (n == 0) return;
    counters.nonzero_samples.fetch_add(n);
    const std::uint32_t raised = saturate<std::uint32_t>(peak * 1000.0f);
    std::uint32_t current = counters.peak.load();
    // A failed exchange reloads current. The loop ends when this peak is stored or another thread
    // has stored one at least as high, so the value cannot fall.
    while (raised > current && !counters.peak.compare_exchange_weak(current, raised)) {
    }
}

std::string diagnostics_line(std::uint64_t seconds, std::uint64_t callbacks, std::uint64_t nonzero,
                             std::uint32_t peak) {
    // The thousandths are padded to three digits: a peak of 1050 is printed as 1.050.
    return fmt::format("t={}s callbacks {} nonzero samples {} peak {}.{:03}", seconds, callbacks,
                       nonzero, peak / 1000, peak % 1000);
}

void audio_diagnostics() {
    pthread_setname_np(pthread_self(), kDiagnosticsThreadName);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // The interval is read again each round, so a change takes effect only after the sleep
        // already under way.
        std::this_thread::sleep_for(std::chrono::milliseconds(g_interval_ms.load()));
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::steady_clock::now() - start);
        log_sound(diagnostics_line(static_cast<std::uint64_t>(seconds.count()),
                                   g_counters.callbacks.load(), g_counters.nonzero_samples.load(),
                                   g_counters.peak.load()));
    }
}

void set_diagnostics_interval(std::chrono::milliseconds interval) {
    g_interval_ms.store(interval.count());
}

std::string sample_format_name(SDL_AudioFormat format) {
    const char kind = SDL_AUDIO_ISFLOAT(format) ? 'F' : SDL_AUDIO_ISSIGNED(format) ? 'I' : 'U';
    const unsigned bits = SDL_AUDIO_BITSIZE(format);
    std::string name = fmt::format("{}{}", kind, bits);
    const bool big = SDL_AUDIO_ISBIGENDIAN(format);
    // On a little-endian machine, signed 16-bit gives I16 in native order and I16BE in the other.
    // Single-byte formats have no order to name.
    if (bits > 8 && big != (std::endian::native == std::endian::big)) name += big ? "BE" : "LE";
    return name;
}

SDL_AudioCallback callback_for(SDL_AudioFormat format) {
    switch (format) {
        case AUDIO_F32SYS:
            return audio_callback_f32;
        case AUDIO_S8:
            return audio_callback_i8;
        case AUDIO_U8:
            return audio_callback_u8;
        case AUDIO_S16SYS:
            return audio_callback_i16;
        case AUDIO_U16SYS:
            return audio_callback_u16;
        case AUDIO_S32SYS:
            return audio_callback_i32;
        // Formats in the other byte order end up here as well; start_audio then runs silent.
        default:
            return nullptr;
    }
}

float to_f32(float s) {
    return s;
}
double to_f64(float s) {
    return s;
}
// Scaling by 128 takes -1.0 to -128 exactly, while 1.0 would give 128 and is limited to 127.
std::int8_t to_i8(float s) {
    return saturate<std::int8_t>(static_cast<double>(s) * 128.0);
}
// Moves the signed range up by half: -1.0 gives 0, silence gives 128 and 1.0 gives 255.
std::uint8_t to_u8(float s) {
    return static_cast<std::uint8_t>(to_i8(s) + 128);
}
std::int16_t to_i16(float s) {
    return saturate<std::int16_t>(static_cast<double>(s) * 32768.0);
}
std::uint16_t to_u16(float s) {
    return static_cast<std::uint16_t>(to_i16(s) + 32768);
}
std::int32_t to_i32(float s) {
    return saturate<std::int32_t>(static_cast<double>(s) * 2147483648.0);
}
std::uint32_t to_u32(float s) {
    // The cast to unsigned comes first so that the addition wraps instead of overflowing a signed
    // value: -1.0 gives 0x80000000 + 0x80000000, which is 0.
    return static_cast<std::uint32_t>(to_i32(s)) + 0x80000000u;
}
std::int64_t to_i64(float s) {
    return saturate<std::int64_t>(static_cast<double>(s) * 9223372036854775808.0);
}
std::uint64_t to_u64(float s) {
    return static_cast<std::uint64_t>(to_i64(s)) + 0x8000000000000000u;
}

// In each of these wrappers the type argument sets the bytes written per sample, so it must agree
// with both the conversion and the format that callback_for assigns to it.
void audio_callback_f32(void* userdata, Uint8* stream, int len) {
    data_callback<float, to_f32>(userdata, stream, len);
}
void audio_callback_i8(void* userdata, Uint8* stream, int len) {
    data_callback<std::int8_t, to_i8>(userdata, stream, len);
}
void audio_callback_u8(void* userdata, Uint8* stream, int len) {
    data_callback<std::uint8_t, to_u8>(userdata, stream, len);
}
void audio_callback_i16(void* userdata, Uint8* stream, int len) {
    data_callback<std::int16_t, to_i16>(userdata, stream, len);
}
void audio_callback_u16(void* userdata, Uint8* stream, int len) {
    data_callback<std::uint16_t, to_u16>(userdata, stream, len);
}
void audio_callback_i32(void* userdata, Uint8* stream, int len) {
    data_callback<std::int32_t, to_i32>(userdata, stream, len);
}

}  // namespace app::window
