/*
 * Turns the party-combat state into one line of text by walking it recursively into a single
 * Writer. Each `write` overload lays out one named type through the helpers Fields, holding, tuple
 * and named; these hand member values to `put`, which deals with plain values and containers
 * itself and returns to `write` for the named types. Nothing is kept between calls, so the text
 * depends only on the value and on the order of the calls here. Changing a label, a separator or
 * the order of two fields therefore changes the state hash.
 */
#include "ks1/ground/combat/combat_text.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <map>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ks1::combat_text {

namespace {

// These traits let `put` recognise a container by its template, which a plain type comparison
// cannot do. They match the exact type only, so a map with its own comparator, for example, would
// not count as a map and would need its own `write`.
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsList : std::false_type {};
template <typename T>
struct IsList<std::vector<T>> : std::true_type {};
template <typename T, std::size_t N>
struct IsList<std::array<T, N>> : std::true_type {};
template <typename T>
struct IsMap : std::false_type {};
template <typename K, typename V>
struct IsMap<std::map<K, V>> : std::true_type {};
template <typename T>
struct IsPair : std::false_type {};
template <typename A, typename B>
struct IsPair<std::pair<A, B>> : std::true_type {};

// Any value of the record: the plain kinds here, the named kinds through their `write`.
template <typename T>
void put(Writer& w, const T& v) {
    // The bool test has to come before the integral one, because bool is an integral type too and
    // would otherwise be written as a number.
    if constexpr (std::same_as<T, bool>) {
        w.boolean(v);
    } else if constexpr (std::integral<T>) {
        w.num(v);
    } else if constexpr (std::same_as<T, std::string>) {
        w.debug_text(v);
    } else if constexpr (IsOptional<T>::value) {
        // The wrapper is written at each level, so an optional holding 3 gives `Some(3)` and an
        // empty one gives `None`; inside a list this reads `[Some(3), None]`.
        if (!v) {
            w.raw("None");
            return;
        }
        w.raw("Some(");
        put(w, *v);
        w.raw(")");
    } else if constexpr (IsList<T>::value) {
        w.raw("[");
        // The separator goes before each element but the first, so an empty list gives `[]` and
        // nothing trails the last element.
        bool first = true;
        for (const auto& e : v) {
            if (!first) w.raw(", ");
            first = false;
            put(w, e);
        }
        w.raw("]");
    } else if constexpr (IsMap<T>::value) {
        w.raw("{");
        bool first = true;
        // std::map iterates in ascending key order, so two equal maps give the same text whatever
        // order their entries were inserted in.
        for (const auto& [key, value] : v) {
            if (!first) w.raw(", ");
            first = false;
            put(w, key);
            w.raw(": ");
            put(w, value);
        }
        w.raw("}");
    } else if constexpr (IsPair<T>::value) {
        w.raw("(");
        put(w, v.first);
        w.raw(", ");
        put(w, v.second);
        w.raw(")");
    } else {
        // The overloads live in this namespace, not in those of the value types, so the call finds
        // only what was declared before this template. A new type needs its `write` declared in
        // the header; defining it further down is not enough.
        write(w, v);
    }
}

// A structure or a variant with named fields: `Name { a: 1, b: 2 }`.
class Fields {
public:
    Fields(Writer& w, std::string_view name) : w_(w) { w_.raw(name).raw(" { "); }
    // The closing brace comes from the destructor. Used as a temporary, a Fields object lives to
    // the end of the full statement, so the brace follows the last chained `f`. A nested structure
    // opens and closes within the `put` call of its field.
    ~Fields() { w_.raw(" }"); }
    // A copy would write a second closing brace when destroyed.
    Fields(const Fields&) = delete;
    Fields& operator=(const Fields&) = delete;

    template <typename T>
    Fields& f(std::string_view name, const T& v) {
        if (!first_) w_.raw(", ");
        first_ = false;
        w_.raw(name).raw(": ");
        put(w_, v);
        return *this;
    }

private:
    Writer& w_;
    bool first_ = true;
};

// A variant holding one value: `Name(value)`.
template <typename T>
void holding(Writer& w, std::string_view name, const T& v) {
    w.raw(name).raw("(");
    put(w, v);
    w.raw(")");
}

// A tuple of any elements: `(a, b, c)`.
template <typename... T>
void tuple(Writer& w, const T&... v) {
    w.raw("(");
    // The fold over the comma operator runs strictly left to right, so the elements come out in
    // argument order: 4 and 7 give `(4, 7)`.
    bool first = true;
    ((w.raw(first ? "" : ", "), put(w, v), first = false), ...);
    w.raw(")");
}

// Writes an enumerator by using its numeric value as an index, so the names must stand in the
// order of the enumerators' values. A value past the end, or a negative one turned into a huge
// index by the cast, gives `?`.
template <typename E, std::size_t N>
void named(Writer& w, E v, const std::array<std::string_view, N>& names) {
    const auto i = static_cast<std::size_t>(v);
    w.raw(i < N ? names[i] : std::string_view("?"));
}

// Indexed by the numeric value of OpKind. The assertion below compares only the counts, so
// swapping two names would still compile and change the text.
constexpr std::array<std::string_view, 27> kOpNames = {
    "Move",   "HoldHere", "Fire",     "SetTarget", "Converse",  "Take",   "Select",
    "Reload", "SwapHand", "FireMode", "Hold",      "Character", "Party",  "Vehicle",
    "Later",  "FullAuto", "Rapid",    "Pinpoint",  "Melee",     "Disarm", "Throw",
    "Launch", "Advance",  "HoldFire", "HoldRun",   "Tactics",   "Look"};
static_assert(kOpNames.size() == orders::kOpKinds);

}  // namespace

void write(Writer& w, const round::Cell& v) {
    tuple(w, v.row, v.col);
}

// Any kind other than Skyfarer is written as Npc; index 5 gives `Npc(5)`.
void write(Writer& w, const round::Unit& v) {
    holding(w, v.kind == round::Unit::Kind::Skyfarer ? "Skyfarer" : "Npc", v.index);
}

void write(Writer& w, round::Side v) {
    named(w, v, std::array<std::string_view, 2>{"Party", "Npcs"});
}

void write(Writer& w, const round::Rect& v) {
    Fields(w, "Rect").f("r0", v.r0).f("c0", v.c0).f("r1", v.r1).f("c1", v.c1);
}

// The last branch uses std::get, which throws std::bad_variant_access if the variant holds
// something other than Unsupported. An added alternative therefore needs its own branch before it.
void write(Writer& w, const round::EncounterStart& v) {
    if (std::holds_alternative<round::start::Sight>(v))
        w.raw("Sight");
    else if (const auto* area = std::get_if<round::start::Area>(&v))
        holding(w, "Area", area->rect);
    else
        holding(w, "Unsupported", std::get<round::start::Unsupported>(v).name);
}

void write(Writer& w, const round::EncounterEnd& v) {
    if (const auto* open = std::get_if<round::ending::Open>(&v))
        Fields(w, "Open").f("rounds", open->rounds);
    else
        Fields(w, "Locked").f("escape", std::get<round::ending::Locked>(v).escape);
}

// The last branch does not check the alternative, so a newly added one would be written as
// `Screen` without any error.
void write(Writer& w, const round::EncounterBoundary& v) {
    if (const auto* radius = std::get_if<round::boundary::Radius>(&v))
        holding(w, "Radius", radius->cells);
    else if (const auto* area = std::get_if<round::boundary::Area>(&v))
        holding(w, "Area", area->rect);
    else if (std::holds_alternative<round::boundary::Level>(v))
        w.raw("Level");
    else
        w.raw("Screen");
}

// The enumerator None gives the bare word `None`, the same text as an empty optional.
void write(Writer& w, round::Surprise v) {
    named(w, v, std::array<std::string_view, 4>{"Roll", "Attackers", "Defenders", "None"});
}

void write(Writer& w, const round::Def& v) {
    Fields(w, "Def")
        .f("id", v.id)
        .f("start", v.start)
        .f("end", v.end)
        .f("boundary", v.boundary)
        .f("participants", v.participants)
        .f("auto_break", v.auto_break)
        .f("allow_save", v.allow_save)
        .f("surprise", v.surprise)
        .f("attacker", v.attacker)
        .f("alerted_rounds", v.alerted_rounds);
}

// `def` is the id of the definition; the definition itself is written under `defs` of the round
// state.
void write(Writer& w, const round::Encounter& v) {
    Fields(w, "Encounter")
        .f("def", v.def)
        .f("round", v.round)
        .f("side", v.side)
        .f("first", v.first)
        .f("choosing", v.choosing)
        .f("surprised", v.surprised)
        .f("quiet", v.quiet)
        .f("grouped", v.grouped)
        .f("group_moved", v.group_moved)
        .f("pools", v.pools)
        .f("npc_start", v.npc_start)
        .f("withdrawing", v.withdrawing)
        .f("morale_round", v.morale_round)
        .f("interrupt", v.interrupt);
}

void write(Writer& w, const round::Turn& v) {
    Fields(w, "Turn")
        .f("moved", v.moved)
        .f("attacked", v.attacked)
        .f("done", v.done)
        .f("hold", v.hold)
        .f("speed", v.speed)
        .f("evade", v.evade)
        .f("mp", v.mp);
}

void write(Writer& w, const round::NpcSt& v) {
    Fields(w, "NpcSt")
        .f("role", v.role)
        .f("skills", v.skills)
        .f("engaged", v.engaged)
        .f("alerted", v.alerted)
        .f("alert_full", v.alert_full)
        .f("last_seen", v.last_seen)
        .f("speed", v.speed)
        .f("acted", v.acted)
        .f("clip", v.clip)
        .f("reload", v.reload)
        .f("routed", v.routed);
}

// Without labels, position alone tells the parts apart, so their order is as fixed as a field
// name.
void write(Writer& w, const round::Shot& v) {
    tuple(w, v.from, v.to, v.result);
}

void write(Writer& w, const round::Hit& v) {
    tuple(w, v.unit, v.cell, v.damage);
}

void write(Writer& w, const round::Fx& v) {
    Fields(w, "Fx")
        .f("seq", v.seq)
        .f("unit", v.unit)
        .f("walk", v.walk)
        .f("shots", v.shots)
        .f("hits", v.hits)
        .f("blasts", v.blasts);
}

// The log lines and tick counters are part of the text, so a message pushed to the log, or a
// walking step outside a fight that costs points, is enough to change the hash.
void write(Writer& w, const round::RoundState& v) {
    Fields(w, "State")
        .f("defs", v.defs)
        .f("done", v.done)
        .f("encounter", v.encounter)
        .f("turns", v.turns)
        .f("npcs", v.npcs)
        .f("strip", v.strip)
        .f("log", v.log)
        .f("acting", v.acting)
        .f("fx", v.fx)
        .f("logged", v.logged)
        .f("clock", v.clock)
        .f("pending", v.pending)
        .f("explore_ticks", v.explore_ticks)
        .f("walked", v.walked);
}

void write(Writer& w, const orders::Target& v) {
    if (const auto* cell = std::get_if<round::Cell>(&v))
        holding(w, "Cell", *cell);
    else if (const auto* unit = std::get_if<round::Unit>(&v))
        holding(w, "Unit", *unit);
    else if (const auto* object = std::get_if<orders::target::Object>(&v))
        holding(w, "Object", object->id);
    else
        holding(w, "Portrait", std::get<orders::target::Portrait>(v).slot);
}

void write(Writer& w, orders::MoveMode v) {
    named(w, v, std::array<std::string_view, 4>{"Auto", "Run", "Evade", "Walk"});
}

void write(Writer& w, const orders::Op& v) {
    // The remainder keeps the index inside the table; for the kinds 0 to 26 it changes nothing.
    const std::string_view name = kOpNames[static_cast<std::size_t>(v.kind) % kOpNames.size()];
    // Only the kinds with a case here write a payload. For the others the members `move`, `slot`
    // and `later` are left out, so leftover values in them cannot affect the text.
    switch (v.kind) {
        case orders::OpKind::Move:
            holding(w, name, v.move);
            break;
        case orders::OpKind::Select:
        case orders::OpKind::Character:
            holding(w, name, v.slot);
            break;
        case orders::OpKind::Later:
            // Quoted directly, since `put` quotes only values whose type is exactly std::string.
            w.raw(name).raw("(").debug_text(v.later).raw(")");
            break;
        default:
            w.raw(name);
    }
}

void write(Writer& w, const orders::MenuItem& v) {
    Fields(w, "MenuItem").f("key", v.key).f("label", v.label).f("op", v.op).f("grey", v.grey);
}

// The label is `default`, a C++ keyword, so the member has to be named differently. Labels are
// independent of member names, and renaming a member must leave its label alone.
void write(Writer& w, const orders::Menu& v) {
    Fields(w, "Menu").f("target", v.target).f("items", v.items).f("default", v.default_item);
}

void write(Writer& w, const orders::OrdersState& v) {
    Fields(w, "State")
        .f("full_auto", v.full_auto)
        .f("menu", v.menu)
        .f("hover", v.hover)
        .f("path", v.path)
        .f("target", v.target)
        .f("hovered", v.hovered);
}

void write(Writer& w, fire::Difficulty v) {
    named(w, v,
          std::array<std::string_view, 5>{"Simple", "Routine", "Difficult", "Formidable",
                                          "Impossible"});
}

void write(Writer& w, const fire::Task& v) {
    Fields(w, "Task").f("difficulty", v.difficulty).f("target", v.target).f("dm", v.dm);
}

void write(Writer& w, const fire::Pending& v) {
    Fields(w, "Pending")
        .f("who", v.who)
        .f("cell", v.cell)
        .f("weapon", v.weapon)
        .f("task", v.task)
        .f("round", v.round)
        .f("launcher", v.launcher);
}

void write(Writer& w, const fire::FireState& v) {
    Fields(w, "State")
        .f("rapid", v.rapid)
        .f("reloading", v.reloading)
        .f("disarmed", v.disarmed)
        .f("pending", v.pending);
}

// Written under the name of the alternative held, not of the variant, as in `Approach { left: ...
// }`.
void write(Writer& w, const tactics::Intent& v) {
    if (const auto* flee = std::get_if<tactics::intent::Flee>(&v))
        Fields(w, "Flee").f("left", flee->left).f("attack", flee->attack);
    else if (const auto* approach = std::get_if<tactics::intent::Approach>(&v))
        Fields(w, "Approach").f("left", approach->left);
    else
        Fields(w, "Attack").f("checked", std::get<tactics::intent::Attack>(v).checked);
}

void write(Writer& w, const tactics::TacticsState& v) {
    Fields(w, "State")
        .f("declared", v.declared)
        .f("spent", v.spent)
        .f("round", v.round)
        .f("paused", v.paused);
}

void write(Writer& w, const standing::AdvanceState& v) {
    Fields(w, "State").f("advance", v.advance);
}

void write(Writer& w, compendium::Morale v) {
    named(w, v, std::array<std::string_view, 4>{"VeryLow", "Low", "Average", "High"});
}

void write(Writer& w, const compendium::ArmourValues& v) {
    Fields(w, "ArmourValues")
        .f("bullets", v.bullets)
        .f("lasers", v.lasers)
        .f("melee", v.melee)
        .f("exposed", v.exposed);
}

void write(Writer& w, const compendium::NaturalWeapon& v) {
    Fields(w, "NaturalWeapon").f("bonus", v.bonus).f("hits", v.hits);
}

void write(Writer& w, const compendium::RoleEntry& v) {
    Fields(w, "RoleEntry")
        .f("id", v.id)
        .f("label", v.label)
        .f("source", v.source)
        .f("animal", v.animal)
        .f("upp", v.upp)
        .f("hits", v.hits)
        .f("skills", v.skills)
        .f("tactics", v.tactics)
        .f("leader", v.leader)
        .f("recon", v.recon)
        .f("armour", v.armour)
        .f("weapon", v.weapon)
        .f("from_record", v.from_record)
        .f("natural_weapon", v.natural_weapon)
        .f("morale", v.morale);
}

void write(Writer& w, const compendium::RecordKey& v) {
    tuple(w, v.world, v.area, v.record);
}

void write(Writer& w, const compendium::Compendium& v) {
    Fields(w, "Compendium")
        .f("version", v.version)
        .f("weapon_skill", v.weapon_skill)
        .f("roles", v.roles)
        .f("picture", v.picture)
        .f("records", v.records);
}

// The compendium is written by content, with no `Some(...)` around it, and is dereferenced without
// a test, so a state must hold one before it is written. Several parts print under the same name
// `State`; only the field labels here tell them apart.
void write(Writer& w, const squad::CombatState& v) {
    Fields(w, "State")
        .f("encounter", v.encounter)
        .f("round", v.round)
        .f("pools", v.pools)
        .f("ablat_worn", v.ablat_worn)
        .f("compendium", *v.compendium)
        .f("derived", v.derived)
        .f("p1", v.p1)
        .f("orders", v.orders)
        .f("fire", v.fire)
        .f("p22", v.p22)
        .f("p6", v.p6);
}

// Goes through `put` rather than `write`, because the optional wrapper is handled there: no state
// gives `None`, a present one begins `Some(State { encounter: `.
std::string state_text(const std::optional<squad::CombatState>& state) {
    Writer w;
    put(w, state);
    return w.take();
}

}  // namespace ks1::combat_text
