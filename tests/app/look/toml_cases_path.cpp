// Where the TOML reader's cases lie; alone in its source, so that only this object knows the
// source folder.
#include <string>

namespace app_toml_read_test {

std::string cases_path() {
    return KS_SOURCE_DIR "/tests/app/look/toml_cases.json";
}

}  // namespace app_toml_read_test
