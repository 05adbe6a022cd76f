#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/io/clock.h"
#include "ks1/chargen/context.h"
#include "tests/kit/cg_dat.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/pictures.h"

namespace cgtest {

// The fake host with the wait calls logged and the dumps kept.
class CgHost : public kit::FakeHost {
public:
    // The pump keeps the keys typed ahead, as a window's does (it drops only answers not taken).
    void pump() override { calls.emplace_back("pump"); }
    void idle() override { calls.emplace_back("idle"); }
    void write_dumps(std::span<const std::pair<std::string, engine::Bytes>> files) override {
        calls.emplace_back("write_dumps");
        dumped.emplace_back(files.begin(), files.end());
    }
    std::vector<std::vector<std::pair<std::string, engine::Bytes>>> dumped;

    // How often an operation was called.
    std::size_t count(std::string_view name) const {
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), name));
    }
};

// The kit's glyphs, one drawing a code, with advance 8 (code 32 blank).
inline engine::ly::Drawings test_glyphs() {
    kit::FontPlan plan;
    engine::ly::Drawings d;
    for (const auto& g : plan.glyphs) d.push_back(kit::glyph_drawing(g));
    return d;
}

// A CG.DAT whose font has advance 8 for every code and no lowered codes.
inline kit::CgDat plain_cg_dat() {
    kit::CgDat dat;
    std::array<std::uint8_t, 256> advance{};
    advance.fill(8);
    dat.font_tables(advance, {});
    return dat;
}

// A context over the fixture's CG.DAT, with the host, clock and files kept at hand.
struct Cg {
    CgHost* host = nullptr;
    engine::VirtualClock* clock = nullptr;
    kit::FakeFiles* files = nullptr;
    std::unique_ptr<ks1::CgContext> cg;

    explicit Cg(const kit::CgDat& dat = plain_cg_dat(), engine::ly::Drawings cg_ly = {}) {
        auto h = std::make_unique<CgHost>();
        auto c = std::make_unique<engine::VirtualClock>(100);
        auto f = std::make_unique<kit::FakeFiles>();
        host = h.get();
        clock = c.get();
        files = f.get();
        cg = ks1::cg::run_session(kit::build_mz(dat.exe()), test_glyphs(), std::move(cg_ly),
                                  std::move(h), std::move(c), std::move(f));
        if (!cg) ADD_FAILURE() << "run_session refused the fixture";
    }
    ks1::CgContext& operator*() { return *cg; }
    ks1::CgContext* operator->() { return cg.get(); }
};

// A fatal sink that throws, so a test sees the message and the state after it.
struct FatalCall {
    std::string text;
};
inline ks1::FatalSink throwing_sink() {
    return [](const std::string& text) { throw FatalCall{text}; };
}

}  // namespace cgtest
