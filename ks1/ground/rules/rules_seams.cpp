#include "ks1/ground/rules/rules_seams.h"

namespace ks1::round {

squad::CombatState combat_state_new() {
    return squad::CombatState{};
}

}  // namespace ks1::round
