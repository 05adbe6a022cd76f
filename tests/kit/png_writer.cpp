/*
 * Encodes pixels as PNG bytes and puts them on disk; an encoding error becomes an exception before
 * a folder or file is touched.
 */
#include "tests/kit/png_writer.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/ovrel/png.h"

namespace kit {

engine::Bytes png_rgb(std::uint32_t width, std::uint32_t height,
                      std::span<const std::uint32_t> pixels) {
    auto png = app::png::encode_rgb(width, height, pixels);
    if (!png) throw std::invalid_argument("png_rgb: " + png.error());
    return std::move(*png);
}

void write_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
               std::span<const std::uint32_t> pixels) {
    const engine::Bytes bytes = png_rgb(width, height, pixels);
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::filesystem::path tmp = path;
    // Appends to the whole name, so a.png becomes a.png.tmp in the same folder.
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("write_png: cannot write " + tmp.string());
    }
    // The inner scope has closed the stream by now, so `path` gets its name only after the writing
    // has ended.
    std::filesystem::rename(tmp, path);
}

}  // namespace kit
