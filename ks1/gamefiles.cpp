/*
 * Supplies the stages that lead from a dropped path to a filled game folder. A search locates the
 * folder that directly holds T.DAT, a check sorts the table's files into missing, different and
 * refused, and an import runs that check before it writes anything and once more on what it wrote.
 * File names go through one case-folding lookup, so a copy with lower-case names is accepted and
 * comes out in the table's spelling. There is no shared mutable state, but check and report need
 * the same table for the report to quote the fingerprints that were compared.
 */
#include "ks1/gamefiles.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <openssl/evp.h>
#include <unistd.h>

#include "engine/io/files.h"

namespace ks1::gamefiles {

namespace fs = std::filesystem;
namespace files = engine::files;

namespace {

// The expected set. Nobody building this program holds a genuine copy, so no entry carries a
// fingerprint yet: a build that knows them fills in {size, "sha256"} here.
constexpr std::array<ExpectedFile, kFileCount> kExpected = {{
    {"A0.PIC", {}},      {"A1.PIC", {}},    {"A2.PIC", {}},      {"SPCPICS.PIC", {}},
    {"STARS.PIC", {}},   {"START.PIC", {}}, {"TIT.PIC", {}},     {"TOP.PIC", {}},
    {"VES.PIC", {}},     {"CG.LY", {}},     {"CH.LY", {}},       {"FONT.LY", {}},
    {"GROUND.LY", {}},   {"GUNS.LY", {}},   {"LED.LY", {}},      {"SPTOP.LY", {}},
    {"STATIONS.LY", {}}, {"STPT.LY", {}},   {"TITLE.LY", {}},    {"TOP.LY", {}},
    {"OBJ.DAT", {}},     {"SPOBJ.DAT", {}}, {"MAP.PAL", {}},     {"X.DAT", {}},
    {"Y.DAT", {}},       {"Z.DAT", {}},     {"C.DAT", {}},       {"W.DAT", {}},
    {"SKYF.DAT", {}},    {"SKYF.MSG", {}},  {"SKYF.ITM", {}},    {"DCHARS.DAT", {}},
    {"DEFAULT.SAV", {}}, {"0.STP", {}},     {"1.STP", {}},       {"2.STP", {}},
    {"3.STP", {}},       {"4.STP", {}},     {"5.STP", {}},       {"6.STP", {}},
    {"7.STP", {}},       {"ATV.VMF", {}},   {"BOAT.VMF", {}},    {"BOOM.VMF", {}},
    {"DOOR.VMF", {}},    {"GRAV.VMF", {}},  {"GUN1.VMF", {}},    {"GUNSHOT.VMF", {}},
    {"LAUNCH.VMF", {}},  {"LGUN.VMF", {}},  {"MA.VMF", {}},      {"MARK.VMF", {}},
    {"PLASMA.VMF", {}},  {"SHOT.VMF", {}},  {"SHOTGUN.VMF", {}}, {"SIREN.VMF", {}},
    {"SMG1.VMF", {}},    {"THUMP.VMF", {}}, {"WALK.VMF", {}},    {"WHOOOSH.VMF", {}},
    {"STARTUP.EXE", {}}, {"T.DAT", {}},     {"S.DAT", {}},       {"CG.DAT", {}},
}};

constexpr std::string_view kHint =
    "Drop the folder of your original Kestrion 1 game (the folder that contains the file "
    "SKYF.COM) onto the game's window, or copy the files into the gamefiles folder beside the "
    "program.";

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The size test has to come first: the three-iterator std::equal takes its length from a and would
// run past the end of a shorter b.
bool same_folding_ascii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

// Whether the file can be opened and read from; the content is not kept.
bool readable(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char probe[256];
    ssize_t got = 0;
    // A read broken off by a signal before any data arrived is repeated, so it does not make a
    // good file count as unreadable.
    do got = ::read(fd, probe, sizeof probe);
    while (got < 0 && errno == EINTR);
    ::close(fd);
    // Zero bytes is a success too, so an empty file is readable. On Linux a directory can be
    // opened this way, but reading from it fails, so a folder that bears a game file's name ends
    // up as missing.
    return got >= 0;
}

enum class Verdict { Good, Missing, Mismatch };

// The size from the file's metadata is compared first, at most size + 1 bytes are read, and
// only content of the right size is hashed.
Verdict verdict(const fs::path& path, const std::optional<Fingerprint>& expected) {
    // Without a fingerprint there is nothing to compare, so Mismatch cannot occur, and check puts
    // nothing into refused or different for such an entry.
    if (!expected) return readable(path) ? Verdict::Good : Verdict::Missing;
    auto content = files::read_path_limited(path, expected->size);
    if (!content) {
        // Too large by its metadata: not read, but a file that cannot be read is missing.
        const bool too_large = content.error().kind == files::IoErrorKind::InvalidData;
        // The second test opens the file because the size alone says nothing about access: an
        // oversized file without read permission is Missing, a readable one is Mismatch.
        return too_large && readable(path) ? Verdict::Mismatch : Verdict::Missing;
    }
    // The limit only caps the size from above. With 1000 bytes expected, a file of 900 is read
    // whole and turned down here without being hashed.
    if (content->size() != expected->size) return Verdict::Mismatch;
    // The digests are compared as text, so a fingerprint must be written in lower-case hex.
    return sha256_hex(*content) == expected->sha256 ? Verdict::Good : Verdict::Mismatch;
}

// The name must match exactly, which holds for names out of a FileSetCheck because check copies
// the table's spelling. The pointer leads into the table's own storage; it is null when the result
// came from a table without that name.
const ExpectedFile* entry_named(ExpectedTable table, std::string_view name) {
    auto it = std::find_if(table.begin(), table.end(),
                           [&](const ExpectedFile& e) { return e.name == name; });
    return it == table.end() ? nullptr : &*it;
}

}  // namespace

ExpectedTable expected_files() {
    return kExpected;
}

// Expects the table's upper-case spelling: "t.dat" as found on a disk gives false.
bool is_program_file(std::string_view name) {
    return name == "STARTUP.EXE" || name == "T.DAT" || name == "S.DAT" || name == "CG.DAT";
}

std::string sha256_hex(engine::ByteView bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // The buffer has room for the longest digest OpenSSL knows; len comes back as 32 for SHA-256,
    // which makes 64 characters.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr) != 1) {
        return {};  // never matches an expected digest
    }
    std::string out;
    out.reserve(2 * len);
    for (unsigned int i = 0; i < len; ++i) out += fmt::format("{:02x}", digest[i]);
    return out;
}

// Scans the folder and stops at the first match. Directory order is unspecified, so when two names
// differ only in case either one may be returned. A folder that cannot be opened or read to its
// end without a match gives none, just as an absent file does.
std::optional<fs::path> lookup(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // increment(ec) stands in for ++, which would throw on a read error; here the error ends the
    // loop instead.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (same_folding_ascii(it->path().filename().string(), name)) return it->path();
    }
    return std::nullopt;
}

FileSetCheck check(const fs::path& folder) {
    return check(folder, expected_files());
}

FileSetCheck check(const fs::path& folder, ExpectedTable table) {
    FileSetCheck out;
    for (const auto& entry : table) {
        const std::string name(entry.name);
        auto path = lookup(folder, entry.name);
        // A name that lookup cannot find is Missing without any attempt to open it.
        Verdict v = path ? verdict(*path, entry.fingerprint) : Verdict::Missing;
        if (v == Verdict::Missing) out.missing.push_back(name);
        // The same mismatch weighs differently by file: a differing T.DAT goes to refused and
        // makes the set unusable, a differing A0.PIC goes to different and only earns a warning.
        if (v == Verdict::Mismatch) {
            (is_program_file(entry.name) ? out.refused : out.different).push_back(name);
        }
    }
    return out;
}

std::string report(const FileSetCheck& result, const fs::path& folder) {
    return report(result, folder, expected_files());
}

std::string report(const FileSetCheck& result, const fs::path& folder, ExpectedTable table) {
    std::string out = fmt::format("gamefiles {}: ", folder.string());
    if (result.clean()) {
        // One entry without a fingerprint is enough for the weaker wording, since that file was
        // only tested for readability.
        const bool all_known = std::all_of(table.begin(), table.end(),
                                           [](const ExpectedFile& e) { return e.fingerprint; });
        out += all_known ? "all 64 original files present and as in the 1990 set"
                         : "all 64 original files present (their contents are not verified by "
                           "this build)";
        return out;
    }
    out += '\n';
    if (!result.missing.empty()) {
        out += fmt::format("MISSING {} of 64 files:\n  {}\n", result.missing.size(),
                           fmt::join(result.missing, " "));
    }
    for (const auto& name : result.refused) {
        out +=
            fmt::format("REFUSED: {} is not the 1990 file the game reads its tables from.\n", name);
        // A refusal arises from a fingerprint that did not match, so with the table used for the
        // check both tests pass. They matter when the report is given another table.
        const ExpectedFile* entry = entry_named(table, name);
        if (entry && entry->fingerprint) {
            out += fmt::format("  required: {} bytes, SHA-256 {}\n", entry->fingerprint->size,
                               entry->fingerprint->sha256);
        }
    }
    for (const auto& name : result.different) {
        out += fmt::format("warning: different copy of {}, the game may still work\n", name);
    }
    // Only a missing or refused file calls for another copy of the game, so a result with nothing
    // but warnings ends without the hint.
    if (!result.usable()) out += kHint;
    return out;
}

// The folder itself is tried before anything below it, and each level passes on depth - 1, so
// depth 3 reaches folder/a/b/c and no further. That bound also ends the descent when a link leads
// back to a folder above.
std::optional<fs::path> find_t_dat(const fs::path& folder, int depth) {
    if (lookup(folder, "T.DAT")) return folder;
    if (depth <= 0) return std::nullopt;
    std::vector<fs::path> subfolders;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // The entry's status gets its own error code: a subfolder that cannot be examined is
        // skipped, while sharing ec would end the whole loop.
        std::error_code kind_ec;
        if (it->is_directory(kind_ec)) subfolders.push_back(it->path());  // links followed
    }
    // Component by component, each name byte by byte: upper-case letters sort first.
    std::sort(subfolders.begin(), subfolders.end());
    for (const auto& sub : subfolders) {
        // Each subfolder is searched to its full depth before the next, so A/x/T.DAT wins over
        // B/T.DAT although it lies deeper.
        if (auto found = find_t_dat(sub, depth - 1)) return found;
    }
    return std::nullopt;
}

std::optional<fs::path> folder_of_drop(const fs::path& path) {
    // Only an existing file stands for its folder: a folder, a missing path or one whose
    // status cannot be read is searched itself.
    std::error_code ec;
    const fs::file_type type = fs::status(path, ec).type();
    const bool file = type != fs::file_type::directory && type != fs::file_type::not_found &&
                      type != fs::file_type::none && type != fs::file_type::unknown;
    if (!file) return find_t_dat(path, 3);
    // A bare file name such as "T.DAT" has no parent part, so there is no folder to search.
    if (!path.has_parent_path()) return std::nullopt;
    return find_t_dat(path.parent_path(), 3);
}

engine::Result<FileSetCheck> check_folder(const fs::path& source, const fs::path& target) {
    return check_folder(source, target, expected_files());
}

engine::Result<FileSetCheck> check_folder(const fs::path& source, const fs::path& target,
                                          ExpectedTable table) {
    FileSetCheck first = check(source, table);
    // Tested before the target is created, so an unusable source leaves no trace. Differing
    // ordinary files pass and are copied as they are.
    if (!first.usable()) return engine::fail(report(first, source, table));

    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) return engine::fail(fmt::format("{}: {}", target.string(), ec.message()));

    for (const auto& entry : table) {
        // Looked up again because the spelling on disk may differ: skyf.dat is read under that
        // name and written as SKYF.DAT. The file may also have disappeared since the check.
        auto from = lookup(source, entry.name);
        if (!from) return engine::fail(fmt::format("{}: vanished", entry.name));
        auto copied =
            files::replace_through_tmp(target / std::string(entry.name), [&](const fs::path& tmp) {
                std::error_code copy_ec;
                // Overwriting is allowed so that a temporary file already lying there does not
                // make the copy fail.
                fs::copy_file(*from, tmp, fs::copy_options::overwrite_existing, copy_ec);
                return copy_ec;
            });
        if (!copied) {
            return engine::fail(fmt::format("{}: {}", entry.name, copied.error().to_text()));
        }
    }
    // The target is judged from its own files, not from the source's result. Success here means
    // that the copying went through; the caller still has to ask usable().
    return check(target, table);
}

}  // namespace ks1::gamefiles
