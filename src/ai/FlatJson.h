#pragma once

#include <QByteArrayView>
#include <QString>
#include <type_traits>

namespace parvane {

/// A quick reader for the commonest events of a streamed reply: one JSON object whose values
/// are all texts, booleans or null ({"delta":"…"}). It reads only what it is sure of; anything
/// else (a number, a list, a nested object, an escaped or non-ASCII key, a repeated key,
/// control or ill-formed characters) is left to the full JSON parser by answering `unsure`, and
/// so is malformed text, which that parser then rejects. It never accepts what the full parser
/// would reject.
namespace FlatJson {

struct Value {
    enum class Kind { text, boolean, null } kind = Kind::null;
    QString text;
    bool flag = false;
};

enum class Outcome { read, unsure };

/// Calls `field(context, key, value)` for each member in order, then answers `read`; or answers
/// `unsure` (possibly after some calls, which the caller then discards).
using Field = void (*)(void* context, QByteArrayView key, Value& value);
Outcome read(QByteArrayView json, Field field, void* context);

/// The same with any callable taking (key, value).
template <typename F> Outcome read(QByteArrayView json, F&& field) {
    return read(
        json,
        [](void* context, QByteArrayView key, Value& value) {
            (*static_cast<std::remove_reference_t<F>*>(context))(key, value);
        },
        &field);
}

} // namespace FlatJson

} // namespace parvane
