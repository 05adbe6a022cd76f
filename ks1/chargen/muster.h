#pragma once

#include <cstdint>

#include "ks1/chargen/career.h"
#include "ks1/chargen/record.h"
#include "ks1/chargen/screen.h"

// Reenlistment after a term and mustering out with its benefits.
namespace ks1::muster {

// Decides from the record buffer's outcome byte whether the character serves again; musters
// it out otherwise. Outcome 1 another term, 2 finished.
career::StepResult after_term(Roster& roster, CgScreen& screen);

// The redraw callback of the roll menu: the benefits or the cash table of the highlighted item.
void table_window(Roster& roster, CgScreen& screen, std::uint16_t index);

// The cash at row 16, column 140 of window 0.
void show_cash(CgScreen& screen);

}  // namespace ks1::muster
