#pragma once

// A panel for routing tests: it logs every pointer event it gets, in one log shared by all
// fake panels so that the order shows, and answers with the commands a test chose.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/panels/registry.h"
#include "app/panels/view.h"
#include "app/window/routing.h"

namespace kit {

using PanelLog = std::shared_ptr<std::vector<std::string>>;

class FakePanel final : public app::panels::PanelView {
public:
    FakePanel(std::string name, PanelLog log) : name_(std::move(name)), log_(std::move(log)) {}

    bool shown = true;
    // The answer to an event; none: nothing.
    std::function<app::window::UiCommands(const app::window::PointerEvent&)> answer;

    bool active(const app::panels::GameView& /*view*/) const override { return shown; }

    void draw(const ks1::scene::Scene& /*scene*/, const app::panels::GameView& /*view*/,
              app::panels::PanelCanvas& /*canvas*/) const override {}

    app::window::UiCommands pointer(const ks1::scene::Scene& /*scene*/,
                                    app::panels::GameView& /*view*/,
                                    const app::window::PointerEvent& event, std::int32_t x,
                                    std::int32_t y) override {
        log_->push_back(name_ + " " + app::window::to_text(event) + " " + std::to_string(x) + "," +
                        std::to_string(y));
        return answer ? answer(event) : app::window::UiCommands{};
    }

private:
    std::string name_;
    PanelLog log_;
};

// A docked registry entry with a fake panel behind it.
inline app::panels::PanelEntry fake_entry(const PanelLog& log, std::string name,
                                          app::panels::PanelRect rect, app::panels::PanelSide side,
                                          std::uint8_t priority, bool may_window = false) {
    app::panels::PanelEntry e;
    e.name = name;
    e.size = {rect.width, rect.height};
    e.min_size = e.size;
    e.placement = app::panels::Docked{rect};
    e.side = side;
    e.priority = priority;
    e.may_window = may_window;
    e.view = std::make_shared<FakePanel>(std::move(name), log);
    return e;
}

// The fake panel of an entry.
inline FakePanel& fake_of(app::panels::PanelEntry& e) {
    return static_cast<FakePanel&>(*e.view);
}

// The log's lines joined by " | ", the log emptied.
inline std::string take_log(const PanelLog& log) {
    std::string out;
    for (const std::string& line : *log) out += (out.empty() ? "" : " | ") + line;
    log->clear();
    return out;
}

}  // namespace kit
