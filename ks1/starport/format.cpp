#include "ks1/starport/format.h"

namespace ks1::starport {

std::string format_u16(std::uint16_t value) {
    return std::to_string(value);
}

}  // namespace ks1::starport
