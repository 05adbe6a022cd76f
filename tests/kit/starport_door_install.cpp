// The test programs assemble their games as the program does: before any test runs, the
// starport hands the ground its door.
#include "ks1/starport/door.h"

namespace {

[[maybe_unused]] const bool starport_door_installed = [] {
    ks1::starport::install_door();
    return true;
}();

}  // namespace
