#pragma once

#include <memory>
#include <utility>

namespace ks1 {

// Takes an object out of its slot in a game for one call and puts it back afterwards, also
// when the call unwinds. An object put into the slot meanwhile is discarded. This lets the object
// receive the game mutably while the game holds it.
template <typename T>
class Lent {
public:
    explicit Lent(std::unique_ptr<T>& slot) : slot_(slot), held_(std::move(slot)) {}
    ~Lent() { slot_ = std::move(held_); }
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;

    T* get() const { return held_.get(); }
    T* operator->() const { return held_.get(); }
    explicit operator bool() const { return held_ != nullptr; }

private:
    std::unique_ptr<T>& slot_;
    std::unique_ptr<T> held_;
};

}  // namespace ks1
