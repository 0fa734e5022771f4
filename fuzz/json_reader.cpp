// The pull reader of the record files: every value read, every text decoded.
#include "records/JsonReader.h"

namespace {

using parvane::JsonReader;

// Takes one value of the kind next() reports and calls itself for each member's value and each
// element, so the calls nest as deep as the input the reader accepts.
void walk(JsonReader& reader) {
    JsonReader::Text text;
    double number = 0;
    bool flag = false;
    switch (reader.next()) {
    case JsonReader::Kind::object:
        if (reader.enterObject())
            while (reader.member(text)) {
                (void)text.toString();
                walk(reader);
            }
        break;
    case JsonReader::Kind::array:
        if (reader.enterArray())
            while (reader.element())
                walk(reader);
        break;
    case JsonReader::Kind::string:
        if (reader.string(text))
            (void)text.toString();
        break;
    case JsonReader::Kind::number:
        reader.number(number);
        break;
    case JsonReader::Kind::boolean:
        reader.boolean(flag);
        break;
    case JsonReader::Kind::null:
        reader.null();
        break;
    // Malformed input reaches skip() too, at whatever depth the walk has got to.
    case JsonReader::Kind::invalid:
        reader.skip();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    // The fuzzer's buffer has no closing NUL, so the length alone marks its end.
    JsonReader reader(text, qsizetype(size));
    walk(reader);
    reader.finish();
    // A fresh reader starts again at the first byte and takes the outermost value with one skip().
    JsonReader skipping(text, qsizetype(size));
    skipping.skip();
    skipping.finish();
    return 0;
}
