#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ks1/ground/state/state.h"
#include "ks1/ground/walk/walk.h"

namespace walk_test {

// The game's walk routines with some of them watched: each watched call is logged as
// "name a,b,..." (the words unsigned; just "name" without arguments) and then runs its effect
// when the test gave one, else the routine itself. Installed into the game it is made for; it
// must outlive the game's use of it.
class Spy {
public:
    using Args = std::span<const std::uint16_t>;
    using Effect = std::function<std::uint32_t(ks1::walk::WalkCall&, Args)>;

    std::vector<std::string> log;
    std::map<std::string, Effect, std::less<>> effects;

    Spy(ks1::GroundGame& game, std::initializer_list<const char*> names)
        : table_(ks1::walk::core_routines()), original_(table_) {
        for (const char* name : names) {
            auto spy = [this, n = std::string(name)](ks1::walk::WalkCall& call, Args a) {
                std::string line = n;
                for (std::size_t i = 0; i < a.size(); ++i)
                    line += (i == 0 ? " " : ",") + std::to_string(a[i]);
                log.push_back(line);
                if (const auto it = effects.find(n); it != effects.end())
                    return it->second(call, a);
                return through(n, call, a);
            };
            if (table_.by_name.contains(name))
                table_.by_name[name] = spy;
            else
                table_.services[name] = spy;
        }
        game.routines = &table_;
    }
    Spy(const Spy&) = delete;
    Spy& operator=(const Spy&) = delete;

    // The routine itself (0 for a name that none answers to).
    std::uint32_t through(std::string_view name, ks1::walk::WalkCall& call, Args a) const {
        for (const auto* map : {&original_.by_name, &original_.services})
            if (const auto it = map->find(name); it != map->end()) return it->second(call, a);
        return 0;
    }

private:
    ks1::walk::RoutineTable table_;
    ks1::walk::RoutineTable original_;
};

}  // namespace walk_test
