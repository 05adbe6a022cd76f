// Stand-in for the chargen driver until it is built: the player leaves at once, with the
// outcome of the main menu's Return to DOS and no party.
#include "ks1/chargen/pool.h"

namespace ks1::pool {

std::uint8_t run_chargen(Roster& /*roster*/, CgContext& /*cg*/) {
    return 0;
}

}  // namespace ks1::pool
