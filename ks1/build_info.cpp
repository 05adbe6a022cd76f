/*
 * Defines the shared build strings once, with the issue page supplied by the KS_ISSUE_PAGE macro.
 */
#include "ks1/build_info.h"

namespace ks1 {

const std::string_view kBuildId = "dc04ab2827cc";
const std::string_view kVersion = "v0.9.2-beta";
const std::string_view kWindowTitle = "Kestrion 1 Ovrel";
const std::string_view kIssuePage = KS_ISSUE_PAGE;

}  // namespace ks1
