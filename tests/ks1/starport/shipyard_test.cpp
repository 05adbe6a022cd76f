#include "ks1/starport/shipyard.h"
