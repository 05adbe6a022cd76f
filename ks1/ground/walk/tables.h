#pragma once

#include "ks1/ground/walk/walk.h"

// The names under which the dispatchers find the walk routines and services.
namespace ks1::walk {

// The re-implemented core routines, under their 1990 names.
void add_core_routines(RoutineTable& table);
// The services of call_routine_wide, under their 1990 names.
void add_services(RoutineTable& table);

}  // namespace ks1::walk
