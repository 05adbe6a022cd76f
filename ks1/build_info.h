#pragma once

#include <string_view>

namespace ks1 {

// Marks the window title, save folders, snapshots and bug reports.
extern const std::string_view kBuildId;
extern const std::string_view kVersion;
extern const std::string_view kWindowTitle;
// The project's issue page, a build setting.
extern const std::string_view kIssuePage;

}  // namespace ks1
