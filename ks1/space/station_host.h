#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/result.h"
#include "ks1/space/host.h"
#include "ks1/space/space_image.h"

// The space stage's side of SpaceServices: a record that borrows the SpaceGame for one routine
// call chain and adds the emulated memory above the party block in segment 0x9000.
namespace ks1 {

struct SpaceGame;

// Segment 0x9000 holds the party block below this offset and the scratch buffer from it on.
inline constexpr std::uint16_t kScratchStart = 0x0F86;
// The image cell of the current far pointer (offset word, then segment word).
inline constexpr std::uint16_t kCurrentPointer = 0x3456;

class StationHost final : public host::SpaceServices {
public:
    // The scratch buffer indexed by the full 16-bit offset (a shorter one reads 0 above its end).
    StationHost(engine::Bytes scratch, SpaceGame& game, std::uint32_t stack, std::uint8_t flag = 0);

    engine::Bytes scratch;
    SpaceGame& game;
    std::uint32_t stack;
    std::uint8_t flag;  // kept between calls by mode_flag

    // One byte by the far-memory map: reads outside a storage give 0, writes there are dropped.
    std::uint8_t far_byte(std::uint16_t offset, std::uint16_t segment) const;
    void set_far_byte(std::uint16_t offset, std::uint16_t segment, std::uint8_t value);

    bool live() override { return true; }
    // Also take_pending_key: (presence, value); the presence goes, the value stays.
    std::pair<std::int32_t, std::int32_t> take_station_choice() override;
    void station_notice(std::int32_t station) override;
    std::optional<std::string> station_record() override;
    std::uint8_t station_mode() override;
    std::uint8_t mode_flag(std::uint8_t value) override;
    void raise_prompt(std::string_view tag, const host::PromptKind& kind,
                      host::Args words) override;
    std::uint32_t read_far(std::uint16_t offset, std::uint16_t segment, unsigned width) override;
    void write_far(std::uint16_t offset, std::uint16_t segment, std::uint32_t value,
                   unsigned width) override;
    host::RoutineResult call_routine(std::string_view name, host::Args words) override;
    engine::Result<void> present_frame() override;
    std::uint8_t read_u8(std::uint16_t offset) override;
    std::int16_t read_u16(std::uint16_t offset) override;
    void write_u8(std::uint16_t offset, std::uint8_t value) override;
    void write_u16(std::uint16_t offset, std::uint16_t value) override;
    void write_u32(std::uint16_t offset, std::uint32_t value) override;
    std::pair<std::uint16_t, std::uint16_t> read_u32(std::uint16_t offset) override;
    std::uint8_t read_ptr_u8(std::uint16_t index) override;
    std::int16_t read_ptr_u16(std::uint16_t index) override;
    void write_ptr(std::uint16_t index, std::uint8_t value) override;

private:
    std::pair<std::uint16_t, std::uint16_t> current_pointer() const;
};

namespace state {

// The eight station row labels of the station menu: "Pilot: " and the crew at the station's
// slots joined by ", ", or "Unassigned"; "Crew" covers slots 7 to 11.
std::vector<std::string> station_row_labels(const SpaceGame& game);

}  // namespace state
}  // namespace ks1

namespace ks1::host {

std::uint8_t read_far_byte(SpaceServices& services, std::uint16_t offset, std::uint16_t segment);
void write_far_byte(SpaceServices& services, std::uint16_t offset, std::uint16_t segment,
                    std::uint8_t value);
// Records first..end of eight bytes at segment:base in far memory, each of its four words read
// through the services and packed into one 64-bit value, the first word lowest.
std::vector<std::uint64_t> read_far_records8(SpaceServices& services, std::uint16_t segment,
                                             std::uint16_t base, std::uint16_t first,
                                             std::uint16_t end);
// `count` records of four words (a, b, c, d) from segment:offset, eight bytes apart; a negative
// count reads none.
std::vector<std::array<std::int16_t, 4>> read_rect_list(SpaceServices& services,
                                                        std::uint16_t offset, std::uint16_t segment,
                                                        std::int32_t count);

}  // namespace ks1::host
