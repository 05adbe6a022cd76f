#pragma once

namespace app::main {

// The program's main: takes the process arguments (argv[0] included) and returns the exit code.
int main(int argc, char** argv);

}  // namespace app::main
