#pragma once

// The starport's wrapped-text printer that the ending calls lives with the starport text window.
#include "ks1/starport/text_window.h"  // IWYU pragma: export
