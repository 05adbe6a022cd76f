// The saved-game list: a save file's bytes (the last eight also its file time) as the list
// summarizes and lays them out, for the slot rows and the title's chooser lines.
#include <string>
#include <vector>

#include "app/game_road/title_pass.h"
#include "fuzz/fuzz.h"
#include "ks1/save/file.h"
#include "ks1/save/list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ks1::save::SaveEntry entry;
    entry.file_name = "game1.kssav";
    entry.number = 1;
    for (std::size_t i = 0; i < 8 && i < size; ++i)
        entry.modified |= std::uint64_t{data[size - 1 - i]} << (8 * i);
    const auto state = ks1::save::decode(fuzz::bytes(data, size));
    if (state)
        entry.status = ks1::save::summarize(*state);
    else
        entry.status = ks1::save::Damaged{state.error()};
    const std::vector<ks1::save::SlotLabel> labels = ks1::save::slot_labels({entry});
    (void)ks1::save::format_slot_rows(labels, 12, 20);
    const app::main::ListWidths widths = app::main::list_widths(labels);
    (void)widths;
    (void)app::main::game_list_lines(labels, 12, 40);
    return 0;
}
