// PgUp and PgDn on a member's inventory screen through the window: SDL key events into the
// real window host, its key routing and input ring, then the screen's own key loop.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/window/host.h"
#include "ks1/display/pointer.h"
#include "ks1/ground/items/inventory.h"
#include "ks1/ui/scene.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/xvfb.h"
#include "tests/ks1/ground/items/items_fixture.h"

namespace {

using engine::input::InputEvent;

// The game's host: input, frames and scenes go to and from the window host; once the game has
// shown a frame and the window holds no more input, the next key of the script is pressed and
// released in the window, and the frame shown then is kept.
class WindowKeysHost : public kit::FakeHost {
public:
    WindowKeysHost(app::window::WindowHost& window, std::deque<SDL_Scancode> script)
        : window_(window), script_(std::move(script)) {}

    std::vector<std::vector<std::uint32_t>> seen;
    std::string kinds;   // the window's screen kind at each press
    int idle_polls = 0;  // polls that found nothing after the script ended

    InputEvent poll_event(engine::Clock& clock) override {
        if (presented_ && !script_.empty() && !window_.more_input()) {
            seen.push_back(last_frame);
            const auto& scene = window_.app.ui_scene;
            kinds += scene ? std::to_string(static_cast<int>(scene->kind)) : "-";
            press(script_.front());
            script_.pop_front();
            presented_ = false;
        }
        const InputEvent event = window_.poll_event(clock);
        if (std::holds_alternative<engine::input::Idle>(event)) {
            clock.wait_tick();
            // The script ends with Esc: a screen still waiting after it would wait for ever.
            if (script_.empty() && ++idle_polls > 1000) throw std::runtime_error("no key left");
        }
        return event;
    }
    bool more_input() override { return window_.more_input(); }
    void present(std::span<const std::uint32_t> pixels) override {
        FakeHost::present(pixels);
        window_.present(pixels);
        presented_ = true;
    }
    void notify(engine::AnyRef value) override { window_.notify(value); }

private:
    void press(SDL_Scancode code) {
        for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.windowID = window_.app.main_window_id;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = code;
            e.key.keysym.sym = SDL_GetKeyFromScancode(code);
            SDL_PushEvent(&e);
        }
    }

    app::window::WindowHost& window_;
    std::deque<SDL_Scancode> script_;
    bool presented_ = false;
};

TEST(InventoryWindowKeys, SkillPageKeysShowTheirPageAtOnce) {
    kit::TempDir dir;
    const kit::ChildRun r = kit::run_headless_window_child([&] {
        auto made = app::window::run_gui_at(dir / "look.toml", 0, false, false, false);
        if (!made) return 9;
        app::window::WindowHost& window = **made;
        kit::BootWorld w = items_test::item_world();
        for (unsigned i = 0; i < 30; ++i)
            w.party.member_byte(0, items_test::ci::kSkills + 2 * i, 1);
        ks1::GroundGame g = items_test::booted(w);
        g.mode = static_cast<std::uint8_t>(ks1::scene::ScreenKind::Ground);
        ks1::state::poke_ds_word(g, ks1::offices::kMousePresent, 1);
        auto host = std::make_unique<WindowKeysHost>(
            window, std::deque<SDL_Scancode>{SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_PAGEDOWN,
                                             SDL_SCANCODE_PAGEUP, SDL_SCANCODE_PAGEDOWN,
                                             SDL_SCANCODE_ESCAPE});
        WindowKeysHost& keys = *host;
        g.host = std::move(host);
        ks1::inventory::run_screen(g, 0);
        const auto& seen = keys.seen;
        std::printf("keys %zu on screen kinds %s\n", seen.size(), keys.kinds.c_str());
        if (seen.size() == 5)
            std::printf("second page %d, last page kept %d, first page %d, second again %d\n",
                        seen[1] != seen[0], seen[2] == seen[1], seen[3] == seen[0],
                        seen[4] == seen[1]);
        std::fflush(stdout);
        return 0;
    });
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "keys 5 on screen kinds 55555\n"  // the record screen
              "second page 1, last page kept 1, first page 1, second again 1\n");
}

}  // namespace
