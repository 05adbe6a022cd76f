/*
 * Reads and decodes the title files and the NPC rules, keeping the reason for a failure as a
 * value. decode_title_assets takes its bytes from a reader function, so it does not depend on
 * where the files come from; load_title_assets supplies one over the game listing and decides
 * which faults end the process. load_npcs_data picks a path with npcs_path, reads and parses the
 * text, and returns a usable combat state whether or not that worked.
 */
#include "app/game_road/game_assets.h"

#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include "app/main.h"
#include "engine/core/utf8.h"
#include "engine/io/files.h"
#include "engine/present/ly.h"
#include "engine/present/pic.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/rules/compendium_load.h"

namespace app::main {

namespace fs = std::filesystem;

namespace {

// A title file decoded by `decode`; a failure names the file.
template <typename Decode>
auto decode_title_file(const TitleFileReader& read, std::string_view name, Decode decode)
    -> std::expected<typename decltype(decode(engine::ByteView{}))::value_type, TitleAssetFault> {
    auto bytes = read(name);
    if (!bytes) return std::unexpected(TitleAssetFault{std::string(name), bytes.error()});
    auto decoded = decode(engine::ByteView(*bytes));
    if (!decoded) {
        // The name is put in front here because a decoder sees bytes alone; a reader's error is
        // passed on untouched, since its text already names the file.
        return std::unexpected(TitleAssetFault{
            std::string(name), std::string(name) + ": " + decoded.error().to_text()});
    }
    return std::move(*decoded);
}

// A file system error counts as absent instead of throwing, thanks to the error_code overload.
bool present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// The whole file as UTF-8 text, at most kNpcsFileLimit bytes.
engine::Result<std::string> read_text(const fs::path& path) {
    auto bytes = engine::files::read_path_limited(path, kNpcsFileLimit);
    if (!bytes) {
        // InvalidData alone does not mean the file was too large, so the message is compared as
        // well; other errors keep their own text.
        const engine::files::IoError& e = bytes.error();
        if (e.kind == engine::files::IoErrorKind::InvalidData &&
            e.message == engine::files::kBudgetExceeded)
            return std::unexpected(std::string("exceeds 1 MiB"));
        return std::unexpected(e.to_text());
    }
    // Text that the lossy conversion would alter was not valid UTF-8, so comparing the two is the
    // whole check.
    std::string text(bytes->begin(), bytes->end());
    if (engine::utf8::lossy(text) != text)
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return text;
}

}  // namespace

std::expected<ks1::TitleState, TitleAssetFault> decode_title_assets(engine::ByteView startup_image,
                                                                    const TitleFileReader& read) {
    // decode_title_file takes its value type from what these return, which lets drawings and
    // pictures share one path.
    const auto drawings = [](engine::ByteView b) { return engine::ly::parse(b); };
    const auto picture = [](engine::ByteView b) { return engine::bin::unpack_pic(b); };
    // The order decides which fault is reported: with both FONT.LY and TIT.PIC missing, the caller
    // sees FONT.LY.
    auto title = decode_title_file(read, "TITLE.LY", drawings);
    if (!title) return std::unexpected(title.error());
    auto font = decode_title_file(read, "FONT.LY", drawings);
    if (!font) return std::unexpected(font.error());
    auto title_picture = decode_title_file(read, "TIT.PIC", picture);
    if (!title_picture) return std::unexpected(title_picture.error());
    auto logo_picture = decode_title_file(read, "VES.PIC", picture);
    if (!logo_picture) return std::unexpected(logo_picture.error());
    std::optional<ks1::TitleState> state =
        ks1::title::load_title(startup_image, std::move(*title), std::move(*font),
                               std::move(*title_picture), std::move(*logo_picture));
    // Every file decoded, so the fault stays empty; load_title_assets relies on that empty name
    // not ending in .LY.
    if (!state) return std::unexpected(TitleAssetFault{});
    return std::move(*state);
}

std::optional<ks1::TitleState> load_title_assets(const GameFileListing& listing,
                                                 engine::ByteView startup_image) {
    // The listing is held by reference, so this reader must not outlive the call.
    const TitleFileReader read =
        [&listing](std::string_view name) -> engine::Result<engine::Bytes> {
        std::optional<engine::Bytes> bytes = read_listed_bytes(listing, name);
        if (!bytes) return engine::fail(std::string(name) + ": cannot read");
        return std::move(*bytes);
    };
    auto state = decode_title_assets(startup_image, read);
    if (state) return std::move(*state);
    // A font that does not decode ends the run; a missing picture or a short image skips the
    // title.
    if (state.error().file.ends_with(".LY")) main::fatal(state.error().file + ": cannot decode", 1);
    return std::nullopt;
}

fs::path npcs_path(const fs::path& exe_folder) {
    const fs::path beside = exe_folder / "data" / "npcs.toml";
    if (present(beside)) return beside;
    const fs::path relative = fs::path("data") / "npcs.toml";
    if (present(relative)) return relative;
    // Neither file exists, so the returned path may be absent and callers have to cope with that.
    return beside;
}

ks1::squad::CombatState load_npcs_data(const fs::path& exe_folder) {
    const fs::path path = npcs_path(exe_folder);
    // An absent file fails here like any other read error, which is why the error branch below
    // asks again whether the path exists before it prints.
    const engine::Result<std::string> text = read_text(path);
    // The read error is wrapped by hand to give both arms one type; read and parse errors then
    // share the same report.
    engine::Result<ks1::compendium::Compendium> compendium =
        text ? ks1::compendium::load(*text)
             : engine::Result<ks1::compendium::Compendium>(std::unexpected(text.error()));
    ks1::squad::CombatState state = ks1::round::combat_state_new();
    if (compendium) {
        state.compendium = std::move(*compendium);
    } else if (present(path)) {
        // No file is the usual case and nothing wrong; a file that cannot be used is.
        std::fprintf(stderr, "%s: %s: NPCs use the derived numbers (R-9)\n", path.string().c_str(),
                     compendium.error().c_str());
    }
    return state;
}

}  // namespace app::main
