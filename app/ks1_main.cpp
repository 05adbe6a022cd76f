#include "app/main.h"

int main(int argc, char** argv) {
    return app::main::c_main(argc, argv);
}
