#pragma once

#include <memory>
#include <utility>

namespace engine {

// A value of T held in a block that its copies share: a copy costs a count, and two values that
// share a block compare equal without reading it. A change goes through edit(), which first
// copies the block when another value shares it, so every value reads as its own. A move is a
// copy: the moved-from value still holds its T.
template <typename T>
class SharedValue {
public:
    SharedValue() : block_(empty()) {}
    explicit SharedValue(T value) : block_(std::make_shared<T>(std::move(value))) {}
    SharedValue(const SharedValue&) = default;
    SharedValue& operator=(const SharedValue&) = default;
    SharedValue& operator=(T value) {
        block_ = std::make_shared<T>(std::move(value));
        return *this;
    }
    ~SharedValue() = default;

    const T& operator*() const { return *block_; }
    const T* operator->() const { return block_.get(); }
    operator const T&() const { return *block_; }  // NOLINT: reads as the plain value

    // The value, to be changed in place: a block of its own first.
    T& edit() {
        if (block_.use_count() != 1) block_ = std::make_shared<T>(*block_);
        return *block_;
    }

    friend bool operator==(const SharedValue& a, const SharedValue& b) {
        return a.block_ == b.block_ || *a.block_ == *b.block_;
    }

private:
    // The default value's block, shared by every default-made value (never changed: it always
    // has another holder, so edit() copies it).
    static const std::shared_ptr<T>& empty() {
        static const std::shared_ptr<T> block = std::make_shared<T>();
        return block;
    }

    std::shared_ptr<T> block_;
};

}  // namespace engine
