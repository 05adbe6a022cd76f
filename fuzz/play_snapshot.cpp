// Play snapshot documents: a document that reads renders to text that reads back the same, and
// renders again to the same bytes.
#include "app/play_store/document.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace ps = app::play_store;
    auto document = ps::parse_document(fuzz::bytes(data, size));
    if (!document) {
        fuzz::require(document.error().starts_with("play snapshot: "));
        return 0;
    }
    auto text = ps::render_document(*document);
    fuzz::require(text.has_value());
    auto again = ps::parse_document(*text);
    fuzz::require(again.has_value() && *again == *document);
    auto twice = ps::render_document(*again);
    fuzz::require(twice.has_value() && *twice == *text);
    (void)ps::snapshot_from_document(*document, engine::Bytes{1});
    return 0;
}
