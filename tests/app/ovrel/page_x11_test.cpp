// The Ovrel page's tabs in the real window under Xvfb, driven by real X keys: F12 opens the
// page, Tab walks the strip, Left and Right step the Characters tab over the occupied slots,
// and End then Home clamp the scroll to the tab's own line count.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "app/window/host.h"
#include "tests/app/window/x11_fixture.h"
#include "tests/kit/ground.h"

namespace {

class OvrelPageX11 : public kit::WindowX11Test {};

TEST_F(OvrelPageX11, TabsSlotsAndScrollFromRealKeys) {
    const kit::ChildRun r = in_child([&] {
        auto host = open(dir / "look.toml", 0, false);
        auto& app = host->app;
        const auto& page = app.ui_state.view.page;
        // A ground scene with members in slots 0, 2 and 3.
        kit::PartyBlockBuilder party;
        party.byte(0, 0b01101);
        for (unsigned s : {0u, 2u, 3u}) party.member_byte(s, 0, std::uint8_t('A' + s));
        ks1::scene::Scene ground{ks1::scene::ScreenKind::Ground};
        ground.party = party.block();
        ground.party_masks = {0b01101};
        const std::string window = open_page(*host, ground);
        if (window.empty()) return 3;

        // One key, then the tab it leads to (none: the key changed nothing in 10 s).
        const auto key = [&](const std::string& name, auto changed) {
            xdo("key --window " + window + " " + name);
            if (!until(*host, changed)) std::printf("[%s: no change] ", name.c_str());
        };
        std::printf("tabs:");
        for (int i = 0; i < 7; ++i) {
            const std::uint8_t before = page.tab;
            key("Tab", [&] { return page.tab != before; });
            std::printf(" %d", page.tab);
        }
        for (int i = 0; i < 3; ++i) {
            const std::uint8_t before = page.tab;
            key("Tab", [&] { return page.tab != before; });
        }
        std::printf("\nslots: %d", page.tab);
        for (const char* k : {"Right", "Right", "Right", "Left"}) {
            const std::uint8_t before = page.tab;
            key(k, [&] { return page.tab != before; });
            std::printf(" %d", page.tab);
        }
        const auto lines = app.page_services->tab_lines(*app.ui_scene, app);
        const std::uint64_t end = lines.lines.size() - lines.shown + 1;
        key("End", [&] { return page.scroll != 0; });
        std::printf("\nend at model: %d", page.scroll == end);
        key("Home", [&] { return page.scroll == 0; });
        std::printf(" home: %llu\n", static_cast<unsigned long long>(page.scroll));
        std::fflush(stdout);
        return 0;
    });
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out,
              "tabs: 2 9 4 3 16 1 0\n"
              "slots: 4 6 7 4 7\n"
              "end at model: 1 home: 0\n")
        << r.err;
}

}  // namespace
