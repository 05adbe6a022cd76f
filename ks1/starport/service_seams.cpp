#include "ks1/starport/service_seams.h"

namespace ks1::services {}  // namespace ks1::services

namespace ks1::offices {
void vehicle_office(GroundGame&) {}
}  // namespace ks1::offices

namespace ks1::state {
void casino(GroundGame&) {}
}  // namespace ks1::state
