/*
 * Makes streaming fatal by default and lends a frame's revision to present.
 */
#include "engine/io/host.h"

#include "engine/core/panic.h"

namespace engine {

void GameHost::write_dump(std::string_view /*name*/, ByteView /*bytes*/, bool /*append*/) {
    fatal(3, std::string(kNoStepStreaming));
}

void GameHost::present_revised(std::span<const std::uint32_t> pixels,
                               const frames::FrameRevision& revision) {
    revision_ = &revision;
    present(pixels);
    // Cleared because the revision belongs to the caller and may not outlive this call.
    revision_ = nullptr;
}

}  // namespace engine
