/*
 * Builds the fixed table of tools as JSON. Small helpers each give the schema of one kind of
 * argument, definitions() joins them with names and descriptions, and tool_entries_json() turns
 * the result into the list that tools_list() keeps. Argument objects are made by object_schema(),
 * so a member outside the table fails the check. A limit told in a description and the same limit
 * in a schema are written separately and must be changed together.
 */
#include "app/mcp/wire/tools.h"

#include <cstdint>
#include <utility>

namespace app::wire {

namespace {

// Shared by paths, ids, names and text picks, so a new limit reaches them all. An empty text
// conforms, as no least length is set.
Value text_schema() {
    return {{"type", "string"}, {"maxLength", 4096}};
}
// No bounds are set: -5 conforms as well as 5, while 2.5 does not.
Value integer_schema() {
    return {{"type", "integer"}};
}
Value count_schema() {
    return {{"type", "integer"}, {"minimum", 0}, {"maximum", 100}};
}
Value count32_schema() {
    // The bound is written as a 64-bit value because 4294967295, the largest unsigned 32-bit
    // number, does not fit a 32-bit int. Both -1 and 4294967296 are refused.
    return {{"type", "integer"}, {"minimum", 0}, {"maximum", std::uint64_t{4294967295}}};
}
Value trace_limit_schema() {
    return {{"type", "integer"}, {"minimum", 1}, {"maximum", 1000}};
}
Value boolean_schema() {
    return {{"type", "boolean"}};
}

// Both members are needed: a row without its qty fails, and so does an extra member.
Value row_pick_schema() {
    return object_schema({{"row", text_schema()}, {"qty", count32_schema()}}, {"row", "qty"});
}

// The three alternatives have different JSON types, so a pick conforms to one of them at most: "3"
// is a text, 3 an integer, {"row": "a", "qty": 2} a row pick. 2.5 and null conform to none.
Value pick_schema() {
    return {{"anyOf", Value::array({text_schema(), integer_schema(), row_pick_schema()})}};
}

// Each element is held to the same schema as the single pick of choose. 100 picks pass and 101
// fail, the limit the description of choose_until also names; an empty list conforms.
Value picks_schema() {
    return {{"type", "array"}, {"items", pick_schema()}, {"maxItems", 100}};
}

// A string outside the list fails, so a misspelt kind is refused here instead of becoming a stop
// that never matches.
Value kind_schema() {
    return {{"type", "string"},
            {"enum", Value::array({"menu", "yesno", "list", "text", "number", "ack", "ground",
                                   "space", "combat.turn"})}};
}

// Every member is optional, so an empty object conforms. The flags share one boolean schema; for
// the check, a new flag needs only its name in the loop.
Value stop_schema() {
    Value properties = Value::object();
    properties["kind"] = kind_schema();
    for (const char* flag : {"combat", "encounter", "area", "system", "program", "message"}) {
        properties[flag] = boolean_schema();
    }
    properties["count"] = count_schema();
    return object_schema(std::move(properties), {});
}

// Accepts the empty object alone: no properties are named and no others are allowed.
Value no_arguments() {
    return object_schema(Value::object(), {});
}

Value game_load_schema() {
    Value schema = object_schema(
        {{"path", text_schema()}, {"snapshot", text_schema()}, {"scenario", text_schema()}}, {});
    // Each branch asks only that its own member is present, and oneOf wants exactly one branch to
    // hold. With path alone one holds; with path and snapshot two do, with no member none does,
    // and both cases are refused.
    Value one_of = Value::array();
    for (const char* member : {"path", "snapshot", "scenario"}) {
        one_of.push_back(Value{{"required", Value::array({member})}});
    }
    schema["oneOf"] = std::move(one_of);
    return schema;
}

// The order here is the order in the tools/list answer. Names and descriptions are views of string
// literals; a text built at run time would need an owner that outlives the vector.
std::vector<ToolDefinition> definitions() {
    std::vector<ToolDefinition> tools;
    tools.push_back({"game_new",
                     "Start a fresh deterministic KS1 session. start is quickstart (default), "
                     "chargen, boot (title then chargen), a scenario name, or a scenario path. "
                     "tick fixes the virtual clock; default 1234. Returns the first decision, "
                     "including acknowledgements. Replace the current game only when intended.",
                     object_schema({{"start", text_schema()}, {"tick", count32_schema()}}, {})});
    tools.push_back({"game_load",
                     "Replace the session with a remaster save path, a local snapshot id, or a "
                     "scenario path. Exactly one of path, snapshot, scenario is required. A "
                     "snapshot JSON path must resolve directly inside "
                     "acceptance/local/play/snapshots. Snapshot replay verifies every decision "
                     "hash.",
                     game_load_schema()});
    tools.push_back({"decision",
                     "Read the current decision and legal choices without advancing time. Use "
                     "its id in choose; native keys and intents are private.",
                     no_arguments()});
    tools.push_back({"state",
                     "Read current party names, attributes, skills, gear, credits, position, "
                     "clock, ship and encounter board. Observation only; no time passes.",
                     no_arguments()});
    tools.push_back({"journal",
                     "Read the story journal's J-entry ids and unlocked entries with their "
                     "sources. Locked entries expose only their id and locked status. Read-only; "
                     "no time passes. The decision replay journal is the trace tool.",
                     no_arguments()});
    tools.push_back({"help",
                     "Read Help for the current screen and decision, including available "
                     "actions, controls and guides. Read-only; no time passes.",
                     no_arguments()});
    tools.push_back({"choose",
                     "Answer the current decision with its id and one offered pick, {row,qty}, "
                     "text or integer. Ground/space time passes only through advertised wait:n "
                     "or move:direction:n choices and native delays. Returns the next decision, "
                     "state, events and grant accounting. A refused pick leaves the decision "
                     "unchanged.",
                     object_schema({{"decision", text_schema()}, {"pick", pick_schema()}},
                                   {"decision", "pick"})});
    tools.push_back(
        {"choose_until",
         "Apply at most 100 picks, starting only if decision matches the current "
         "decision id; a stale starting id refuses the whole batch. Stop before "
         "answering a matching kind, encounter/fight, changed area/system/program, "
         "new message, or count. Combat stops by default; set stop.combat=false to "
         "batch inside combat. All stops are checked after the final pick too. No "
         "acknowledgements are hidden or automatically answered.",
         object_schema(
             {{"decision", text_schema()}, {"picks", picks_schema()}, {"stop", stop_schema()}},
             {"decision", "picks"})});
    tools.push_back({"snapshot_save",
                     "Save a named snapshot at this decision before risk. Uses the latest clean "
                     "anchor plus verified journal in acceptance/local/play/snapshots. Keep the "
                     "returned id.",
                     object_schema({{"name", text_schema()}}, {})});
    tools.push_back({"snapshot_list",
                     "List local snapshot ids, names, build, date, decision and state hashes. "
                     "Does not advance the game.",
                     no_arguments()});
    tools.push_back({"snapshot_restore",
                     "Replace the session by replaying a saved snapshot id to its exact decision "
                     "and state hash. A replay mismatch is an error; inspect it instead of "
                     "continuing as if restore succeeded.",
                     object_schema({{"id", text_schema()}}, {"id"})});
    tools.push_back(
        {"trace",
         "Read the decision journal, labels' hashes, grants and state hashes since "
         "this session's replay root. Keep runtime game data local under "
         "acceptance/local.",
         object_schema({{"from", count32_schema()}, {"limit", trace_limit_schema()}}, {})});
    tools.push_back({"view",
                     "Observe the last presented 320x200 frame as a PNG image. It never advances "
                     "time; use decision and state to choose actions.",
                     no_arguments()});
    return tools;
}

}  // namespace

// Every name in `required` must also be a key of `properties`: otherwise no object could conform,
// as the name would be demanded and refused at once.
Value object_schema(Value properties, const std::vector<std::string_view>& required) {
    Value names = Value::array();
    for (std::string_view name : required) names.push_back(name);
    return {{"type", "object"},
            {"properties", std::move(properties)},
            {"required", std::move(names)},
            {"additionalProperties", false}};
}

Value tool_entries_json(const std::vector<ToolDefinition>& tools) {
    Value entries = Value::array();
    for (const ToolDefinition& tool : tools) {
        entries.push_back(
            Value{{"name", tool.name},
                  {"description", std::string(tool.description) + std::string(kDescriptionSuffix)},
                  {"inputSchema", tool.input_schema}});
    }
    return entries;
}

const Value& tools_list() {
    // Built on the first call, once even when several threads make it together; the definitions
    // are dropped afterwards and the reference stays good until the process ends.
    static const Value list = tool_entries_json(definitions());
    return list;
}

}  // namespace app::wire
