/*
 * Checks that bytes survive a write and a read, and that the folder goes with its object.
 */
#include "tests/kit/tempdir.h"

#include <gtest/gtest.h>

namespace {

TEST(TempDir, HoldsFilesAndIsRemoved) {
    std::filesystem::path kept;
    {
        kit::TempDir dir;
        kept = dir.path();
        // The length keeps the zero byte.
        kit::write_file(dir / "a/b.bin", std::string("x\0y", 3));
        EXPECT_EQ(kit::read_file(dir / "a/b.bin"), std::string("x\0y", 3));
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

}  // namespace
