#pragma once

// The byte streams the MCP server reads requests from and writes messages to: standard input
// behind an 8,192-byte buffer and standard output by write(2) in --mcp mode, texts in memory
// for tests and benchmarks.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/result.h"

namespace app::mcp {

class LineReader {
public:
    virtual ~LineReader() = default;
    // Replaces `line` with the bytes up to and including the next newline, at most `max` of
    // them; an empty line means the input ended. Fails with the error's text.
    virtual engine::Result<void> read_line(std::string& line, std::size_t max) = 0;
};

class Writer {
public:
    virtual ~Writer() = default;
    virtual engine::Result<void> write(std::string_view bytes) = 0;
    virtual engine::Result<void> flush() = 0;
};

// A file descriptor behind a buffer; reads retry on EINTR.
class FdLineReader final : public LineReader {
public:
    static constexpr std::size_t kBufferBytes = 8192;
    explicit FdLineReader(int fd) : fd_(fd) {}
    engine::Result<void> read_line(std::string& line, std::size_t max) override;

private:
    int fd_;
    char buffer_[kBufferBytes];
    std::size_t at_ = 0, end_ = 0;
};

// A file descriptor written at once: partial writes go on, EINTR retries. Nothing is held back,
// so flush has nothing to do.
class FdWriter final : public Writer {
public:
    explicit FdWriter(int fd) : fd_(fd) {}
    engine::Result<void> write(std::string_view bytes) override;
    engine::Result<void> flush() override { return {}; }

private:
    int fd_;
};

// A text in memory, read from its start.
class TextLineReader final : public LineReader {
public:
    explicit TextLineReader(std::string text) : text_(std::move(text)) {}
    engine::Result<void> read_line(std::string& line, std::size_t max) override;
    // Starts again from the first byte.
    void rewind() { at_ = 0; }

private:
    std::string text_;
    std::size_t at_ = 0;
};

// Collects what is written; fails every write once `fail_after` bytes are written.
class TextWriter final : public Writer {
public:
    explicit TextWriter(std::size_t fail_after = std::string::npos) : fail_after_(fail_after) {}
    engine::Result<void> write(std::string_view bytes) override;
    engine::Result<void> flush() override { return {}; }
    std::string text;

private:
    std::size_t fail_after_;
};

}  // namespace app::mcp
