/*
 * Pairs a writer with a reader for the orders state and for the fire state, which the squad
 * section stores one after the other, orders first.
 */
#pragma once

#include "ks1/save/image/image.h"
#include "ks1/stage_state/fire.h"
#include "ks1/stage_state/orders.h"

namespace ks1::image {

inline constexpr std::string_view kInvalidTarget = "play: invalid target";
inline constexpr std::string_view kInvalidOperation = "play: invalid operation";
inline constexpr std::string_view kUnknownDeferred = "play: unknown deferred operation";

// The orders and fire records of the squad section.
void write_orders_state(Writer& w, const orders::OrdersState& s);
// Returns a bare state, so the caller must ask the cursor whether the read failed.
orders::OrdersState read_orders_state(Cursor& c);
void write_fire_state(Writer& w, const fire::FireState& s);
fire::FireState read_fire_state(Cursor& c);

}  // namespace ks1::image
