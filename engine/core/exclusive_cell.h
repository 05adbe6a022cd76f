#pragma once

// A value that one user at a time may take; a second taker is a broken invariant. Where two
// holders reach the same cell (a serve loop and the answer hook of the game it runs), they
// share it through a std::shared_ptr.

#include <string>
#include <utility>

#include "engine/core/panic.h"

namespace engine {

// T::kWhat names the value in the panic text, component first ("window: the remembered
// pointer action").
template <typename T>
class ExclusiveCell {
public:
    class Guard {
    public:
        explicit Guard(ExclusiveCell& cell) : cell_(&cell) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { cell_->taken_ = false; }
        T& operator*() const { return cell_->value_; }
        T* operator->() const { return &cell_->value_; }

    private:
        ExclusiveCell* cell_;
    };

    ExclusiveCell() = default;
    template <typename... Args>
    explicit ExclusiveCell(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
    ExclusiveCell(const ExclusiveCell&) = delete;
    ExclusiveCell& operator=(const ExclusiveCell&) = delete;

    Guard take() {
        if (taken_) engine::panic(std::string(T::kWhat) + " is already in use");
        taken_ = true;
        return Guard(*this);
    }
    bool taken() const { return taken_; }
    // The value read without taking it; reading while it is taken is a broken invariant.
    const T& shared() const {
        if (taken_) engine::panic(std::string(T::kWhat) + " is already in use");
        return value_;
    }

private:
    T value_{};
    bool taken_ = false;
};

}  // namespace engine
