/*
 * Exercises the encoding of a saved text surface and of the text runs in it. Whole surfaces make a
 * round trip, empty records pin the sizes, and single bytes of encoded records are then changed to
 * see which fields the decoder restricts. The offsets used count from the start of a run or from
 * the end of a record.
 */
#include "ks1/save/image/image_text.h"

#include <gtest/gtest.h>

#include "tests/kit/play_images.h"

namespace {

using namespace ks1::image;
using engine::textlog::SavedTextSurface;
using engine::textlog::TextRun;
using kit::error_text;

Bytes run_bytes(const TextRun& r) {
    Writer w;
    encode_text_run(w, r);
    return w.take();
}

TEST(SavedTextSurface, FullSurfaceRoundTripsByteForByte) {
    const SavedTextSurface full = kit::full_text_surface();
    Writer w;
    encode_text_surface(w, full);
    Cursor c(w.view());
    const auto back = decode_text_surface(c);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, full);
    EXPECT_EQ(c.left(), 0u);
    Writer again;
    encode_text_surface(again, *back);
    EXPECT_EQ(again.view(), w.view());
}

TEST(SavedTextSurface, RecordSizes) {
    Writer empty;
    encode_text_surface(empty, {});
    EXPECT_EQ(empty.view().size(), 26u);

    TextRun r;
    EXPECT_EQ(run_bytes(r).size(), 52u);
    r.shadow = 3;
    // The absent shadow already took one byte for its tag, so its value adds just one.
    EXPECT_EQ(run_bytes(r).size(), 53u);

    r = {};
    r.x = -3;  // a signed position keeps its two's-complement bits
    const Bytes b = run_bytes(r);
    EXPECT_EQ(Bytes(b.begin() + 8, b.begin() + 16),
              Bytes({0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(SavedTextSurface, CorruptFields) {
    Bytes dirty = run_bytes({});
    // The last byte of a run is a boolean, so 2 is refused.
    dirty.back() = 2;
    Cursor d(dirty);
    EXPECT_EQ(error_text(decode_text_run(d)), kInvalidBoolean);

    Bytes colour = run_bytes({});
    colour[24] = 200;  // a plain byte: any value reads
    Cursor k(colour);
    const auto run = decode_text_run(k);
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->colour, 200);

    Writer short_list;
    short_list.count(3);
    // The list of runs opens the surface, so this count and these runs are read as its first
    // field.
    short_list.raw(run_bytes({}));
    short_list.raw(run_bytes({}));
    short_list.raw(Bytes(10, 0));  // room enough for the count test, not for a third run
    Cursor s(short_list.view());
    EXPECT_EQ(error_text(decode_text_surface(s)), kTruncated);

    Writer capture_tag;
    encode_text_surface(capture_tag, {});
    Bytes tagged = capture_tag.take();
    tagged.back() = 2;  // the capture's option tag
    Cursor t(tagged);
    EXPECT_EQ(error_text(decode_text_surface(t)), kInvalidBoolean);

    // The capture tag has to be valid again before the surface can decode; the 1 put in front is
    // the present tag of the optional surface. The insertion may move the buffer, so a new cursor
    // is made afterwards.
    tagged.back() = 0;
    tagged.insert(tagged.begin(), 1);
    Cursor present(tagged);
    const auto opt = read_opt_text_surface(present);
    ASSERT_TRUE(opt) << opt.error();
    EXPECT_EQ(*opt, SavedTextSurface{});
}

}  // namespace
