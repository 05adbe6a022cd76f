#pragma once

#include <string>
#include <vector>

#include "ks1/ui/scene.h"

// The scalar values of a scene as "field=value" lines, in the scene's field order, so tests can
// hold a scene against lines written from what their fixture poked.
namespace kit {

std::vector<std::string> scene_lines(const ks1::scene::Scene& scene);

}  // namespace kit
