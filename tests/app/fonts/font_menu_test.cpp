#include "app/fonts/font_menu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/kit/tempdir.h"
#include "tests/kit/ttf.h"

namespace {

namespace fs = std::filesystem;
namespace font_menu = app::font_menu;
namespace ttf = kit::ttf;
using app::SavedFont;

using ttf::named_font;

SavedFont file(std::string name) {
    return SavedFont{SavedFont::File{std::move(name)}};
}

TEST(LoadFont, BuiltinFacesAreParsedOnceAndShared) {
    EXPECT_FALSE(font_menu::load_font(SavedFont{SavedFont::Original{}}));
    EXPECT_FALSE(font_menu::load_font(SavedFont{SavedFont::Builtin{3}}));
    const auto a = font_menu::load_font(SavedFont{SavedFont::Builtin{0}});
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), font_menu::load_font(SavedFont{SavedFont::Builtin{0}}).get());
    // Another thread gets the same font from the shared slot.
    app::FontRef other;
    std::thread([&] { other = font_menu::load_font(SavedFont{SavedFont::Builtin{0}}); }).join();
    EXPECT_EQ(a.get(), other.get());
    const auto b = font_menu::load_font(SavedFont{SavedFont::Builtin{1}});
    const auto c = font_menu::load_font(SavedFont{SavedFont::Builtin{2}});
    ASSERT_TRUE(b && c);
    EXPECT_NE(a->identity(), b->identity());
    EXPECT_NE(b->identity(), c->identity());
}

TEST(LoadFont, FileNamesMustBePlainNames) {
    kit::TempDir dir;
    ttf::write(dir / "fonts/x.ttf", named_font(u"X"));
    const font_menu::FontFolders folders{dir / "fonts", {}};
    ASSERT_TRUE(font_menu::load_font(file("x.ttf"), folders));
    testing::internal::CaptureStderr();
    const std::vector<std::string> names = {"sub/x.ttf",
                                            "../fonts/x.ttf",
                                            (dir / "fonts/x.ttf").string(),
                                            "C:\\x.ttf",
                                            "sub\\x.ttf",
                                            "..",
                                            ".",
                                            ""};
    for (const std::string& name : names) {
        EXPECT_FALSE(font_menu::load_font(file(name), folders)) << name;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(LoadFont, LocalFolderFirstThenTheSystemFolders) {
    ttf::on_fresh_thread([] {
        kit::TempDir dir;
        const fs::path local = dir / "fonts";
        const fs::path user = dir / "user";
        const fs::path share = dir / "share";
        ttf::write(local / "both.ttf", named_font(u"Local"));
        ttf::write(share / "truetype/kit/both.ttf", named_font(u"System"));
        ttf::write(share / "truetype/kit/deep.ttf", named_font(u"Deep"));
        fs::create_directories(user);
        const font_menu::FontFolders folders{local, {user, share}};

        EXPECT_EQ(font_menu::load_font(file("both.ttf"), folders)->name(), "Local");
        EXPECT_EQ(font_menu::load_font(file("deep.ttf"), folders)->name(), "Deep");
        // The file found before is used again: no new walk finds the one in an earlier folder.
        ttf::write(user / "deep.ttf", named_font(u"Earlier"));
        EXPECT_EQ(font_menu::load_font(file("deep.ttf"), folders)->name(), "Deep");
        // Once that file is gone, the next lookup walks again.
        fs::remove(share / "truetype/kit/deep.ttf");
        EXPECT_EQ(font_menu::load_font(file("deep.ttf"), folders)->name(), "Earlier");

        // A name found nowhere is tried at its local path and reported there.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(font_menu::load_font(file("none.ttf"), folders));
        EXPECT_FALSE(font_menu::load_font(file("none.ttf"), folders));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), ttf::font_skipped(local / "none.ttf"));

        // Without system folders only the local folder counts.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(font_menu::load_font(file("deep.ttf"), {local, {}}));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), ttf::font_skipped(local / "deep.ttf"));
    });
}

TEST(LoadFont, DefaultFontPrefersTheSystemFaceFile) {
    ttf::on_fresh_thread([] {
        kit::TempDir dir;
        fs::create_directories(dir / "fonts");
        const font_menu::FontFolders folders{dir / "fonts", {}};
        // Without the file nothing is wrong: the built-in face serves, and nothing is said.
        testing::internal::CaptureStderr();
        EXPECT_EQ(font_menu::default_font(folders), SavedFont{SavedFont::Builtin{1}});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // A file there that is no font is reported.
        kit::write_file(dir / "fonts/segoeui.ttf", "not a font");
        testing::internal::CaptureStderr();
        EXPECT_EQ(font_menu::default_font(folders), SavedFont{SavedFont::Builtin{1}});
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  ttf::font_skipped(dir / "fonts/segoeui.ttf"));
        ttf::write(dir / "fonts/segoeui.ttf", named_font(u"Segoe"));
        EXPECT_EQ(font_menu::default_font(folders), file("segoeui.ttf"));
    });
}

// Sets an environment variable for the scope, putting back what was there.
class ScopedEnvVar {
public:
    ScopedEnvVar(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvVar() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnvVar(const ScopedEnvVar&) = delete;
    ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Calls `probe` until it returns true or ten seconds pass; true when it did.
bool eventually(const std::function<bool()>& probe) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!probe()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(LoadFont, TheKeptFaceFollowsTheFileOnDisk) {
    ttf::on_fresh_thread([] {
        kit::TempDir dir;
        const ScopedEnvVar xdg("XDG_DATA_HOME", dir.path().string());
        const fs::path path = dir / "fonts/kit-kept-face.ttf";
        const SavedFont choice = file("kit-kept-face.ttf");
        ttf::write(path, named_font(u"First"));
        // A choice not asked for before is resolved at once, and the frames after share it.
        const auto first = font_menu::load_font(choice);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->name(), "First");
        EXPECT_EQ(font_menu::load_font(choice).get(), first.get());
        EXPECT_EQ(font_menu::load_optional_font(choice).get(), first.get());

        // Replaced under the same name: the new face shows.
        ttf::write(path, named_font(u"Second face"));
        EXPECT_TRUE(eventually([&] {
            const auto font = font_menu::load_font(choice);
            return font && font->name() == "Second face";
        }));
        EXPECT_TRUE(eventually([&] {
            const auto font = font_menu::load_optional_font(choice);
            return font && font->name() == "Second face";
        }));

        // Removed: no face stays behind; the optional lookup says nothing about it.
        fs::remove(path);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(eventually([&] { return !font_menu::load_optional_font(choice); }));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        testing::internal::CaptureStderr();
        EXPECT_TRUE(eventually([&] { return !font_menu::load_font(choice); }));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  ttf::font_skipped(font_menu::default_folders().local / "kit-kept-face.ttf"));
    });
}

TEST(DefaultFolders, LocalBesideTheSettingsThenXdgThenSystem) {
    const auto folders = font_menu::default_folders();
    EXPECT_EQ(folders.local, app::look::settings_path().parent_path() / "fonts");
    ASSERT_GE(folders.system.size(), 2u);
    EXPECT_EQ(folders.system[folders.system.size() - 2], "/usr/local/share/fonts");
    EXPECT_EQ(folders.system.back(), "/usr/share/fonts");
}

using Listing = std::vector<std::pair<std::string, std::string>>;

TEST(ListFonts, KeepsUsableTtfAndOtfFilesSortedByName) {
    ttf::on_fresh_thread([] {
        kit::TempDir dir;
        const engine::Bytes font = named_font(u"Kit");
        for (const char* name : {"A.TTF", "b.OtF", "c.ttc", "d.woff", ".ttf", "e.ttf.bak"}) {
            ttf::write(dir / name, font);
        }
        ttf::write(dir / "z.ttf", named_font(u"Alpha"));
        fs::create_directory(dir / "f.ttf");
        fs::create_symlink(dir / "A.TTF", dir / "g.ttf");
        kit::write_file(dir / "bad.ttf", "not a font");

        font_menu::ListingCache cache;
        testing::internal::CaptureStderr();
        const Listing listed = font_menu::list_fonts(cache, dir.path());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), ttf::font_skipped(dir / "bad.ttf"));
        EXPECT_EQ(listed, (Listing{{"Alpha", "z.ttf"}, {"Kit", "A.TTF"}, {"Kit", "b.OtF"}}));
        EXPECT_EQ(cache.size(), 4u);  // the three fonts and the file that failed
        EXPECT_FALSE(cache.at(dir / "bad.ttf").result);
    });
}

TEST(ListFonts, UnchangedFilesAreNotReadAgain) {
    kit::TempDir dir;
    ttf::write(dir / "a.ttf", named_font(u"Kit"));
    kit::write_file(dir / "bad.ttf", "not a font");
    font_menu::ListingCache cache;
    Listing first;
    ttf::on_fresh_thread([&] {
        testing::internal::CaptureStderr();
        first = font_menu::list_fonts(cache, dir.path());
        testing::internal::GetCapturedStderr();
    });
    // New bytes under the old size and time; a fresh thread has no font-file cache, so only the
    // listing cache can give the old result.
    const auto written = fs::last_write_time(dir / "a.ttf");
    kit::write_file(dir / "a.ttf", std::string(fs::file_size(dir / "a.ttf"), 'x'));
    fs::last_write_time(dir / "a.ttf", written);
    ttf::on_fresh_thread([&] {
        testing::internal::CaptureStderr();
        EXPECT_EQ(font_menu::list_fonts(cache, dir.path()), first);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // bad.ttf is not tried again
    });
    EXPECT_EQ(first, (Listing{{"Kit", "a.ttf"}}));

    // A changed time reads the file again; a deleted file leaves the listing and the cache.
    fs::last_write_time(dir / "a.ttf", written + std::chrono::seconds(1));
    fs::remove(dir / "bad.ttf");
    ttf::on_fresh_thread([&] {
        testing::internal::CaptureStderr();
        EXPECT_EQ(font_menu::list_fonts(cache, dir.path()), Listing{});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), ttf::font_skipped(dir / "a.ttf"));
    });
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_FALSE(cache.contains(dir / "bad.ttf"));

    // A folder that cannot be read lists nothing and empties the cache.
    EXPECT_EQ(font_menu::list_fonts(cache, dir / "missing"), Listing{});
    EXPECT_TRUE(cache.empty());
}

}  // namespace
