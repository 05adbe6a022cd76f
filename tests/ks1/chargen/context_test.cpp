/*
 * Checks how the chargen context is filled from the program's data and how key reads, waits, hot
 * keys, prompts and presented frames pass between it and its host. The tests script a fake host
 * with keys and flags, call the free functions in ks1::cg and ks1::play_cg, then compare the
 * context's state with what the host recorded. The host's flags choose the path a call takes, so
 * they are set before the call. The fixture's virtual clock starts at 100, which the wait and
 * snapshot tests rely on.
 */
#include <gtest/gtest.h>

#include "engine/play/decision.h"
#include "ks1/chargen/play_cg.h"
#include "ks1/play/prompts.h"
#include "ks1/ui/scene.h"
#include "tests/ks1/chargen/fixture.h"

namespace {

using cgtest::Cg;

TEST(CgContext, ConstructionReadsPaletteWordsPrintDelayAndClassTable) {
    kit::CgDat dat = cgtest::plain_cg_dat();
    // Palette words are two bytes apart, so 2 * 3 addresses register 3. Its word 0x0145 must
    // arrive as 5, with the higher bits dropped, and the zero word must leave register 15 at 0.
    dat.word(0x3692 + 2 * 3, 0x0145).word(0x3692 + 2 * 15, 0x0000).word(0x0626, 17);
    std::array<std::uint8_t, 256> classes{};
    classes['A'] = 1;
    dat.font_tables({}, classes);
    Cg cg(dat);
    const engine::pal::Registers want = {0,    1,    2,    5,    4,    5,    6,    7,
                                         0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0};
    EXPECT_EQ(cg->fb.palette, want);
    EXPECT_EQ(cg->print_delay, 17);
    EXPECT_EQ(cg->class_table['A'], 1);
    EXPECT_EQ(cg->dac, engine::pal::default_dac());
    EXPECT_EQ(cg->line_width(), 160);
    EXPECT_TRUE(cg->step_pending);
}

TEST(CgContext, SeedRuleTakesTheFixedSeedFirst) {
    Cg cg;
    ks1::cg::seed_rng(*cg, 77);
    EXPECT_EQ(cg->rng().seed, 77u);
    // The caller's 77 counts only while no fixed seed is set; from here on the same call must give
    // 5.
    cg->fixed_seed = 5;
    ks1::cg::seed_rng(*cg, 77);
    EXPECT_EQ(cg->rng().seed, 5u);
}

TEST(CgContext, FirstKeyReadHandsOverStepZeroThenEachReadEndsAStep) {
    Cg cg;
    std::vector<std::string> step_texts;
    std::vector<std::vector<std::uint16_t>> step_draws;
    cg.host->on_step = [&](const engine::StepRecord& r) {
        EXPECT_EQ(r.program, "cg");
        EXPECT_EQ(r.planes.size(), engine::fb::kPlanesBytes);
        EXPECT_EQ(r.regs.size(), 16u);
        EXPECT_EQ(r.work.size(), 57u);
        EXPECT_EQ(r.work[3], 9);
        // The draws are copied out because the context's own list is empty again once the read
        // returns.
        step_draws.emplace_back(r.draws.begin(), r.draws.end());
        step_texts.push_back(r.texts.empty() ? "" : std::get<engine::ShownText>(r.texts[0]).text);
    };
    cg->record[3] = 9;
    // The text and the draw come before any key is read, so they belong to step zero and must turn
    // up in the first record, not the second.
    cg->print("one");
    const std::uint16_t draw = engine::rng::draw(cg->rng());
    cg.host->keys = {'a', 'b'};
    EXPECT_EQ(ks1::cg::read_key(*cg), 'a');
    EXPECT_TRUE(cg->skip_delay);
    EXPECT_TRUE(cg->texts.empty());
    EXPECT_TRUE(cg->rng().draws.empty());
    EXPECT_EQ(ks1::cg::read_key(*cg), 'b');
    // Two reads give two records, and the second has no text because nothing was printed between
    // them. This must be an ASSERT: the same callback fills step_draws, which is indexed next.
    ASSERT_EQ(step_texts, (std::vector<std::string>{"one", ""}));
    EXPECT_EQ(step_draws[0], std::vector<std::uint16_t>{draw});
    EXPECT_EQ(cg.host->count("present"), 2u);
    EXPECT_EQ(cg.host->count("write_dumps"), 0u) << "no file set, no dumps";
}

TEST(CgContext, FileSetDumpsItsWrittenFilesAndTheRecordCopy) {
    Cg cg;
    cg->file_set.emplace();
    cg->file_set->hide("DCHARS.DAT");  // hidden: no content
    ASSERT_TRUE(cg->file_set->write("UCHARS.DAT", engine::Bytes{1, 2}));
    ASSERT_TRUE(cg->file_set->write("B.DAT", engine::Bytes{3}));
    cg.host->keys = {1, 2};
    ks1::cg::read_key(*cg);
    // Set between the two reads, so only the second dump can contain it: two files the first time,
    // then the same two followed by the 256-byte record.
    ks1::CharacterRecord copy{};
    copy[0] = 'Z';
    cg->set_record_copy(copy);
    ks1::cg::read_key(*cg);
    ASSERT_EQ(cg.host->dumped.size(), 2u);
    ASSERT_EQ(cg.host->dumped[0].size(), 2u);
    EXPECT_EQ(cg.host->dumped[0][0].first, "UCHARS.DAT");
    EXPECT_EQ(cg.host->dumped[0][1].first, "B.DAT");
    ASSERT_EQ(cg.host->dumped[1].size(), 3u);
    EXPECT_EQ(cg.host->dumped[1][2].first, "pool_record.bin");
    EXPECT_EQ(cg.host->dumped[1][2].second.size(), 256u);
    EXPECT_EQ(cg.host->dumped[1][2].second[0], 'Z');
}

TEST(CgContext, HotKeyRunsDisarmedAndItsOwnKeyGoesToTheReader) {
    Cg cg;
    std::vector<std::uint16_t> inner;
    cg->hot_keys.push_back({[&inner](ks1::CgContext& c) {
                                EXPECT_FALSE(c.hot_keys[0].armed);
                                inner.push_back(ks1::cg::read_key(c));
                            },
                            0x13B, true});
    // The first 0x13B runs the handler, whose own read takes the second 0x13B as a plain key
    // because the entry is disarmed. The outer read then goes on to 'x', and the entry is armed
    // again afterwards.
    cg.host->keys = {0x13B, 0x13B, 'x'};
    EXPECT_EQ(ks1::cg::read_key(*cg), 'x');
    EXPECT_EQ(inner, std::vector<std::uint16_t>{0x13B});
    EXPECT_TRUE(cg->hot_keys[0].armed);
}

TEST(CgContext, WaitsFollowTheirThreePaths) {
    struct Case {
        const char* what;
        bool file_set, agent, key_waiting;
        bool cut;
        std::uint32_t end;  // the clock afterwards, from 100
    };
    // A waiting key cuts the wait only for a person with no file set: the clock stays at 100 and
    // the wait returns true. An agent or a file set leaves the key unpolled and runs the full 5
    // ticks to 105.
    for (const Case& c : {Case{"person", false, false, false, false, 105},
                          Case{"person, key", false, false, true, true, 100},
                          Case{"agent", false, true, true, false, 105},
                          Case{"file set", true, false, true, false, 105}}) {
        SCOPED_TRACE(c.what);
        Cg cg;
        if (c.file_set) cg->file_set.emplace();
        cg.host->agent = c.agent;
        cg.host->keys_ready = c.key_waiting;
        EXPECT_EQ(ks1::cg::wait_ticks(*cg, 5), c.cut);
        EXPECT_EQ(cg.clock->now(), c.end);
        // The start mark is back at zero whether the wait ran out or was cut.
        EXPECT_EQ(cg->wait_start, 0u);
        EXPECT_EQ(cg.host->count("pump"), c.cut ? 1u : 0u);
        EXPECT_EQ(cg.host->count("key_available") > 0, !c.file_set && !c.agent);
        EXPECT_GE(cg.host->count("idle"), 1u);
    }
}

// A step hook that answers scripted keys and records its waits.
struct Hook final : ks1::StepHook {
    std::vector<std::int16_t> waits;
    std::uint16_t read_key(ks1::CgContext& cg) override {
        EXPECT_EQ(cg.step_hook, nullptr) << "the hook is out of its slot while it runs";
        return 'h';
    }
    bool wait(ks1::CgContext&, std::int16_t ticks) override {
        // Returning true makes wait_ticks report a cut wait, so the test can tell that the hook's
        // answer is passed through.
        waits.push_back(ticks);
        return true;
    }
};

TEST(CgContext, StepHookTakesKeysAndWaitsAndSuppressesPrompts) {
    Cg cg;
    auto hook = std::make_unique<Hook>();
    // The context takes ownership in the move below, so this raw pointer is kept to inspect the
    // hook and to check that the same object is back in its slot after the calls.
    Hook* h = hook.get();
    cg->step_hook = std::move(hook);
    // With decisions wanted, a raise would normally reach the host, so the empty presented list
    // below is due to the hook.
    cg.host->decisions = true;
    EXPECT_EQ(ks1::cg::read_key(*cg), 'h');
    EXPECT_TRUE(ks1::cg::wait_ticks(*cg, 7));
    EXPECT_EQ(h->waits, std::vector<std::int16_t>{7});
    EXPECT_EQ(cg->step_hook.get(), h);
    EXPECT_EQ(cg.host->steps, 0u);
    ks1::play_cg::raise(*cg, engine::play::Decision{});
    EXPECT_TRUE(cg.host->presented.empty());
}

TEST(CgContext, RaiseSnapshotsForAnAgentAndStampsTheHash) {
    for (bool agent : {false, true}) {
        SCOPED_TRACE(agent);
        Cg cg;
        cg.host->decisions = true;
        cg.host->agent = agent;
        cg->record[1] = 'N';
        std::optional<ks1::prompts::DecisionSnapshot> snapshot;
        // Notifications arrive type-erased; get yields null for other types, so only a decision
        // snapshot is copied out.
        cg.host->on_notify = [&](engine::AnyRef v) {
            if (auto* s = v.get<ks1::prompts::DecisionSnapshot>()) snapshot = *s;
        };
        ks1::play_cg::raise(*cg, engine::play::Decision{});
        ASSERT_EQ(cg.host->presented.size(), 1u);
        // The hash is computed again after the raise, so the stamp must match the state the
        // context still has.
        EXPECT_EQ(cg.host->presented[0].state_hash, ks1::cg::state_hash(*cg));
        // A person gets the decision without a snapshot; the ASSERT also guards the dereferences
        // below.
        ASSERT_EQ(snapshot.has_value(), agent);
        if (agent) {
            EXPECT_EQ(snapshot->scene.kind, ks1::scene::ScreenKind::Cg);
            EXPECT_EQ(snapshot->clock, 100u);
            ASSERT_TRUE(snapshot->cg_state);
            EXPECT_EQ(snapshot->cg_state->size(), 57u);
            EXPECT_EQ((*snapshot->cg_state)[1], 'N');
        }
    }
    Cg quiet;
    ks1::play_cg::raise(*quiet, engine::play::Decision{});
    EXPECT_TRUE(quiet.host->presented.empty()) << "no decision wanted";
}

TEST(CgContext, PresentAddsSceneAndProbeWhenAsked) {
    Cg cg;
    cg->scene_flag = true;
    cg.host->observes = true;
    std::vector<std::string> seen;
    cg.host->on_notify = [&](engine::AnyRef v) {
        if (auto* s = v.get<ks1::scene::Scene>())
            seen.push_back(s->kind == ks1::scene::ScreenKind::Cg ? "cg" : "?");
        if (auto* p = v.get<ks1::prompts::StateProbe>()) seen.push_back(p->hash);
    };
    ks1::cg::present(*cg);
    // The scene must come before the probe, and the probe's hash must equal the one computed from
    // the context afterwards.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "cg");
    EXPECT_EQ(seen[1], ks1::cg::state_hash(*cg));
    EXPECT_EQ(cg.host->last_frame.size(), engine::fb::kPagePixels);
}

}  // namespace
