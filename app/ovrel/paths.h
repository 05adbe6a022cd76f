#pragma once

// Where the program finds its project folder: the base of the test sheets, the verdict files,
// the journal notes and the bug reports.

#include <filesystem>
#include <string_view>

namespace app::paths {

// The build system's project file at the root of the source tree.
inline constexpr std::string_view kManifest = "CMakeLists.txt";
inline constexpr std::string_view kKnowledge = "docs/KNOWLEDGE.md";

// `cwd` when it holds both the manifest and docs/KNOWLEDGE.md (the program runs from its
// source tree); else the folder of `exe`; else `cwd` (empty when unknown). No other folder is
// looked at.
std::filesystem::path find_source_root(const std::filesystem::path& cwd,
                                       const std::filesystem::path& exe);

// The same for the process's working folder and running executable.
std::filesystem::path find_source_root();

}  // namespace app::paths
