// The command line: arguments separated by zero bytes, the first being the program path.
#include <string>
#include <vector>

#include "app/start/start_options.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back(static_cast<char>(data[i]));
    }
    (void)app::main::has_play_argument(args);
    if (auto options = app::main::parse_options(args)) (void)app::main::check_options(*options);
    return 0;
}
