#pragma once

// Hands the ground the starport's entry points (state::StarportDoor); the program and the test
// programs call it once before any game runs.
namespace ks1::starport {

void install_door();

}  // namespace ks1::starport
