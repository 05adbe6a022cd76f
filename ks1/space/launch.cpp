#include "ks1/space/launch.h"

namespace ks1::state {

engine::Result<bool> launch_from_ground(GroundGame& /*game*/) {
    return engine::fail("space: the space stage is not built yet");
}

}  // namespace ks1::state
