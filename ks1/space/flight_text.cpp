/*
 * Turns an optional flight record into text with a single writer, in a fixed order of fields that
 * callers can compare or hash.
 */
#include "ks1/space/flight_text.h"

#include "engine/play/text_writer.h"

namespace ks1::flight {

std::string flight_text(const std::optional<Flight>& flight) {
    engine::play::text_form::Writer w;
    w.optional(flight, [&w](const Flight& f) {
        // The true marks the first field, which follows the brace without a comma.
        w.raw("Flight { ").field("scroll", true).raw("[");
        for (std::size_t i = 0; i < f.scroll.size(); ++i) {
            if (i) w.raw(", ");
            w.num(f.scroll[i]);
        }
        w.raw("]");
        w.field("old_x").num(f.old_x);
        w.field("old_y").num(f.old_y);
        w.field("command").num(f.command);
        w.field("stop").boolean(f.stop);
        w.field("old_direction").num(f.old_direction);
        w.raw(" }");
    });
    return w.take();
}

}  // namespace ks1::flight
