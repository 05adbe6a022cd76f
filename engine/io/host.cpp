#include "engine/io/host.h"

#include "engine/core/panic.h"

namespace engine {

void GameHost::write_dump(std::string_view /*name*/, ByteView /*bytes*/, bool /*append*/) {
    fatal(3, std::string(kNoStepStreaming));
}

}  // namespace engine
