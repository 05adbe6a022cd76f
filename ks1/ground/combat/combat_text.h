#pragma once

#include <optional>
#include <string>

#include "engine/play/text_writer.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/stage_state/compendium.h"
#include "ks1/stage_state/fire.h"
#include "ks1/stage_state/orders.h"
#include "ks1/stage_state/round.h"
#include "ks1/stage_state/standing.h"
#include "ks1/stage_state/tactics.h"

// The frozen one-line text form of the party-combat record and its parts. The ground state
// hash takes the text of the whole record, so every character is fixed: structures as
// `Name { field: value, ... }` in declaration order (the six state structures all named
// `State`), tuples in parentheses, lists in brackets, maps in braces in key order, optional
// values as None or Some(...), texts quoted with the Unicode-aware debug quoting.
namespace ks1::combat_text {

using engine::play::text_form::Writer;

void write(Writer& w, const round::Cell& v);
void write(Writer& w, const round::Unit& v);
void write(Writer& w, round::Side v);
void write(Writer& w, const round::Rect& v);
void write(Writer& w, const round::EncounterStart& v);
void write(Writer& w, const round::EncounterEnd& v);
void write(Writer& w, const round::EncounterBoundary& v);
void write(Writer& w, round::Surprise v);
void write(Writer& w, const round::Def& v);
void write(Writer& w, const round::Encounter& v);
void write(Writer& w, const round::Turn& v);
void write(Writer& w, const round::NpcSt& v);
void write(Writer& w, const round::Shot& v);
void write(Writer& w, const round::Hit& v);
void write(Writer& w, const round::Fx& v);
void write(Writer& w, const round::RoundState& v);
void write(Writer& w, const orders::Target& v);
void write(Writer& w, orders::MoveMode v);
void write(Writer& w, const orders::Op& v);
void write(Writer& w, const orders::MenuItem& v);
void write(Writer& w, const orders::Menu& v);
void write(Writer& w, const orders::OrdersState& v);
void write(Writer& w, fire::Difficulty v);
void write(Writer& w, const fire::Task& v);
void write(Writer& w, const fire::Pending& v);
void write(Writer& w, const fire::FireState& v);
void write(Writer& w, const tactics::Intent& v);
void write(Writer& w, const tactics::TacticsState& v);
void write(Writer& w, const standing::AdvanceState& v);
void write(Writer& w, compendium::Morale v);
void write(Writer& w, const compendium::ArmourValues& v);
void write(Writer& w, const compendium::NaturalWeapon& v);
void write(Writer& w, const compendium::RoleEntry& v);
void write(Writer& w, const compendium::RecordKey& v);
void write(Writer& w, const compendium::Compendium& v);
void write(Writer& w, const squad::CombatState& v);

// The text form of one value.
template <typename T>
std::string text_of(const T& value) {
    Writer w;
    write(w, value);
    return w.take();
}

// The text of the optional record as the ground state hash takes it: None, or Some(...).
std::string state_text(const std::optional<squad::CombatState>& state);

}  // namespace ks1::combat_text
