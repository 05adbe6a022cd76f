#include "ks1/ground/boot.h"
