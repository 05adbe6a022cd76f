#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ks1/ground/state/state.h"
#include "ks1/ground/walk/walk.h"

namespace ground_test {

// The core routine table with some walk services replaced by spies that log each call as
// "<name> <args in hex>" and answer from `answers` (0 without an entry).
struct ServiceSpy {
    ks1::walk::RoutineTable table = ks1::walk::core_routines();
    std::vector<std::string> log;
    std::map<std::string,
             std::function<std::uint32_t(ks1::GroundGame&, std::span<const std::uint16_t>)>,
             std::less<>>
        answers;

    explicit ServiceSpy(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            table.services[name] = [this, name](ks1::walk::WalkCall& call,
                                                std::span<const std::uint16_t> args) {
                std::string line = name;
                for (std::uint16_t a : args) line += fmt::format(" {:x}", a);
                log.push_back(line);
                const auto it = answers.find(name);
                return it == answers.end() ? 0u : it->second(call.game, args);
            };
        }
    }
    void attach(ks1::GroundGame& game) const { game.routines = &table; }
};

}  // namespace ground_test
