/*
 * Gathers two kinds of startup data: the title sequence's drawings and pictures, and the NPC rules
 * text. load_title_assets reads the listed files, gives nothing at the first picture it cannot
 * get, and hands the rest over to ks1::title::load_title. load_npcs_data finds its file through
 * npcs_path, reads it under a size limit with a UTF-8 check, then parses it. An error from either
 * step travels as text to one report, and the combat state is returned in both cases.
 */
#include "app/game_assets.h"

#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include "engine/core/utf8.h"
#include "engine/io/files.h"
#include "engine/present/pic.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/rules/compendium_load.h"

namespace app::main {

namespace fs = std::filesystem;

namespace {

// The first entry of that name, unpacked as a picture; nothing on any failure.
std::optional<engine::bin::Pic> read_listed_pic(const GameFileListing& listing,
                                                std::string_view name) {
    const std::optional<engine::Bytes> bytes = read_listed_bytes(listing, name);
    if (!bytes) return std::nullopt;
    auto pic = engine::bin::unpack_pic(*bytes);
    if (!pic) return std::nullopt;
    return std::move(*pic);
}

// The error_code overload keeps a file system error from throwing; such a path simply counts as
// absent.
bool present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// The whole file as UTF-8 text, at most kNpcsFileLimit bytes.
engine::Result<std::string> read_text(const fs::path& path) {
    auto bytes = engine::files::read_path_limited(path, kNpcsFileLimit);
    if (!bytes) {
        const engine::files::IoError& e = bytes.error();
        if (e.kind == engine::files::IoErrorKind::InvalidData &&
            e.message == engine::files::kBudgetExceeded)
            return std::unexpected(std::string("exceeds 1 MiB"));
        return std::unexpected(e.to_text());
    }
    // Equality with the lossy conversion is the validity test: text that the conversion has to
    // alter was not valid UTF-8.
    std::string text(bytes->begin(), bytes->end());
    if (engine::utf8::lossy(text) != text)
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return text;
}

}  // namespace

std::optional<ks1::TitleState> load_title_assets(const GameFileListing& listing,
                                                 engine::ByteView startup_image) {
    // Both fonts are read before the pictures, so an undecodable font ends the process even when a
    // picture is missing too.
    engine::ly::Drawings title = read_listed_font(listing, "TITLE.LY");
    engine::ly::Drawings font = read_listed_font(listing, "FONT.LY");
    std::optional<engine::bin::Pic> title_picture = read_listed_pic(listing, "TIT.PIC");
    if (!title_picture) return std::nullopt;
    std::optional<engine::bin::Pic> logo_picture = read_listed_pic(listing, "VES.PIC");
    if (!logo_picture) return std::nullopt;
    return ks1::title::load_title(startup_image, std::move(title), std::move(font),
                                  std::move(*title_picture), std::move(*logo_picture));
}

fs::path npcs_path(const fs::path& exe_folder) {
    const fs::path beside = exe_folder / "data" / "npcs.toml";
    if (present(beside)) return beside;
    const fs::path relative = fs::path("data") / "npcs.toml";
    if (present(relative)) return relative;
    // With neither file there, the path beside the executable is returned, so that is the one the
    // error line names.
    return beside;
}

ks1::squad::CombatState load_npcs_data(const fs::path& exe_folder) {
    const fs::path path = npcs_path(exe_folder);
    const engine::Result<std::string> text = read_text(path);
    // Both arms of the conditional must have one type, so a read error is wrapped by hand in a
    // compendium result.
    engine::Result<ks1::compendium::Compendium> compendium =
        text ? ks1::compendium::load(*text)
             : engine::Result<ks1::compendium::Compendium>(std::unexpected(text.error()));
    ks1::squad::CombatState state = ks1::round::combat_state_new();
    if (compendium) {
        state.compendium = std::move(*compendium);
    } else {
        std::fprintf(stderr, "%s: %s: NPCs use the derived numbers (R-9)\n", path.string().c_str(),
                     compendium.error().c_str());
    }
    return state;
}

}  // namespace app::main
