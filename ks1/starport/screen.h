#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "ks1/ground/state/state.h"
#include "ks1/machine/ds_cells.h"

// The starport screen and its command loop: the port's title, greeting, picture and grid of
// service buttons with a cursor frame, the key read that every starport service uses, and the
// per-thread return request by which a click on a starport button closes the open service.
namespace ks1::starport {

// Data-segment cells of the starport screen.
inline constexpr std::uint16_t kCursorLeft = 0x6DF5;    // word
inline constexpr std::uint16_t kCursorRight = 0x6DFE;   // word
inline constexpr std::uint16_t kCursorTop = 0x6DF9;     // word
inline constexpr std::uint16_t kCursorBottom = 0x6E02;  // word: top + 18
inline constexpr std::uint16_t kAtStarport = 0x6E2C;    // byte: 1 while the loop waits for a key
inline constexpr std::uint16_t kPortClass = 0x5E14;     // byte: index into the services masks
inline constexpr std::uint16_t kServiceMasks = 0x1AFE;  // byte per class: bit r enables row r
inline constexpr std::uint16_t kButtonEdges = 0x1E65;   // words: x edges of the button columns
inline constexpr std::uint16_t kDisplayKind = 0x503E;   // word: 2 draws the cursor in colour 0
inline constexpr std::uint16_t kWorldProfile = dseg::kWorldRecord;  // far pointer
inline constexpr std::uint16_t kStarportClass = 0x6DEE;             // byte
inline constexpr std::uint16_t kStarportIndex = 0x6DEF;             // word
inline constexpr std::uint16_t kWorldNameIndex = 0x5E20;            // byte
inline constexpr std::uint16_t kWorldNames = 0x15E1;                // far pointers, 4 bytes each
inline constexpr std::uint16_t kPictureChoice = 0x5E1F;             // byte: STPT item 10 + this
inline constexpr std::uint16_t kGreetings = 0x5E2A;     // two NUL-terminated texts, 150 each
inline constexpr std::uint16_t kRowLabels = 0x1C5F;     // far pointer per row
inline constexpr std::uint16_t kButtonLabels = 0x1C73;  // two far pointers per button
inline constexpr std::uint16_t kBottomLabels = 0x1CC3;  // two far pointers per bottom button
inline constexpr std::uint16_t kMouseMoved = 0x7004;    // word: mouse event bits
inline constexpr std::size_t kPositions = 18;

// One per thread: state 1 while a service runs, 2 when a click on `button` asks it to close.
struct ReturnRequest {
    std::uint16_t state = 0;
    std::uint16_t button = 0;
    bool operator==(const ReturnRequest&) const = default;
};
ReturnRequest& return_request();

// The frame of button position p (0..17) by the button edge table.
struct Frame {
    std::int16_t left = 0;
    std::int16_t right = 0;
    std::int16_t top = 0;
    std::int16_t bottom = 0;
    bool operator==(const Frame&) const = default;
};
Frame button_frame(const GroundGame& game, std::uint16_t p);

// What each service position runs; the starport's own services by default.
struct Services {
    std::array<std::function<void(GroundGame&)>, kPositions> run;
};
const Services& starport_services();

void enter_starport(GroundGame& game);
void starport_menu(GroundGame& game, std::uint8_t port_class, std::uint16_t start,
                   const Services& services = starport_services());
void draw_starport_screen(GroundGame& game, std::uint8_t greeting);
void resume_starport(GroundGame& game);
void restore_starport_screen(GroundGame& game);
// The key read of the starport services: Esc whenever the return request asks the service to
// close, and Esc (raising that request) for a click on an enabled starport button or Leave.
std::uint16_t shop_key(GroundGame& game);

}  // namespace ks1::starport
