#pragma once

#include <QList>
#include <QString>

namespace parvane::DictionarySources {

/// One public word list the dictionary databases are made from, with the licence notice that
/// ships with the program (the resource "DictionarySources.json"). The settings page's about
/// text lists these.
struct Notice {
    QString name;    ///< "ECDICT", "CC-CEDICT", "Princeton WordNet", "jieba"
    QString licence; ///< short licence name, "MIT", "CC BY-SA 4.0", …
    QString url;     ///< the project's public page
    QString use;     ///< what the dictionary takes from it (English)
    QString text;    ///< the full notice, shown as plain text

    bool operator==(const Notice&) const = default;
};

/// The notices in their stored order; empty when the resource is missing or malformed. Any
/// thread.
QList<Notice> notices();

} // namespace parvane::DictionarySources
