#include "ks1/starport/services.h"

#include "ks1/ground/menus/offices.h"
#include "ks1/ground/state/state_host.h"

namespace ks1::services {

namespace {
constexpr std::uint8_t kScanY = 0x15;
}  // namespace

// Until the starport screens exist: the question goes out as a note and the next key answers
// it, Y meaning yes.
bool confirm(GroundGame& game, std::string_view question) {
    state::record_note(game, question);
    return offices::wait_for_key(game) == kScanY;
}

// Until the starport screens exist the position lists show nothing and change nothing.
void save_restore_dialog(GroundGame& /*game*/, std::uint8_t /*restore*/) {}

}  // namespace ks1::services
