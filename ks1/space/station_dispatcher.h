#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "engine/core/result.h"
#include "ks1/space/host.h"

// The station routines by name: subsystem 12's table first (its fallback the support routines),
// then the stage's own table; and the routine service the gunner station calls through.
namespace ks1 {

struct SpaceGame;
class StationHost;

// A box of the station menu: row, column, height, width.
using MenuEntry = std::array<std::int16_t, 4>;

// What the gunner station reaches the routines through.
class StationCaller {
public:
    virtual ~StationCaller() = default;
    virtual host::RoutineResult call(SpaceGame& game, std::string_view name,
                                     std::span<const std::int16_t> words) = 0;
    // AX is the chosen entry's index, 0xFFFF when none is chosen.
    virtual host::RoutineResult station_menu(SpaceGame& game, std::span<const MenuEntry> entries,
                                             std::size_t count, std::int16_t limit,
                                             std::int16_t current,
                                             std::optional<engine::ByteView> hot_keys,
                                             bool use_routine) = 0;
};

// The gunner station's caller: the scratch buffer lent by the dispatching host, and its stack.
class StationCallRecord final : public StationCaller {
public:
    StationCallRecord(engine::Bytes lent, std::uint32_t stack_top)
        : scratch(std::move(lent)), stack(stack_top) {}

    engine::Bytes scratch;
    std::uint32_t stack;

    host::RoutineResult call(SpaceGame& game, std::string_view name,
                             std::span<const std::int16_t> words) override;
    host::RoutineResult station_menu(SpaceGame& game, std::span<const MenuEntry> entries,
                                     std::size_t count, std::int16_t limit, std::int16_t current,
                                     std::optional<engine::ByteView> hot_keys,
                                     bool use_routine) override;
};

namespace state {

inline constexpr std::string_view kPartyDead = "S: party dead";

// Subsystem 12's routine table (stations::call_station_routine), as the dispatcher, the ship
// station run and the station menu reach it.
using StationTable = std::function<host::RoutineResult(
    host::SpaceServices& services, std::string_view name, host::Args words, std::uint32_t stack)>;
host::RoutineResult call_station_table(host::SpaceServices& services, std::string_view name,
                                       host::Args words, std::uint32_t stack);

// Puts another table in its place on the calling thread for the life of the scope.
class StationTableScope {
public:
    explicit StationTableScope(StationTable table);
    ~StationTableScope();
    StationTableScope(const StationTableScope&) = delete;
    StationTableScope& operator=(const StationTableScope&) = delete;

private:
    StationTable previous_;
};

// SpaceServices::call_routine of the station host.
host::RoutineResult station_dispatcher(StationHost& host, std::string_view name, host::Args words);

// StationCaller::call of the record: a host over its scratch buffer runs the dispatcher.
host::RoutineResult station_call(StationCallRecord& record, SpaceGame& game, std::string_view name,
                                 std::span<const std::int16_t> words);

// Whether the own table binds the name.
bool own_routine_known(std::string_view name);

}  // namespace state
}  // namespace ks1
