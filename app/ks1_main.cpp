/*
 * Sets the heap policy first, then returns c_main's result as exit code.
 */
#include "app/main.h"
#include "engine/core/heap.h"

int main(int argc, char** argv) {
    engine::heap::keep_freed_memory();
    return app::main::c_main(argc, argv);
}
