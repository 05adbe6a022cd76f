/*
 * Gives a test a fresh folder that lives as long as its object, and writes and reads whole files
 * byte for byte, throwing when a file cannot be opened or written.
 */
#include "tests/kit/tempdir.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace kit {

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        // The process id separates test processes, the counter the folders within one.
        auto name = "ks-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        path_ = base / name;
        // False means that the name is already taken, so the next number is tried; other errors
        // throw.
        if (std::filesystem::create_directory(path_)) return;
    }
}

TempDir::~TempDir() {
    // Keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("kit: cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("kit: cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace kit
