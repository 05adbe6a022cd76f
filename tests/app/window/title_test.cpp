#include "app/window/title.h"

#include <gtest/gtest.h>

namespace {

using app::window::WindowTitle;

TEST(WindowTitle, BaseTitleAndDetail) {
    const std::string base = "Kestrion 1 Ovrel - v0.9.2-beta (dc04ab2827cc)";
    EXPECT_EQ(app::window::base_title(), base);
    WindowTitle title;
    EXPECT_EQ(title.text, base);  // the title a window is created with when no mode set one

    app::window::set_title(title, "");
    EXPECT_EQ(title.text, base + " - ");
    // The base is formatted afresh: details do not pile up.
    app::window::set_title(title, "TIT.PIC");
    app::window::set_title(title, "FONT.LY glyph 3");
    EXPECT_EQ(title.text, base + " - FONT.LY glyph 3");
}

}  // namespace
