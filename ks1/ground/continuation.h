#pragma once

#include <memory>
#include <string_view>

namespace ks1 {

struct GroundGame;
class SpaceObserver;

// An object that follows the ground game step by step at its input polls and named points.
// While one is installed no decision is raised and no autosave is written. Only the lockstep
// harness supplies one.
class GroundContinuation {
public:
    virtual ~GroundContinuation() = default;
    // At every input poll, in place of the keyboard and timer poll.
    virtual void record(GroundGame& game) = 0;
    // At named points while continuation calls are enabled.
    virtual void at_point(GroundGame& game, std::string_view point) = 0;
    // At named points that call it unconditionally.
    virtual void call(GroundGame& game, std::string_view point) = 0;
    // The hooks lent to the space stage; not called by the ground stage itself.
    virtual std::shared_ptr<SpaceObserver> space_hooks() = 0;
    // Takes the hooks back at the end of the space stage; not called by the ground stage itself.
    virtual void bind(GroundGame& game, std::shared_ptr<SpaceObserver> observer) = 0;
};

}  // namespace ks1
