#include "app/menu/draw.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/menu/scenarios.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/ttf.h"

namespace {

namespace fs = std::filesystem;
namespace menu = app::menu;
using C = app::MenuCommand;

constexpr int kWidth = 800;
constexpr int kHeight = 300;

// The bar drawn by SDL's dummy video driver into a software renderer over a plain surface, with
// the pointer driven by events of the main window.
class MenuDraw : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("menu", 0, 0, kWidth, kHeight, 0);
        ASSERT_TRUE(window_) << SDL_GetError();
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_TRUE(surface_);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_TRUE(renderer_) << SDL_GetError();
        auto bar = menu::build_menu_bar(app::Look{}, dir_ / "fonts");
        ASSERT_TRUE(bar) << bar.error();
        bar_ = std::move(*bar);
        auto gui = menu::MenuGui::create(window_, renderer_);
        ASSERT_TRUE(gui) << gui.error();
        gui_ = std::move(*gui);
        frame();
    }
    void TearDown() override {
        gui_.reset();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    void frame(int count = 1) {
        for (int i = 0; i < count; ++i) {
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            SDL_RenderClear(renderer_);
            gui_->frame(*bar_);
            SDL_RenderPresent(renderer_);
        }
    }
    bool send(SDL_Event event) { return gui_->process_event(event); }
    bool move(float x, float y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = static_cast<int>(x);
        e.motion.y = static_cast<int>(y);
        return send(e);
    }
    bool button(float x, float y, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = static_cast<int>(x);
        e.button.y = static_cast<int>(y);
        return send(e);
    }
    // Moves to the entry's middle, presses and releases, with frames between.
    void click(const std::string& label) {
        const menu::DrawnEntry* entry = gui_->drawn_entry(label);
        ASSERT_TRUE(entry) << label;
        const float x = entry->rect.mid_x(), y = entry->rect.mid_y();
        move(x, y);
        frame(2);
        button(x, y, true);
        frame();
        button(x, y, false);
        frame(2);
    }
    void hover(const std::string& label) {
        const menu::DrawnEntry* entry = gui_->drawn_entry(label);
        ASSERT_TRUE(entry) << label;
        move(entry->rect.mid_x(), entry->rect.mid_y());
        frame(3);
    }
    std::vector<std::string> chosen() {
        std::vector<std::string> ids;
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (auto id = menu::chosen_id(e)) ids.push_back(*id);
        return ids;
    }
    std::uint32_t pixel(float x, float y) const {
        const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) +
                          static_cast<int>(y) * surface_->pitch;
        return reinterpret_cast<const std::uint32_t*>(row)[static_cast<int>(x)] & 0xFFFFFF;
    }

    std::vector<std::uint32_t> pixels() const {
        std::vector<std::uint32_t> out;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                out.push_back(pixel(static_cast<float>(x), static_cast<float>(y)));
        return out;
    }

    kit::TempDir dir_;
    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    menu::SharedMenu bar_;
    std::unique_ptr<menu::MenuGui> gui_;
};

TEST_F(MenuDraw, BarEntriesInOrderAtTheBarHeight) {
    std::vector<std::string> labels;
    for (const menu::DrawnEntry& e : gui_->drawn())
        if (e.on_bar) labels.push_back(e.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"File", "Look", "View", "Help", "      ",
                                                std::string(menu::kOvrelTitle)}));
    float left = 0;
    for (const menu::DrawnEntry& e : gui_->drawn()) {
        EXPECT_GE(e.rect.x0, left) << e.label;
        left = e.rect.x1;
        EXPECT_LE(e.rect.y1, static_cast<float>(menu::bar_height()) + 0.5f) << e.label;
    }
    EXPECT_EQ(menu::bar_height(), 20);
    menu::install_bar_height();
    EXPECT_EQ(app::look::menu_bar_height(), 20);
    app::look::set_menu_bar_height({});
}

TEST_F(MenuDraw, OvrelEntryColoursFollowThePointer) {
    const menu::DrawnEntry ovrel = *gui_->drawn_entry(menu::kOvrelTitle);
    const float y = ovrel.rect.mid_y();
    EXPECT_EQ(pixel(ovrel.rect.x0 + 4, y), menu::kOvrelFill);
    EXPECT_EQ(pixel(ovrel.rect.x0 + 2, y), menu::kOvrelOutline);
    EXPECT_NE(pixel(ovrel.rect.x0 + 1, y), menu::kOvrelFill);  // the bar around it
    // White text in the middle.
    bool white = false;
    for (float x = ovrel.rect.x0 + 8; x < ovrel.rect.x1 - 8; ++x)
        white = white || pixel(x, y) == 0xFFFFFF;
    EXPECT_TRUE(white);

    EXPECT_TRUE(move(ovrel.rect.x0 + 4, y));  // the pointer on the bar is the menus'
    frame();
    EXPECT_EQ(pixel(ovrel.rect.x0 + 4, y), menu::kOvrelHot);
    EXPECT_FALSE(move(ovrel.rect.x0 + 4, 200));
    frame();
    EXPECT_EQ(pixel(ovrel.rect.x0 + 4, y), menu::kOvrelFill);

    // Open, it stays light, and its entries choose.
    click(std::string(menu::kOvrelTitle));
    EXPECT_TRUE(gui_->menu_open());
    move(ovrel.rect.x0 + 4, 200);
    frame();
    EXPECT_EQ(pixel(ovrel.rect.x0 + 4, y), menu::kOvrelHot);
    click("Journal");
    EXPECT_EQ(chosen(), std::vector<std::string>{"ovrel-journal"});
    EXPECT_FALSE(gui_->menu_open());
}

// The menu font has no star glyph, so the entry draws its two stars as shapes: each a square of
// the font's size at an end of the centred text (the entry is the text and 24 pixels of padding),
// lighter than the button under its centre and its five points, the button's fill in the notch
// between its lower points and in its upper corners; the two stars alike.
TEST_F(MenuDraw, OvrelStarsAreShapesWhereTheFontHasNoStar) {
    ASSERT_FALSE(gui_->font_has_star());
    const menu::DrawnEntry ovrel = *gui_->drawn_entry(menu::kOvrelTitle);
    constexpr int kSide = 14;
    const float text = ovrel.rect.x1 - ovrel.rect.x0 - 24;
    const float left = std::floor(ovrel.rect.mid_x() - text / 2);
    const float right = left + text - kSide;
    const float top = std::floor(ovrel.rect.mid_y() - kSide / 2);
    struct Point {
        int dx, dy;
        bool lit;
    };
    const Point points[] = {
        {7, 7, true},    // centre
        {6, 2, true},    // upper point
        {1, 5, true},    // left point
        {12, 5, true},   // right point
        {3, 11, true},   // lower left point
        {10, 11, true},  // lower right point
        {7, 11, false},  // between the lower points
        {1, 2, false},   // upper corners
        {12, 2, false},
    };
    for (const float x : {left, right})
        for (const Point& p : points) {
            const std::uint32_t shown = pixel(x + p.dx, top + p.dy);
            if (p.lit)
                EXPECT_GT(shown >> 16, menu::kOvrelFill >> 16) << x << " " << p.dx << "," << p.dy;
            else
                EXPECT_EQ(shown, menu::kOvrelFill) << x << " " << p.dx << "," << p.dy;
        }
    for (int dy = 0; dy < kSide; ++dy)
        for (int dx = 0; dx < kSide; ++dx)
            EXPECT_EQ(pixel(left + dx, top + dy), pixel(right + dx, top + dy)) << dx << "," << dy;
}

TEST_F(MenuDraw, AFrameDrawnAsBeforeLeavesTheKeptRowsAlone) {
    const menu::DrawnEntry ovrel = *gui_->drawn_entry(menu::kOvrelTitle);
    const float y = ovrel.rect.mid_y();
    frame(2);
    const std::vector<std::uint32_t> shown = pixels();
    ASSERT_GT(gui_->drawn_to(), 0);
    // Unchanged, the frame says so and draws nothing over rows said to be kept (a marker stays
    // in them); a whole frame over cleared rows then draws them as they were.
    const auto mark = [&] {
        SDL_SetRenderDrawColor(renderer_, 1, 2, 3, 255);
        SDL_RenderClear(renderer_);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    };
    EXPECT_TRUE(gui_->begin_frame(*bar_));
    mark();
    gui_->end_frame(true);
    EXPECT_EQ(pixel(ovrel.rect.x0 + 4, y), 0x010203u);
    frame();
    EXPECT_EQ(pixels(), shown);
    // Not kept, the same frame draws whole.
    EXPECT_TRUE(gui_->begin_frame(*bar_));
    mark();
    gui_->end_frame(false);
    EXPECT_EQ(pixel(ovrel.rect.x0 + 4, y), menu::kOvrelFill);

    // A changed drawing says so and draws over kept rows.
    move(ovrel.rect.x0 + 4, y);
    EXPECT_FALSE(gui_->begin_frame(*bar_));
    gui_->end_frame(true);
    EXPECT_EQ(pixel(ovrel.rect.x0 + 4, y), menu::kOvrelHot);
    move(ovrel.rect.x0 + 4, 200);
    frame(2);
    EXPECT_EQ(pixels(), shown);
    // A bar texture that lost its contents is drawn again.
    gui_->forget_bar();
    EXPECT_FALSE(gui_->begin_frame(*bar_));
    mark();
    gui_->end_frame(true);
    EXPECT_EQ(pixel(ovrel.rect.x0 + 4, y), menu::kOvrelFill);
}

TEST_F(MenuDraw, ChoosingAnEntryQueuesItsId) {
    click("Look");
    ASSERT_TRUE(gui_->menu_open());
    hover("Scale");
    click("Fill the window");
    const std::vector<std::string> ids = chosen();
    ASSERT_EQ(ids.size(), 1u);
    const auto command = menu::command_for_id(*bar_, ids[0]);
    ASSERT_TRUE(command);
    EXPECT_TRUE(app::look::setting_eq(*command, {C::SetScale{app::Scale::Fill}}));
    EXPECT_FALSE(gui_->menu_open());

    // A disabled entry does nothing.
    click("      ");
    EXPECT_TRUE(chosen().empty());

    // With the window's callback, the id goes there instead of the event queue.
    std::vector<std::string> got;
    bar_->on_item = [&](std::string id) { got.push_back(std::move(id)); };
    click("File");
    click("Quit");
    EXPECT_EQ(got, std::vector<std::string>{"quit"});
    EXPECT_TRUE(chosen().empty());
}

TEST_F(MenuDraw, EventsTheMenusTake) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_A;
    EXPECT_FALSE(move(10, 100));
    EXPECT_FALSE(send(key));
    EXPECT_FALSE(gui_->wants_redraw());
    EXPECT_TRUE(move(10, 5));
    EXPECT_TRUE(gui_->wants_redraw());
    click("File");
    ASSERT_TRUE(gui_->menu_open());
    EXPECT_TRUE(move(10, 200));  // with a menu open, everything is the menus'
    EXPECT_TRUE(send(key));
    EXPECT_TRUE(gui_->wants_redraw());
}

TEST_F(MenuDraw, OpeningAMenuRefreshesTheFontEntriesFirst) {
    kit::ttf::write(dir_ / "fonts/a.ttf", kit::ttf::named_font(u"Alpha"));
    EXPECT_EQ(bar_->font_items.size(), 0u);
    frame(3);  // no menu opens: no refresh
    EXPECT_EQ(bar_->font_items.size(), 0u);
    click("Look");
    EXPECT_EQ(bar_->font_items.size(), 1u);
    hover("Text");
    EXPECT_TRUE(gui_->drawn_entry("Alpha"));
}

TEST_F(MenuDraw, AboutBox) {
    click("Help");
    click("About");
    EXPECT_TRUE(chosen().empty());  // no command
    EXPECT_TRUE(gui_->about_open());
    ASSERT_TRUE(gui_->about_ok());
    const menu::Rect ok = *gui_->about_ok();
    move(ok.mid_x(), ok.mid_y());
    frame();
    button(ok.mid_x(), ok.mid_y(), true);
    frame();
    button(ok.mid_x(), ok.mid_y(), false);
    frame(2);
    EXPECT_FALSE(gui_->about_open());
}

TEST_F(MenuDraw, SubmenuAsPopupAtThePointer) {
    const fs::path d = dir_ / "scenarios";
    fs::create_directories(d);
    kit::write_file(d / "b.toml", "[meta]\nmenu = \"Group / Same\"\n");
    kit::write_file(d / "a.toml", "[meta]\nmenu = \"Group / Same\"\n");
    ASSERT_TRUE(menu::build_scenario_menu(*bar_, d));
    move(300, 150);
    frame();
    gui_->open_popup(bar_->testing_scenarios);
    frame(2);
    ASSERT_TRUE(gui_->menu_open());
    const menu::DrawnEntry* heading = gui_->drawn_entry("Testing scenarios (not part of the game)");
    ASSERT_TRUE(heading);
    EXPECT_GE(heading->rect.x0, 300);
    EXPECT_GE(heading->rect.y0, 150);
    hover("Group");
    // Equal labels stay two entries.
    std::vector<menu::DrawnEntry> same;
    for (const menu::DrawnEntry& e : gui_->drawn())
        if (e.label == "Same") same.push_back(e);
    ASSERT_EQ(same.size(), 2u);
    EXPECT_NE(same[0].id, same[1].id);
    EXPECT_GT(same[1].rect.y0, same[0].rect.y0);
    move(same[1].rect.mid_x(), same[1].rect.mid_y());
    frame(2);
    button(same[1].rect.mid_x(), same[1].rect.mid_y(), true);
    frame();
    button(same[1].rect.mid_x(), same[1].rect.mid_y(), false);
    frame();
    const std::vector<std::string> ids = chosen();
    ASSERT_EQ(ids.size(), 1u);
    const auto command = menu::command_for_id(*bar_, ids[0]);
    ASSERT_TRUE(command);
    EXPECT_EQ(std::get<C::TestingScenario>(command->value).path, d / "b.toml");
}

}  // namespace
