// Journals and replay: a snapshot started as a session and replayed through a toy stage, whose
// decisions the journal's answers must meet.
#include "engine/io/clock.h"
#include "engine/play/answerer.h"
#include "engine/play/replay.h"
#include "fuzz/fuzz.h"
#include "fuzz/journal_codec.h"
#include "tests/kit/play_stage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ks1::image::Cursor c(fuzz::bytes(data, size));
    auto snapshot = fuzz::decode_snapshot(c);
    if (!snapshot) return 0;
    (void)engine::replay::parse_decision_id(*snapshot);
    kit::SessionHost host;
    if (!engine::play::start_session(host.session, *snapshot)) return 0;
    engine::VirtualClock clock;
    kit::ToyStage stage(host, clock);
    try {
        stage.run(static_cast<int>(std::min<std::size_t>(snapshot->journal.entries.size(), 64)));
        stage.offer();
        (void)engine::play::verified_handoff(host.session);
    } catch (const engine::play::PlayError&) {
        // A journal that does not fit the stage ends its replay by unwinding, as designed.
    }
    // The bytes after the snapshot as a cell answer.
    const engine::ByteView rest = c.take(c.left());
    (void)engine::answerer::parse_cell({reinterpret_cast<const char*>(rest.data()), rest.size()});
    return 0;
}
