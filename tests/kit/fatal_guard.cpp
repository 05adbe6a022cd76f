// Linked into every test binary: a test that reaches engine::fatal through the code under test
// fails with the code and text instead of ending the binary and every test after it. Death
// tests and child processes keep the process end they test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/panic.h"

namespace {

class FatalGuard : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override {
        scope_ = std::make_unique<engine::FatalScope>([](int code, const std::string& text) {
            if (testing::internal::InDeathTestChild()) return;  // the process end under test
            ADD_FAILURE() << "engine::fatal(" << code << ", \"" << text << "\") reached";
            throw engine::FatalExit(code, text);
        });
    }
    void OnTestEnd(const testing::TestInfo&) override { scope_.reset(); }

private:
    std::unique_ptr<engine::FatalScope> scope_;
};

const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FatalGuard);
    return true;
}();

}  // namespace
