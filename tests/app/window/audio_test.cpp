/*
 * Checks the sound output at three levels: the whole device path in child processes, the device
 * callbacks called directly on plain buffers, and the conversions, counters and log lines on their
 * own. The expected samples come from the same sound queue run without a device, so what is tested
 * is the path around the queue and not its mixing. The children choose the SDL driver and the log
 * path before they start the audio, and report through printed text, the exit code and files in a
 * temporary folder.
 */
#include "app/window/audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"

namespace {

namespace audio = engine::audio;
namespace window = app::window;
using std::chrono::milliseconds;

// A square wave of 1,600 samples at 16 kHz.
engine::Bytes clip() {
    engine::Bytes samples(1600);
    // Sixteen samples high, then sixteen low: a period of 32 samples, which is 500 Hz at 16 kHz,
    // for a tenth of a second.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 16) % 2 ? 0 : 255;
    return samples;
}

// The mono output of a fresh queue of `rate` that is given clip() after `before` samples.
std::vector<float> model(std::uint32_t rate, std::size_t before, std::size_t total) {
    audio::SoundQueue q(rate);
    std::vector<float> out(total);
    // A `before` past the end would put subspan() out of range. With `before` equal to `total` the
    // clip is queued after the last sample, which gives the output of an empty queue.
    const std::size_t first = std::min(before, total);
    audio::fill_output(q, std::span(out).first(first));
    audio::queue_clip(q, 16000, clip(), 128);
    audio::fill_output(q, std::span(out).subspan(first));
    return out;
}

// A closing newline adds no empty entry, so back() of a log is the last line written.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Standard error without the notes that SDL's disk driver writes.
std::string without_sdl_notes(const std::string& err) {
    std::string out;
    for (const auto& line : lines(err)) {
        if (line.rfind("CRITICAL: ", 0) != 0) out += line + "\n";
    }
    return out;
}

std::string device_line() {
    SDL_version v;
    // Asks the SDL library that is running, not the headers, since the two may differ in version.
    SDL_GetVersion(&v);
    std::ostringstream s;
    s << "device: System audio output device | F32 48000 Hz 2 ch | menu tone + 1990 effects "
         "through SDL "
      << int{v.major} << "." << int{v.minor} << "." << int{v.patch} << " disk";
    return s.str();
}

// How many threads of this process carry the diagnostics thread's name.
int diagnostics_threads() {
    int n = 0;
    // Linux keeps one directory for each thread here, and its comm file holds the thread's name
    // followed by a newline, which getline drops. The kernel cuts names to 15 characters, so the
    // constant has to fit in that to be counted. A thread that ends during the walk leaves an
    // empty name and is not counted.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        n += name == window::kDiagnosticsThreadName;
    }
    return n;
}

// Sets up a child for SDL's disk driver writing into `dir`.
void use_disk_driver(const kit::TempDir& dir) {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str(), 1);
    // All of this has to be set before start_audio(), as SDL chooses its driver from the
    // environment when its audio starts. The short interval gets diagnostics lines out of a run
    // that lasts well under a second.
    window::set_sound_log_path(dir / "sound.log");
    window::set_diagnostics_interval(milliseconds(100));
}

TEST(AudioOutput, DiskDriverPlaysTheQueuedClipOnBothChannels) {
    kit::TempDir dir;
    const auto run = kit::run_child([&] {
        use_disk_driver(dir);
        auto output = window::start_audio();
        if (!output) return 10;
        const SDL_AudioSpec& device_format = output->device_format();
        std::printf("%d %u %u %u\n", device_format.freq, unsigned{device_format.format},
                    unsigned{device_format.channels}, unsigned{device_format.samples});
        // Gives the device time to play the empty queue first, so that the clip arrives in the
        // middle of a running stream.
        std::this_thread::sleep_for(milliseconds(30));
        output->mixer()->with(
            [](audio::SoundQueue& q) { audio::queue_clip(q, 16000, clip(), 128); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::error_code ec;
        // A frame is two floats, 8 bytes, so this waits for 192,000 bytes: half a second, the
        // 24,000 frames the parent asks for. The deadline keeps a stalled device from hanging the
        // test.
        while (std::filesystem::file_size(dir / "out.raw", ec) < 48000 * 8 / 2 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(10));
        }
        std::this_thread::sleep_for(milliseconds(150));  // a diagnostics line or two
        output.reset();
        return 0;
    });
    ASSERT_EQ(run.code, 0) << run.err;
    int freq = 0;
    unsigned format = 0, channels = 0, frames_per_buffer = 0;
    std::istringstream(run.out) >> freq >> format >> channels >> frames_per_buffer;
    ASSERT_EQ(freq, 48000);
    ASSERT_EQ(format, AUDIO_F32SYS);
    ASSERT_EQ(channels, 2u);
    ASSERT_GT(frames_per_buffer, 0u);

    const std::string raw = kit::read_file(dir / "out.raw");
    const std::size_t frames = raw.size() / 8;
    ASSERT_GE(frames, 24000u);
    std::vector<float> left(frames), right(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // Left comes first in each frame. The bytes are copied because a string's data cannot
        // simply be read as floats.
        std::memcpy(&left[i], raw.data() + i * 8, 4);
        std::memcpy(&right[i], raw.data() + i * 8 + 4, 4);
    }
    // SDL writes silent buffers while the device is still paused; from the first callback on
    // the output is that of an empty queue until the clip arrives at a buffer boundary.
    std::size_t start = 0;
    while (start < frames && left[start] == 0.0f) ++start;
    // A callback fills whole buffers, so the first sample that is not zero must open one. This
    // relies on the empty queue's output being other than zero from its first sample.
    ASSERT_EQ(start % frames_per_buffer, 0u);
    const std::size_t played = frames - start;
    const auto empty = model(48000, played, played);
    std::size_t arrival = 0;
    // The clip's arrival is not known beforehand, so it is measured as the first sample whose bits
    // differ from those of the empty queue.
    while (arrival < played && std::memcmp(&left[start + arrival], &empty[arrival], 4) == 0) {
        ++arrival;
    }
    // The clip lasts a tenth of a second, 4,800 samples at 48 kHz, and all of it must lie within
    // the recording.
    ASSERT_LT(arrival + 4800, played) << "the clip did not play";
    EXPECT_EQ(arrival % frames_per_buffer, 0u);
    // The model is run again with the clip at the measured place, and the whole recording has to
    // match it bit for bit. Both channels are held against the same mono samples.
    const auto want = model(48000, arrival, played);
    EXPECT_EQ(std::memcmp(left.data() + start, want.data(), played * 4), 0);
    EXPECT_EQ(std::memcmp(right.data() + start, want.data(), played * 4), 0);

    const auto log = lines(kit::read_file(dir / "sound.log"));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], device_line());
    // Finding the text at position 0 makes this a test of how the line begins; the counts after it
    // depend on timing.
    EXPECT_EQ(log[1].rfind("t=0s callbacks ", 0), 0u) << log[1];
    EXPECT_EQ(log.back().find("nonzero samples 0 "), std::string::npos) << log.back();
}

TEST(AudioOutput, NoDriverRunsSilentAndSaysSoTwice) {
    kit::TempDir dir;
    // The line already in the log must survive, which shows that a new run appends to the file.
    kit::write_file(dir / "sound.log", "earlier run\n");
    const auto run = kit::run_child([&] {
        ::setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
        window::set_sound_log_path(dir / "sound.log");
        // No device means a null result and not an exception, so the caller can go on without
        // sound.
        if (window::start_audio()) return 1;
        // A log that cannot be written is passed over in silence.
        window::set_sound_log_path(dir / "missing" / "sound.log");
        window::log_sound("lost");
        return 0;
    });
    EXPECT_EQ(run.code, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    // The two messages are this one on standard error and the NO SOUND line in the log. "lost"
    // must turn up in neither, and the missing folder must not be created for it.
    EXPECT_EQ(run.err, "audio: no output device; the game runs silent\n");
    EXPECT_EQ(kit::read_file(dir / "sound.log"), "earlier run\nNO SOUND: no output device\n");
}

TEST(AudioOutput, RestartAfterTheDeviceWasRemoved) {
    kit::TempDir dir;
    kit::write_file(dir / "sound.log", "earlier run\n");
    const auto run = kit::run_child([&] {
        use_disk_driver(dir);
        auto output = window::start_audio();
        if (!output) return 10;
        // The first event names some other device and must be left alone; the second names the one
        // in use. They are handled in the order pushed, hence "handled 0" before "handled 1".
        for (const SDL_AudioDeviceID which : {output->device() + 100, output->device()}) {
            SDL_Event removed{};
            removed.type = SDL_AUDIODEVICEREMOVED;
            removed.adevice.which = which;
            SDL_PushEvent(&removed);
        }
        SDL_Event event;
        // SDL may have put events of its own in the queue, so only removals are passed on.
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_AUDIODEVICEREMOVED) {
                std::printf("handled %d\n", window::handle_audio_event(event, *output) ? 1 : 0);
            }
        }
        // Taking the failure also clears it, so one removal leads to one restart: the first call
        // gives 1, the second 0.
        const bool taken = window::take_audio_failed();
        const bool again = window::take_audio_failed();
        std::printf("failed %d %d\n", taken ? 1 : 0, again ? 1 : 0);
        // The old output is destroyed before the new one is started, so the two never exist side
        // by side.
        output.reset();
        output = window::start_audio();
        if (!output) return 11;
        // The old diagnostics thread ends and the new one names itself in their own time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (diagnostics_threads() != 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(5));
        std::printf("threads %d\n", diagnostics_threads());
        return 0;
    });
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "handled 0\nhandled 1\nfailed 1 0\nthreads 1\n");
    EXPECT_EQ(without_sdl_notes(run.err), "audio: the audio device was removed\n");
    std::vector<std::string> log;
    for (const auto& line : lines(kit::read_file(dir / "sound.log"))) {
        // How many diagnostics lines appear depends on timing, so they are left out of the
        // comparison. What remains shows one log running on through the restart: device, error,
        // device.
        if (line.rfind("t=", 0) != 0) log.push_back(line);
    }
    EXPECT_EQ(log,
              (std::vector<std::string>{device_line(), "stream error: the audio device was removed",
                                        device_line()}));
}

// --- callbacks without a device

template <typename T>
std::vector<T> run_callback(SDL_AudioCallback callback, window::CallbackState& state,
                            std::size_t samples) {
    // The 42 marks samples the callback did not write.
    std::vector<T> buffer(samples, T{42});
    // SDL passes the length in bytes, not in samples.
    callback(&state, reinterpret_cast<Uint8*>(buffer.data()),
             static_cast<int>(samples * sizeof(T)));
    return buffer;
}

window::CallbackState state_with_clip(unsigned channels) {
    window::CallbackState state;
    // The queue runs at the clip's own 16 kHz, so its output can be held against model(16000, 0,
    // n).
    state.mixer = std::make_shared<audio::SharedSoundQueue>(16000);
    state.mixer->with([](audio::SoundQueue& q) { audio::queue_clip(q, 16000, clip(), 128); });
    state.channels = channels;
    return state;
}

TEST(AudioCallback, EveryFormatWritesTheMonoSampleToEveryChannel) {
    const auto want = model(16000, 0, 300);
    // The sample type is taken from the converter's result, so a callback paired with the wrong
    // converter shows up as wrong samples.
    auto check = [&](auto convert, SDL_AudioCallback callback) {
        using T = decltype(convert(0.0f));
        auto state = state_with_clip(3);
        const auto out = run_callback<T>(callback, state, 301);  // 100 frames and one sample
        for (std::size_t i = 0; i < 100; ++i) {
            for (std::size_t c = 0; c < 3; ++c) ASSERT_EQ(out[i * 3 + c], convert(want[i])) << i;
        }
        // Three channels go into 301 samples 100 times with one left over. That odd sample is not
        // a whole frame, so it keeps its mark.
        EXPECT_EQ(out[300], T{42});
        // The next buffer goes on where this one ended.
        const auto next = run_callback<T>(callback, state, 6);
        // Six samples are two frames, mono samples 100 and 101: the incomplete frame before them
        // used up nothing from the queue.
        EXPECT_EQ(next[0], convert(want[100]));
        EXPECT_EQ(next[5], convert(want[101]));
    };
    check(window::to_f32, window::audio_callback_f32);
    check(window::to_i8, window::audio_callback_i8);
    check(window::to_u8, window::audio_callback_u8);
    check(window::to_i16, window::audio_callback_i16);
    check(window::to_u16, window::audio_callback_u16);
    check(window::to_i32, window::audio_callback_i32);
}

TEST(AudioCallback, BrokenMixerPlaysSilenceAndStillCounts) {
    auto state = state_with_clip(2);
    // An exception thrown inside with() reaches the caller and leaves the mixer broken for later
    // users, here the callback.
    EXPECT_THROW(state.mixer->with([](audio::SoundQueue&) { throw std::runtime_error("x"); }),
                 std::runtime_error);
    // These counters are shared by the whole process and other tests have raised them, so the test
    // compares with the values before the call.
    auto& counters = window::audio_counters();
    const auto callbacks = counters.callbacks.load();
    const auto nonzero = counters.nonzero_samples.load();
    const auto peak = counters.peak.load();
    const auto out = run_callback<std::int16_t>(window::audio_callback_i16, state, 64);
    // The buffer has to be overwritten with zeros; the 42s left in place would be heard as noise.
    EXPECT_EQ(out, std::vector<std::int16_t>(64, 0));
    EXPECT_EQ(counters.callbacks.load(), callbacks + 1);
    EXPECT_EQ(counters.nonzero_samples.load(), nonzero);
    EXPECT_EQ(counters.peak.load(), peak);
}

TEST(AudioCounters, LoudSamplesAndPeak) {
    window::AudioCounters c;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A level of 0.002 is still quiet on either side of zero, and NaN counts neither as loud nor
    // towards the peak.
    const std::vector<float> quiet = {0.002f, -0.002f, 0.0f, nan};
    window::count_samples(quiet, c);
    EXPECT_EQ(c.nonzero_samples.load(), 0u);
    EXPECT_EQ(c.peak.load(), 0u);
    const std::vector<float> loud = {0.0021f, -0.5f, nan, 0.001f};
    window::count_samples(loud, c);
    // The two are 0.0021, just over the limit, and -0.5. The peak is the largest magnitude in
    // thousandths, so -0.5 gives 500.
    EXPECT_EQ(c.nonzero_samples.load(), 2u);
    EXPECT_EQ(c.peak.load(), 500u);
    const std::vector<float> softer = {0.25f};
    window::count_samples(softer, c);
    EXPECT_EQ(c.nonzero_samples.load(), 3u);
    EXPECT_EQ(c.peak.load(), 500u);  // only ever raised
    // In thousandths this would be 5,000,000,000,000, too much for 32 bits, so the peak stops at
    // the largest value they hold.
    const std::vector<float> huge = {5e9f};
    window::count_samples(huge, c);
    EXPECT_EQ(c.peak.load(), 4294967295u);
}

TEST(AudioDiagnostics, LineForm) {
    // The peak arrives in thousandths and is printed with three decimals, padded with zeros: 734
    // becomes 0.734 and 12005 becomes 12.005.
    EXPECT_EQ(window::diagnostics_line(15, 1500, 48000, 734),
              "t=15s callbacks 1500 nonzero samples 48000 peak 0.734");
    EXPECT_EQ(window::diagnostics_line(0, 0, 0, 0),
              "t=0s callbacks 0 nonzero samples 0 peak 0.000");
    EXPECT_EQ(window::diagnostics_line(5, 1, 2, 12005),
              "t=5s callbacks 1 nonzero samples 2 peak 12.005");
}

TEST(SampleConversion, AllDeviceFormats) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float s;
        std::int8_t i8;
        std::uint8_t u8;
        std::int16_t i16;
        std::uint16_t u16;
        std::int32_t i32;
        std::uint32_t u32;
        std::int64_t i64;
        std::uint64_t u64;
    };
    constexpr auto i64max = std::numeric_limits<std::int64_t>::max();
    constexpr auto i64min = std::numeric_limits<std::int64_t>::min();
    // Signed formats scale by half their range, cut towards zero and clamp: 1.0 gives 128 and is
    // held to 127, while -0.0049 gives -160.56 in 16 bits and becomes -160. Unsigned formats are
    // the signed result moved up by half the range, so -160 becomes 32608. In 8 bits -0.0049 is
    // cut to 0 first, hence 128 and not 127. NaN counts as silence.
    const std::vector<Case> cases = {
        {1.0f, 127, 255, 32767, 65535, 2147483647, 4294967295u, i64max, ~0ull},
        {-1.0f, -128, 0, -32768, 0, -2147483647 - 1, 0, i64min, 0},
        {0.0f, 0, 128, 0, 32768, 0, 2147483648u, 0, 1ull << 63},
        {0.5f, 64, 192, 16384, 49152, 1073741824, 3221225472u, 1ll << 62, 3ull << 62},
        {-0.0049f, 0, 128, -160, 32608, -10522670, 2136960978u, -45194523516600320ll,
         9178177513338175488ull},
        {2.0f, 127, 255, 32767, 65535, 2147483647, 4294967295u, i64max, ~0ull},
        {nan, 0, 128, 0, 32768, 0, 2147483648u, 0, 1ull << 63},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(window::to_i8(c.s), c.i8);
        EXPECT_EQ(window::to_u8(c.s), c.u8);
        EXPECT_EQ(window::to_i16(c.s), c.i16);
        EXPECT_EQ(window::to_u16(c.s), c.u16);
        EXPECT_EQ(window::to_i32(c.s), c.i32);
        EXPECT_EQ(window::to_u32(c.s), c.u32);
        EXPECT_EQ(window::to_i64(c.s), c.i64);
        EXPECT_EQ(window::to_u64(c.s), c.u64);
        // NaN is not equal to itself, so the comparison would fail even for a correct result. The
        // float formats do not clamp: 2.0 stays 2.0.
        if (!std::isnan(c.s)) {
            EXPECT_EQ(window::to_f32(c.s), c.s);
            EXPECT_EQ(window::to_f64(c.s), static_cast<double>(c.s));
        }
    }
}

TEST(SampleFormat, NamesAndCallbacks) {
    struct Case {
        SDL_AudioFormat format;
        const char* name;
        SDL_AudioCallback callback;
    };
    // The 16-bit format in the other byte order depends on the machine. It still gets a name for
    // messages but no callback, since the callbacks write native samples.
    const bool little = SDL_BYTEORDER == SDL_LIL_ENDIAN;
    const std::vector<Case> cases = {
        {AUDIO_F32SYS, "F32", window::audio_callback_f32},
        {AUDIO_S8, "I8", window::audio_callback_i8},
        {AUDIO_U8, "U8", window::audio_callback_u8},
        {AUDIO_S16SYS, "I16", window::audio_callback_i16},
        {AUDIO_U16SYS, "U16", window::audio_callback_u16},
        {AUDIO_S32SYS, "I32", window::audio_callback_i32},
        {little ? AUDIO_S16MSB : AUDIO_S16LSB, little ? "I16BE" : "I16LE", nullptr},
        {0x8018, "I24", nullptr},  // signed 24-bit, which SDL never delivers
        {0x8140, "F64", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(window::sample_format_name(c.format), c.name);
        EXPECT_EQ(window::callback_for(c.format), c.callback);
    }
}

}  // namespace
