// Stand-ins for the chargen screens until they are built: each one that draws or asks stops the
// run with a panic, so nothing can pass for a finished screen.
#include <string>

#include "engine/core/panic.h"
#include "ks1/chargen/context.h"
#include "ks1/chargen/screens.h"

namespace ks1::cg {

namespace {

[[noreturn]] void not_built(std::string_view what) {
    engine::panic("cg: " + std::string(what) + " is not built yet");
}

}  // namespace

void show_sheet(CgContext&, engine::ByteView) {
    not_built("show_sheet");
}

}  // namespace ks1::cg
