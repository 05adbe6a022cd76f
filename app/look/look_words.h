#pragma once

// The words of look.toml's enumerations and built-in faces, shared by the file's reader and
// writer and by the report bundles that copy the look settings.

#include <array>
#include <string_view>

#include "app/look/look_toml.h"

namespace app::look_words {

using look_toml::Word;

inline constexpr std::array<Word, 2> kScale{{{"integer", 0}, {"fill", 1}}};
inline constexpr std::array<Word, 2> kShape{{{"classic", 0}, {"square", 1}}};
inline constexpr std::array<Word, 3> kFilter{{{"nearest", 0}, {"sharp", 1}, {"soft", 2}}};
inline constexpr std::array<Word, 4> kScreen{
    {{"none", 0}, {"scanlines", 1}, {"crt", 2}, {"phosphor", 3}}};
inline constexpr std::array<Word, 5> kPalette{
    {{"ega", 0}, {"warm", 1}, {"amber", 2}, {"green", 3}, {"custom", 4}}};
inline constexpr std::array<Word, 2> kTextColour{{{"high_contrast", 0}, {"original", 1}}};
inline constexpr std::array<Word, 3> kBackground{{{"black", 0}, {"dark_grey", 1}, {"custom", 2}}};
// "a" and "b" are older spellings of "on"; they are read, never written.
inline constexpr std::array<Word, 4> kOnOff{{{"on", 0}, {"off", 1}, {"a", 0}, {"b", 0}}};

// The built-in faces by face number.
inline constexpr std::array<std::string_view, 3> kFaceKeys{"px437_ibm_ega_8x14", "ibm_plex_mono",
                                                           "vt323"};

}  // namespace app::look_words
