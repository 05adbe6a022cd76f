#include "app/mcp/digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "ks1/gamefiles.h"
#include "tests/kit/game_set.h"
#include "tests/kit/tempdir.h"

namespace {

namespace fs = std::filesystem;

// The digest as defined, written out without the engine's hash helpers: FNV-1a 64 over each
// listed name's length (8 bytes little-endian), the name, the content's length and the content.
std::string model_digest(const fs::path& folder) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    auto fold = [&h](unsigned char byte) { h = (h ^ byte) * 0x100000001b3ULL; };
    auto fold_length = [&fold](std::uint64_t n) {
        for (int i = 0; i < 8; ++i) fold(static_cast<unsigned char>(n >> (8 * i)));
    };
    for (const auto& file : ks1::gamefiles::expected_files()) {
        std::ifstream in(folder / std::string(file.name), std::ios::binary);
        const std::string content{std::istreambuf_iterator<char>(in), {}};
        fold_length(file.name.size());
        for (char c : file.name) fold(static_cast<unsigned char>(c));
        fold_length(content.size());
        for (char c : content) fold(static_cast<unsigned char>(c));
    }
    return fmt::format("s:{:016x}", h);
}

std::string digest(const fs::path& folder) {
    const auto d = app::mcp::gamefiles_digest(folder);
    EXPECT_TRUE(d.has_value()) << d.error();
    return d.value_or("");
}

TEST(McpGamefilesDigest, SameBytesSameDigestWhateverElseTheFolderHolds) {
    kit::TempDir a, b;
    kit::write_game_set(a.path());
    kit::write_game_set(b.path());
    kit::write_file(b / "EXTRA.TXT", "not a game file");
    fs::create_directory(b / "SAVES");
    const std::string da = digest(a.path());
    EXPECT_EQ(da.size(), 18U);
    EXPECT_EQ(da, model_digest(a.path()));
    EXPECT_EQ(digest(b.path()), da);

    // Found under another letter case, a file is hashed under its listed name.
    fs::rename(b / "VES.PIC", b / "ves.pic");
    EXPECT_EQ(digest(b.path()), da);
}

TEST(McpGamefilesDigest, ContentChangesChangeIt) {
    kit::TempDir dir;
    kit::write_game_set(dir.path());
    const std::string before = digest(dir.path());

    // One byte of one file.
    std::string bytes = kit::read_file(dir / "CG.DAT");
    bytes[3] = static_cast<char>(bytes[3] ^ 1);
    kit::write_file(dir / "CG.DAT", bytes);
    const std::string one_byte = digest(dir.path());
    EXPECT_NE(one_byte, before);
    EXPECT_EQ(one_byte, model_digest(dir.path()));

    // The last byte of A0.PIC moved to the front of A1.PIC: the same byte stream, other lengths.
    std::string a0 = kit::read_file(dir / "A0.PIC");
    const std::string a1 = kit::read_file(dir / "A1.PIC");
    kit::write_file(dir / "A1.PIC", a0.back() + a1);
    a0.pop_back();
    kit::write_file(dir / "A0.PIC", a0);
    const std::string moved = digest(dir.path());
    EXPECT_NE(moved, one_byte);
    EXPECT_EQ(moved, model_digest(dir.path()));

    // An empty file: its name and a length of zero.
    kit::write_file(dir / "SIREN.VMF", "");
    const std::string empty = digest(dir.path());
    EXPECT_NE(empty, moved);
    EXPECT_EQ(empty, model_digest(dir.path()));
}

TEST(McpGamefilesDigest, NamesTheFirstMissingFileInListOrder) {
    kit::TempDir dir;
    kit::write_game_set(dir.path());
    fs::remove(dir / "WALK.VMF");
    fs::remove(dir / "MAP.PAL");
    const auto d = app::mcp::gamefiles_digest(dir.path());
    ASSERT_FALSE(d.has_value());
    EXPECT_TRUE(d.error().starts_with("gamefiles MAP.PAL: ")) << d.error();
    EXPECT_GT(d.error().size(), std::string("gamefiles MAP.PAL: ").size());

    const auto none = app::mcp::gamefiles_digest(dir / "no such folder");
    ASSERT_FALSE(none.has_value());
    EXPECT_TRUE(none.error().starts_with("gamefiles A0.PIC: ")) << none.error();
}

TEST(McpGamefilesDigest, RefusesAFileOverTheBudget) {
    kit::TempDir dir;
    kit::write_game_set(dir.path());
    // Sparse: nothing of it is on disk, and nothing of it is read.
    fs::resize_file(dir / "GROUND.LY", app::mcp::kGameFileBudget + 1);
    const auto over = app::mcp::gamefiles_digest(dir.path());
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), "gamefiles GROUND.LY: file byte budget exceeded");

    fs::resize_file(dir / "GROUND.LY", app::mcp::kGameFileBudget);
    EXPECT_EQ(digest(dir.path()), model_digest(dir.path()));
}

}  // namespace
