/*
 * Provides decisions with key options and a toy stage that does nothing but collect key presses.
 * run offers a decision, polls the host until a key arrives, and offers again until enough keys
 * are taken. The keys and the clock make up the state hash that goes out with each decision, so a
 * replay that strays in either gives another hash.
 */
#include "tests/kit/play_stage.h"

#include <cctype>

#include "engine/core/fnv.h"
#include "engine/core/panic.h"
#include "engine/play/hash.h"

namespace kit {

using namespace engine::play;

Decision key_decision(std::uint8_t kind,
                      std::vector<std::pair<std::string, std::uint16_t>> options) {
    Decision d;
    d.kind = kind;
    d.context = {"t", "6923", std::nullopt, std::nullopt, 0};
    for (auto& [id, key] : options) {
        std::string label = id;
        // The cast to unsigned char is required, because toupper is undefined for negative values
        // other than EOF.
        for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        d.options.push_back({id, label, {engine::input::Key{key}}, nullptr, true});
    }
    if (!d.options.empty()) d.default_id = d.options.front().id;
    return d;
}

Decision ground_decision() {
    Decision d = key_decision(kGround, {{"cmd:a", 'a'}, {"cmd:b", 'b'}});
    d.time = TimeInput{65535, {{"north", 0x148}, {"south", 0x150}}};
    return d;
}

void SessionHost::store_save(std::string_view tag, engine::OfferedSave save) {
    record_anchor(session, tag, save);
}

void SessionHost::notify(engine::AnyRef value) {
    if (on_notify) on_notify(value);
}

std::string ToyStage::state_hash() const {
    std::uint64_t h = engine::fnv::kOffsetBasis;
    // Each key adds two bytes in order of arrival, so the same keys in another order hash
    // differently.
    for (std::uint16_t k : keys) h = fnv1a_le(h, k, 2);
    return format_hash(fnv1a_le(h, clock_.counter(), 4));
}

void ToyStage::offer() {
    if (!host_.wants_decision()) return;
    Decision d = prompt(*this);
    d.state_hash = state_hash();
    host_.present_decision(std::move(d));
}

void ToyStage::run(int presses) {
    for (int taken = 0; taken < presses;) {
        offer();
        // The count restarts after each offer, so the limit applies to one wait and not to the
        // whole run.
        for (int polls = 0;; ++polls) {
            if (polls > 100000) engine::panic("toy stage: runaway polling");
            InputEvent e = host_.poll_event(clock_);
            if (const auto* key = std::get_if<engine::input::Key>(&e)) {
                keys.push_back(key->word);
                ++taken;
                break;
            }
            // An idle poll with nothing under way: back to the choice point.
            if (std::holds_alternative<engine::input::Idle>(e) && host_.wants_decision() &&
                !host_.more_input())
                break;
        }
    }
}

}  // namespace kit
