/*
 * Turns four files into one ScenarioData and keeps the last good result per thread. read_inputs
 * gathers the raw bytes and text first, then make_scenario_data decodes them in a fixed order and
 * stops at the first failure. Because reading and decoding are separate, kept_scenario_data can
 * compare fresh inputs with those its kept data came from and skip the decoding when they are
 * equal. Both data files pass through read_capped_text, which bounds their size and checks their
 * UTF-8 before the TOML parser sees them.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <variant>

#include <fmt/format.h>

#include "app/look/toml_read.h"
#include "app/scenario/assets.h"
#include "app/scenario/validate.h"
#include "app/start/startup.h"
#include "engine/core/latin1.h"
#include "engine/data/bin.h"
#include "engine/data/container.h"
#include "engine/io/files.h"
#include "ks1/ground/rules/default_npcs.h"

namespace app::assets {
namespace {

// A data file may hold 1 MiB; one byte more is read to tell a longer file.
constexpr std::size_t kDataFileLimit = 1024 * 1024;
// The name field ends where the class word begins, so a name that fills all 29 bytes has no NUL
// after it and the length must stop the scan.
constexpr std::size_t kItemNameBytes = 29;

// CutAtEnd is kept apart from Invalid because the read limit in read_capped_text can itself split
// the last character of a long file.
enum class Utf8 { Valid, Invalid, CutAtEnd };

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF); CutAtEnd when
// the only fault is a sequence that the end of the bytes breaks off.
Utf8 check_utf8(std::string_view s) {
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const auto b = static_cast<std::uint8_t>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        // These bounds apply to the second byte only; later bytes take the full range 0x80 to
        // 0xBF. The narrowed cases below exclude overlong forms (after E0 and F0), surrogates
        // (after ED) and values above U+10FFFF (after F4). For example, ED A0 80 would encode
        // U+D800 and fails because A0 is above 9F.
        std::uint8_t lo = 0x80;
        std::uint8_t hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            return Utf8::Invalid;
        }
        for (std::size_t k = 1; k < len; ++k) {
            // Bytes that are present are judged before the end is noticed, so E2 82 at the end is
            // CutAtEnd, while E0 80 at the end is already Invalid.
            if (i + k >= n) return Utf8::CutAtEnd;
            const auto c = static_cast<std::uint8_t>(s[i + k]);
            if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return Utf8::Invalid;
        }
        i += len;
    }
    return Utf8::Valid;
}

std::string os_text(int error) {
    return std::error_code(error, std::system_category()).message();
}

// Closes the descriptor on every way out.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

engine::Result<AreaSlots> read_areas(const std::optional<engine::Bytes>& wdat) {
    if (!wdat) return engine::fail("place: cannot read W.DAT");
    auto entries = engine::container::load_entries(*wdat);
    if (!entries) return engine::fail("place: W.DAT " + entries.error().to_text());
    AreaSlots areas;
    areas.reserve(entries->size());
    // An INSIDE entry still takes a slot. Dropping it would shift the later areas, and world_area
    // finds an area by its position in this list.
    for (auto& entry : *entries) {
        if (auto* outdoor = std::get_if<engine::world::Outdoor>(&entry))
            areas.emplace_back(std::move(*outdoor));
        else
            areas.emplace_back(std::nullopt);
    }
    return areas;
}

engine::Result<std::vector<ItemRecord>> read_items(const std::optional<engine::Bytes>& file) {
    if (!file) return engine::fail("party/items: cannot read SKYF.ITM");
    if (file->size() < 2) return engine::fail("SKYF.ITM: short header");
    // The file starts with a little-endian 16-bit record count. Bytes 05 01 give 261 records, so
    // the file needs at least 2 + 46 * 261 = 12008 bytes; bytes after the table are ignored, and a
    // count of 0 gives an empty table.
    const std::size_t count = (*file)[0] | std::size_t{(*file)[1]} << 8;
    if (file->size() < 2 + kItemBytes * count) return engine::fail("SKYF.ITM: short table");
    std::vector<ItemRecord> items(count);
    for (std::size_t i = 0; i < count; ++i)
        std::copy_n(file->begin() + static_cast<std::ptrdiff_t>(2 + kItemBytes * i), kItemBytes,
                    items[i].bytes.begin());
    return items;
}

}  // namespace

std::string ItemRecord::name() const {
    std::string out;
    for (std::size_t i = 0; i < kItemNameBytes && bytes[i] != 0; ++i)
        engine::latin1::append_utf8(out, bytes[i]);
    return out;
}

std::uint16_t ItemRecord::class_word() const {
    // Low byte first: 0B 00 reads as 11, the value of kLightClass.
    return static_cast<std::uint16_t>(bytes[29] | bytes[30] << 8);
}

engine::Result<std::filesystem::path> default_data_folder() {
    const std::filesystem::path exe = main::exe_folder();
    if (exe.empty()) return engine::fail("data: the program's own path is unknown");
    return exe / "data";
}

engine::Result<std::optional<std::string>> read_capped_text(const std::filesystem::path& path,
                                                            std::string_view prefix,
                                                            bool missing_is_none) {
    auto opened = engine::files::open_regular(path);
    if (!opened) {
        const std::error_code& error = opened.error().code;
        if (missing_is_none &&
            (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory))
            return std::nullopt;
        return engine::fail(fmt::format("{}: {}", prefix, opened.error().to_text()));
    }
    Descriptor file{*opened};

    // The extra byte is what tells a file of exactly 1 MiB, which is accepted, from a longer one.
    std::string text(kDataFileLimit + 1, '\0');
    std::size_t got = 0;
    // A read may return fewer bytes than asked for, so the loop goes on until the end of the file
    // or a full buffer. An interrupted call is simply repeated.
    while (got < text.size()) {
        const ssize_t n = ::read(file.fd, text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return engine::fail(fmt::format("{}: {}", prefix, os_text(errno)));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    const Utf8 utf8 = check_utf8(text);
    // A sequence that only the read limit cuts off belongs to a file that is too long anyway.
    if (utf8 == Utf8::Invalid || (utf8 == Utf8::CutAtEnd && got <= kDataFileLimit))
        return engine::fail(fmt::format("{}: stream did not contain valid UTF-8", prefix));
    // Tested after the UTF-8 check, so a long file with a bad byte within the part read is
    // reported as invalid UTF-8, not as too long.
    if (got > kDataFileLimit) return engine::fail(fmt::format("{}: exceeds 1 MiB", prefix));
    return std::optional<std::string>(std::move(text));
}

engine::Result<std::string> read_data_file(const std::filesystem::path& data_folder,
                                           std::string_view name, std::string_view fallback) {
    const std::filesystem::path path = data_folder / std::filesystem::path(std::string(name));
    auto text = read_capped_text(path, fmt::format("data/{}", name), true);
    if (!text) return engine::fail(text.error());
    // Only a missing file takes the fallback. A file that exists but is empty gives empty text.
    if (!*text) return std::string(fallback);
    return std::move(**text);
}

engine::Result<Value> parse_toml(std::string_view text) {
    constexpr std::string_view kName = "toml";
    auto table = toml_read::parse(text, kName, toml_read::kScenarioLimits);
    if (!table) {
        std::string message = std::move(table.error().text);
        // The parser is given a placeholder name, and a leading "toml: " is cut off again so that
        // callers get the bare message.
        if (message.starts_with(kName) && message.compare(kName.size(), 2, ": ") == 0)
            message.erase(0, kName.size() + 2);
        return engine::fail(std::move(message));
    }
    return validate::toml_to_json(*table);
}

namespace {

// The bytes the scenario data is made from, each read as the load reads it.
struct DataInputs {
    std::optional<engine::Bytes> wdat, items;
    engine::Result<std::string> npcs, encounters;
    std::filesystem::path data_folder;

    // Compares contents, not timestamps. A data file whose text equals the built-in fallback
    // therefore counts as unchanged when it appears or disappears.
    bool operator==(const DataInputs&) const = default;
};

DataInputs read_inputs(const std::filesystem::path& game_folder,
                       const std::filesystem::path& data_folder) {
    const engine::files::FolderFiles files(game_folder);
    // All four are read even if an earlier one fails; failures travel inside the inputs and
    // make_scenario_data reports them in its own order.
    return {files.read("W.DAT"), files.read("SKYF.ITM"),
            read_data_file(data_folder, "npcs.toml", ks1::compendium::DEFAULT_NPCS_TOML),
            read_data_file(data_folder, "encounters.toml", default_encounters_toml()), data_folder};
}

// The inputs decoded, parsed and checked in the order the load reports its failures.
engine::Result<ScenarioData> make_scenario_data(const DataInputs& in) {
    ScenarioData data;
    data.data_folder = in.data_folder;
    auto areas = read_areas(in.wdat);
    if (!areas) return engine::fail(areas.error());
    data.areas = std::move(*areas);
    auto items = read_items(in.items);
    if (!items) return engine::fail(items.error());
    data.items = std::move(*items);

    if (!in.npcs) return engine::fail(in.npcs.error());
    auto npcs = parse_toml(*in.npcs);
    if (!npcs) return engine::fail(npcs.error());
    // Parsed once per process and then shared by all threads; a failure to parse it would be kept
    // as well.
    static const engine::Result<Value> schema = engine::json::read(npcs_schema_text());
    if (!schema) return engine::fail(schema.error());
    if (auto fault = validate::check_node(*schema, *schema, *npcs, "data/npcs.toml"))
        return engine::fail(*fault);
    data.npcs = std::move(*npcs);

    // Only the TOML syntax is tested here. encounters_for_place checks the content against its
    // schema shape and the world data.
    if (!in.encounters) return engine::fail(in.encounters.error());
    auto encounters = parse_toml(*in.encounters);
    if (!encounters) return engine::fail(encounters.error());
    data.encounters = std::move(*encounters);
    return data;
}

}  // namespace

engine::Result<ScenarioData> load_scenario_data(const std::filesystem::path& game_folder,
                                                const std::filesystem::path& data_folder) {
    return make_scenario_data(read_inputs(game_folder, data_folder));
}

engine::Result<std::shared_ptr<const ScenarioData>> kept_scenario_data(
    const std::filesystem::path& game_folder, const std::filesystem::path& data_folder) {
    struct Kept {
        DataInputs inputs;
        std::shared_ptr<const ScenarioData> data;
    };
    thread_local std::optional<Kept> kept;
    DataInputs inputs = read_inputs(game_folder, data_folder);
    // The caller shares ownership, so data handed out earlier stays valid after a later load
    // replaces the kept copy.
    if (kept && kept->inputs == inputs) return kept->data;
    auto made = make_scenario_data(inputs);
    // Returning here leaves the previous kept data in place, so it is used again if the files go
    // back to their earlier contents.
    if (!made) return engine::fail(made.error());
    auto data = std::make_shared<const ScenarioData>(std::move(*made));
    // The inputs may be moved only now, after make_scenario_data has read them.
    kept = Kept{std::move(inputs), data};
    return data;
}

engine::Result<ItemRecord> check_item(const ScenarioData& data, std::uint64_t id,
                                      std::optional<std::string_view> name, std::string_view key) {
    // Ids count from 0, so a table of 261 records accepts 0 to 260.
    if (id >= data.items.size())
        return engine::fail(fmt::format("{}: item {} not in SKYF.ITM", key, id));
    const ItemRecord& item = data.items[static_cast<std::size_t>(id)];
    if (name) {
        const std::string own = item.name();
        if (own != *name)
            return engine::fail(fmt::format("{}: item {} is '{}', not '{}'", key, id, own, *name));
    }
    return item;
}

}  // namespace app::assets
