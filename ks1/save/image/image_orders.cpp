/*
 * Stores the orders and fire states of the play image and reads them back, each with its own pair
 * of entry points. Menus, targets, operations and pending shots are nested records that the entry
 * points hand to small helper pairs sharing one Writer or Cursor. Variants and operations begin
 * with a tag that decides which bytes follow, so a writer's branches and its reader's cases must
 * agree. A reader's result is meaningful only while the cursor is ok.
 */
#include "ks1/save/image/image_orders.h"

namespace ks1::image {

namespace {

using orders::Op;
using orders::OpKind;
using orders::Target;

// The tag is the variant's index, which ties the order of Target's alternatives to the cases in
// read_target: cell 0, unit 1, object 2, portrait 3.
void write_target(Writer& w, const Target& t) {
    w.u8(static_cast<std::uint8_t>(t.index()));
    if (const auto* cell = std::get_if<round::Cell>(&t)) w.cell(*cell);
    if (const auto* unit = std::get_if<round::Unit>(&t)) w.unit(*unit);
    if (const auto* object = std::get_if<orders::target::Object>(&t)) w.u8(object->id);
    if (const auto* portrait = std::get_if<orders::target::Portrait>(&t)) w.u8(portrait->slot);
}

Target read_target(Cursor& c) {
    switch (c.enum_tag(4, kInvalidTarget)) {
        case 1:
            return c.unit();
        case 2:
            return orders::target::Object{c.u8()};
        case 3:
            return orders::target::Portrait{c.u8()};
        // Tag 0, or a bad tag, in which case the cell comes back as zeros and the cursor has
        // failed.
        default:
            return c.cell();
    }
}

// Only the field that belongs to the kind is stored. Move takes two bytes, and a kind under
// default is its tag alone.
void write_op(Writer& w, const Op& op) {
    w.u8(static_cast<std::uint8_t>(op.kind));
    switch (op.kind) {
        case OpKind::Move:
            w.u8(static_cast<std::uint8_t>(op.move));
            break;
        case OpKind::Select:
        case OpKind::Character:
            w.u8(op.slot);
            break;
        case OpKind::Later:
            w.str(op.later);
            break;
        default:
            break;
    }
}

Op read_op(Cursor& c) {
    const auto kind = static_cast<OpKind>(c.enum_tag(orders::kOpKinds, kInvalidOperation));
    switch (kind) {
        case OpKind::Move:
            return Op::moving(static_cast<orders::MoveMode>(c.enum_tag(4)));
        case OpKind::Select:
            return Op::select(c.u8());
        case OpKind::Character:
            return Op::character(c.u8());
        case OpKind::Later: {
            const std::string name = c.read_string();
            // Leaves before the lookup, since a failed read has only an empty string to compare.
            if (!c.ok()) return {};
            // The operation keeps the shared fixed text, not the decoded copy.
            for (std::string_view tag : orders::kLaterTags) {
                if (name == tag) return Op::deferred(tag);
            }
            c.fail(kUnknownDeferred);
            return {};
        }
        // Kinds without a payload. One that gains a payload needs a case both here and in
        // write_op, or the bytes after it are misread.
        default:
            return Op::of(kind);
    }
}

// The smallest item is seven bytes: key, an empty label's count, a bare operation tag and an
// absent grey text.
void write_item(Writer& w, const orders::MenuItem& item) {
    w.u8(item.key);
    w.str(item.label);
    write_op(w, item.op);
    w.opt(item.grey, write_str);
}

orders::MenuItem read_item(Cursor& c) {
    orders::MenuItem item;
    item.key = c.u8();
    item.label = c.read_string();
    item.op = read_op(c);
    item.grey = read_opt(c, read_str);
    return item;
}

void write_menu(Writer& w, const orders::Menu& m) {
    write_target(w, m.target);
    w.list(m.items, write_item);
    // Stored in eight bytes whatever the size of the host's own index type.
    w.u64(m.default_item);
}

orders::Menu read_menu(Cursor& c) {
    orders::Menu m;
    m.target = read_target(c);
    m.items = read_vec(c, read_item);
    m.default_item = c.u64();
    return m;
}

void write_task(Writer& w, const fire::Task& t) {
    w.u8(static_cast<std::uint8_t>(t.difficulty));
    w.i32(t.target);
    w.i32(t.dm);
}

fire::Task read_task(Cursor& c) {
    fire::Task t;
    // The range check precedes the cast, so only values 0 to 4 become a Difficulty.
    t.difficulty = static_cast<fire::Difficulty>(c.enum_tag(5));
    t.target = c.i32();
    t.dm = c.i32();
    return t;
}

// Fixed at 19 bytes: unit 2, cell 4, weapon 1, task 9, round 2 and launcher 1.
void write_pending(Writer& w, const fire::Pending& p) {
    w.unit(p.who);
    w.cell(p.cell);
    w.u8(p.weapon);
    write_task(w, p.task);
    w.u16(p.round);
    w.boolean(p.launcher);
}

fire::Pending read_pending(Cursor& c) {
    fire::Pending p;
    p.who = c.unit();
    p.cell = c.cell();
    p.weapon = c.u8();
    p.task = read_task(c);
    p.round = c.u16();
    p.launcher = c.boolean();
    return p;
}

}  // namespace

// The five flags come first with no count. With no menu, targets, hover text or path, the whole
// state takes 16 bytes.
void write_orders_state(Writer& w, const orders::OrdersState& s) {
    write_flags(w, s.full_auto);
    w.opt(s.menu, write_menu);
    w.str(s.hover);
    w.list(s.path, [](Writer& w, const std::pair<round::Cell, std::uint8_t>& step) {
        w.cell(step.first);
        w.u8(step.second);
    });
    w.opt(s.target, write_target);
    w.opt(s.hovered, write_target);
}

orders::OrdersState read_orders_state(Cursor& c) {
    orders::OrdersState s;
    s.full_auto = read_flags(c);
    s.menu = read_opt(c, read_menu);
    s.hover = c.read_string();
    s.path = read_vec(c, [](Cursor& c) {
        // The cell is read in its own statement so that its four bytes are consumed before the
        // step's last byte; inside one call the order would be open.
        const round::Cell cell = c.cell();
        return std::pair<round::Cell, std::uint8_t>(cell, c.u8());
    });
    s.target = read_opt(c, read_target);
    s.hovered = read_opt(c, read_target);
    return s;
}

void write_fire_state(Writer& w, const fire::FireState& s) {
    // An absent rapid list is kept apart from an empty one, unlike disarmed, which always has a
    // count.
    w.opt(s.rapid, write_bytes);
    write_flags(w, s.reloading);
    w.bytes(s.disarmed);
    w.list(s.pending, write_pending);
}

fire::FireState read_fire_state(Cursor& c) {
    fire::FireState s;
    s.rapid = read_opt(c, read_bytes);
    s.reloading = read_flags(c);
    s.disarmed = c.read_vec_bytes();
    s.pending = read_vec(c, read_pending);
    return s;
}

}  // namespace ks1::image
