#pragma once

#include "engine/core/result.h"

// Save images on their way from a stage to its host. An image ends with a checksum of every
// byte before it, for a large image the dearest step of making it; so a stage may hand over the
// bytes before that end record with the function that appends it, and the image is completed
// only where it is read.
namespace engine {

// Appends the end record to the bytes before it.
using SaveSealer = void (*)(Bytes& body);

// A save image as a stage offers it: its complete bytes, or the bytes before its end record
// with their sealer. A view: the bytes must outlive it.
class OfferedSave {
public:
    // Complete images pass as plain bytes.
    OfferedSave(ByteView complete) : bytes_(complete) {}      // NOLINT: implicit
    OfferedSave(const Bytes& complete) : bytes_(complete) {}  // NOLINT: implicit
    // The bytes before the end record; a null sealer makes them a complete image.
    OfferedSave(ByteView body, SaveSealer sealer) : bytes_(body), sealer_(sealer) {}

    bool sealed() const { return sealer_ == nullptr; }
    // The whole image when sealed(), else the bytes before its end record.
    ByteView bytes() const { return bytes_; }
    SaveSealer sealer() const { return sealer_; }
    // A copy of the complete image.
    Bytes complete() const {
        Bytes out;
        out.reserve(bytes_.size() + 16);
        out.assign(bytes_.begin(), bytes_.end());
        if (sealer_) sealer_(out);
        return out;
    }

private:
    ByteView bytes_;
    SaveSealer sealer_ = nullptr;
};

// A save image as a host keeps it: a copy of what was offered, completed when read.
struct KeptSave {
    Bytes bytes;  // the image, or the bytes before its end record while `sealer` is set
    SaveSealer sealer = nullptr;

    KeptSave() = default;
    explicit KeptSave(OfferedSave save)
        : bytes(save.bytes().begin(), save.bytes().end()), sealer(save.sealer()) {}

    OfferedSave view() const { return {bytes, sealer}; }
    Bytes complete() const { return view().complete(); }
};

}  // namespace engine
