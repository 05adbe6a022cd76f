// A [save] scenario: the named save restored the way the game restores one, and refused unless
// the restore reads back as the file exactly.

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "app/scenario/assets.h"
#include "app/scenario/load.h"
#include "engine/core/utf8.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "engine/io/key_queue_host.h"
#include "ks1/ground/saving/capture.h"
#include "ks1/machine/memory_access.h"
#include "ks1/save/file.h"

namespace app::scenario {
namespace {

namespace fs = std::filesystem;
using engine::json::Value;

constexpr std::size_t kLevelByte = 0xE8;
constexpr std::string_view kMakeItFirst =
    "; make it first: load 'Starport before save' and save (or run the --scenario-check --save "
    "command)";

// The text of a failed read; the appendix for a save that does not exist.
std::string read_failure(const engine::files::IoError& error, const fs::path& at) {
    if (error.kind == engine::files::IoErrorKind::InvalidData) {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(at, ec);
        return fmt::format("save: {} bytes exceeds the {} MiB limit",
                           ec ? ks1::save::kMaxSaveBytes + 1 : size,
                           ks1::save::kMaxSaveBytes >> 20);
    }
    if (!error.code) return error.to_text();
    std::string text = fmt::format("{} (os error {})", error.code.message(), error.code.value());
    if (error.code.value() == ENOENT || error.code.value() == ENOTDIR) text += kMakeItFirst;
    return text;
}

// A link may lead a save path that reads as inside the scenario folder out of it. Both are made
// absolute first: a relative path none of whose parts exists stays relative in weakly_canonical.
bool stays_inside(const fs::path& folder, const fs::path& resolved) {
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) return false;
    const fs::path target = fs::weakly_canonical(fs::absolute(resolved, ec), ec);
    if (ec) return false;
    auto b = base.begin();
    auto t = target.begin();
    for (; b != base.end(); ++b, ++t) {
        if (b->empty() && std::next(b) == base.end()) break;  // a trailing separator
        if (t == target.end() || *b != *t) return false;
    }
    return t != target.end();
}

// The fault of a "<save>.tmp" beside the save, if there is one: a write of the save cut short
// (the check mode's --save killed before its rename) leaves it. It is reported, not removed: a
// check writing that save now owns it until it renames it.
std::optional<std::string> leftover_beside(const fs::path& save, std::string_view shown) {
    fs::path tmp = save;
    tmp += ".tmp";
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(tmp, ec))) return std::nullopt;
    return fmt::format("save/file: {}.tmp: left by an interrupted write", shown);
}

}  // namespace

engine::Result<PreparedScenario> load_save_scenario(std::string_view file, const fs::path& path,
                                                    const fs::path& gamefiles) {
    const fs::path folder = path.parent_path();
    const fs::path resolved = folder / fs::path(std::string(file));
    const std::string shown = engine::utf8::lossy(resolved.native());
    if (!stays_inside(folder, resolved))
        return engine::fail(
            "save/file: must be a relative path inside the scenario folder (no absolute path, "
            "no '..', a .kssav)");
    const std::optional<std::string> leftover = leftover_beside(resolved, shown);
    const auto refuse = [&](std::string_view text) {
        std::string error = fmt::format("save/file: {}: {}", shown, text);
        if (leftover) error += "; " + *leftover;
        return engine::fail(error);
    };

    auto bytes = engine::files::read_path_limited(resolved, ks1::save::kMaxSaveBytes);
    if (!bytes) return refuse(read_failure(bytes.error(), resolved));
    auto decoded = ks1::save::decode(*bytes);
    if (!decoded) return refuse(decoded.error());

    ks1::SaveState copy = *decoded;
    auto game = std::make_unique<ks1::GroundGame>(
        ks1::state::from_save_image(std::move(copy), std::make_unique<engine::KeyQueueHost>(),
                                    std::make_unique<engine::VirtualClock>(decoded->clock_counter),
                                    std::make_unique<engine::files::FolderFiles>(gamefiles)));
    if (ks1::save::capture(*game, decoded->mode, decoded->label) != *decoded)
        return refuse("the installed state does not read back as the file");
    game->mouse = true;

    auto data_folder = assets::default_data_folder();
    if (!data_folder) return engine::fail(data_folder.error());
    auto data = assets::kept_scenario_data(gamefiles, *data_folder);
    if (!data) return engine::fail(data.error());
    const ks1::Ds& ds = game->memory.ds;
    Value place = Value::object();
    place["world"] = ks1::state::party_peek_byte(*game, 6);
    place["area"] = ks1::state::party_peek_byte(*game, 7);
    place["level"] = static_cast<std::int8_t>(kLevelByte < ds.size() ? ds[kLevelByte] : 0);
    auto defs = assets::encounters_for_place(**data, place);
    if (!defs) return engine::fail(defs.error());

    PreparedScenario prepared;
    prepared.game = std::move(game);
    prepared.extensions.encounter_defs = std::move(*defs);
    prepared.readback = {
        {"save.file", shown},
        {"save.mode", decoded->mode == ks1::kSavedInStarport ? "Starport" : "Ground"},
        {"save.image_bytes", bytes->size()},
    };
    prepared.path = path;
    if (leftover) prepared.faults.push_back(*leftover);
    return prepared;
}

}  // namespace app::scenario
