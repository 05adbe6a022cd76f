#pragma once

// Plain display lines of a help text: Markdown marks dropped, typographic characters replaced
// by plain ones, the rest of non-ASCII shown as "?", wrapped at a width in characters.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/play/decision.h"
#include "ks1/ui/scene.h"

namespace app::help {

// The lines of `text` (UTF-8; ill-formed bytes count as one non-ASCII character each), every
// input line giving at least one. Width 0 counts as 1; the largest width does not wrap.
std::vector<std::string> plain_lines(std::string_view text, std::size_t width);

// The knowledge document embedded at build time (carriage returns kept): section H's help-keys
// table, the guides from "## 1. " and the journal table from "## J.".
std::string_view knowledge_document();

// The name of a screen kind: "Picture", "Startup", "Cg", "Ground", "Intro", "Record", "Space".
std::string_view kind_name(ks1::scene::ScreenKind kind);

// The choices a pending decision offers now: enabled option labels, then for a list its
// enabled rows, "+", "-" and "OK". None for a combat turn or no decision.
std::vector<std::string> available_choices(const engine::play::Decision* decision);

// The (screen, card text) fields of a section H line that belongs to the screen of `kind`, or
// with the starport flag to the starport panel.
std::optional<std::pair<std::string, std::string>> screen_row(std::string_view line,
                                                              std::string_view kind, bool starport);

// The document's help-card texts for the scene, those of its sub-context first.
std::vector<std::string> mode_sections(const ks1::scene::Scene& scene);
std::vector<std::string> mode_sections(const ks1::scene::Scene& scene, std::string_view document);

// The MCP help text: the keyboard summary, the screen, the choices available now, the screen's
// help cards and the guides.
std::string help_text(const ks1::scene::Scene& scene, const engine::play::Decision* decision);
std::string help_text(const ks1::scene::Scene& scene, const engine::play::Decision* decision,
                      std::string_view document);

}  // namespace app::help
