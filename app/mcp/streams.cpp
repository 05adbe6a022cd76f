/*
 * Implements the line readers and writers over file descriptors and over memory. Both readers keep
 * the newline in the line, so one without it was cut at `max` or ended by the input. The
 * descriptor reader keeps its unread bytes between at_ and end_ from call to call.
 */
#include "app/mcp/streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace app::mcp {

engine::Result<void> FdLineReader::read_line(std::string& line, std::size_t max) {
    line.clear();
    while (line.size() < max) {
        // Refilled only when used up, because bytes after a newline belong to the next call.
        if (at_ == end_) {
            ssize_t n = 0;
            do {
                n = ::read(fd_, buffer_, kBufferBytes);
            } while (n < 0 && errno == EINTR);
            if (n < 0) {
                return engine::fail("mcp: reading standard input: " +
                                    std::string(std::strerror(errno)));
            }
            if (n == 0) return {};
            at_ = 0;
            end_ = static_cast<std::size_t>(n);
        }
        // The limit also bounds the newline search, so the rest of an overlong line comes from the
        // next call.
        const std::size_t take = std::min(end_ - at_, max - line.size());
        const void* newline = std::memchr(buffer_ + at_, '\n', take);
        const std::size_t count =
            newline == nullptr ? take : static_cast<const char*>(newline) - (buffer_ + at_) + 1;
        line.append(buffer_ + at_, count);
        at_ += count;
        if (newline != nullptr) return {};
    }
    return {};
}

engine::Result<void> FdWriter::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return engine::fail("mcp: writing standard output: " +
                                std::string(std::strerror(errno)));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

engine::Result<void> TextLineReader::read_line(std::string& line, std::size_t max) {
    const std::size_t newline = text_.find('\n', at_);
    const std::size_t end = newline == std::string::npos ? text_.size() : newline + 1;
    const std::size_t count = std::min(end - at_, max);
    line.assign(text_, at_, count);
    at_ += count;
    return {};
}

engine::Result<void> TextWriter::write(std::string_view bytes) {
    // All or nothing: with a limit of 10 and 8 bytes held, 3 more are refused whole and 2 still
    // fit.
    if (fail_after_ != std::string::npos && text.size() + bytes.size() > fail_after_) {
        return engine::fail("mcp: writing standard output: Broken pipe");
    }
    text.append(bytes);
    return {};
}

}  // namespace app::mcp
