#include "ks1/starport/format.h"

#include <gtest/gtest.h>

namespace {

TEST(StarportFormat, PlainDecimal) {
    EXPECT_EQ(ks1::starport::format_u16(0), "0");
    EXPECT_EQ(ks1::starport::format_u16(10000), "10000");
    EXPECT_EQ(ks1::starport::format_u16(65535), "65535");
}

}  // namespace
