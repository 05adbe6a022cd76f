#include "app/startup_seams.h"

#include <string>
#include <string_view>
#include <utility>

#include "engine/core/panic.h"

namespace app {

namespace {

[[noreturn]] void not_built(std::string_view mode) {
    engine::fatal(1, "ks1: " + std::string(mode) + " is not built yet");
}

}  // namespace

namespace scenario {

engine::Result<LoadedScenario> load(const std::filesystem::path&, const std::filesystem::path&) {
    not_built("the scenario loader (--scenario)");
}

void print_report(const LoadedScenario&) {
    not_built("the scenario report (--scenario-check)");
}

nlohmann::ordered_json print_squad_readback(const LoadedScenario&) {
    not_built("the scenario read-back (--scenario-check --state)");
}

void push_initial_scene(ks1::GroundGame&) {
    not_built("the scenario start scene (--scenario)");
}

namespace {

// Takes a chosen scenario out of the cell and reports that it cannot be applied yet.
class UnbuiltRunner final : public ks1::ScenarioHooks {
public:
    explicit UnbuiltRunner(main::ScenarioRequest request) : request_(std::move(request)) {}
    bool apply(ks1::GroundGame&) override {
        if (!request_ || !request_->path) return false;
        error_ = "scenario " + request_->path->string() + ": the scenario runner is not built yet";
        request_->path.reset();
        return false;
    }
    bool pending() override { return request_ && request_->path.has_value(); }
    std::optional<std::string> probe() override { return error_; }
    std::optional<std::string> enter_space(ks1::SpaceGame&) override { return std::nullopt; }
    std::optional<std::uint32_t> note(std::string_view) override { return std::nullopt; }

private:
    main::ScenarioRequest request_;
    std::optional<std::string> error_;
};

}  // namespace

std::unique_ptr<ks1::ScenarioHooks> runner(const std::filesystem::path&, nlohmann::ordered_json,
                                           main::ScenarioRequest request) {
    return std::make_unique<UnbuiltRunner>(std::move(request));
}

}  // namespace scenario

// The script harness entries are in app/harness.cpp.

}  // namespace app
