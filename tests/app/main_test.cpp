#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Runs the real ks1 binary (its path comes from ctest) and returns its standard output.
std::string run_binary(const std::string& args, int* code) {
    const char* bin = std::getenv("KS_TEST_BIN");
    if (bin == nullptr) return "";
    std::string cmd = std::string(bin) + " " + args + " </dev/null 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 256> buf{};
    while (std::fgets(buf.data(), buf.size(), p) != nullptr) out += buf.data();
    int status = pclose(p);
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

TEST(Binary, BuildIdAlone) {
    if (std::getenv("KS_TEST_BIN") == nullptr) GTEST_SKIP() << "run through ctest";
    int code = -1;
    EXPECT_EQ(run_binary("--build-id", &code), "dc04ab2827cc\n");
    EXPECT_EQ(code, 0);
}

}  // namespace
