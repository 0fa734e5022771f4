/*
 * Gives each settings pane its catalog key and its symbol name, and turns a key back into a pane.
 * Both forward mappings are switches over the enumeration. The reverse lookup has no table of its
 * own: it runs the key mapping over allPreferencePages, so the two directions cannot drift apart,
 * but a pane left out of that array would not be found.
 */
#include "workspace/PreferencePage.h"

#include "workspace/InterfaceText.h"

namespace parvane {

QString rawValue(PreferencePage page) {
    switch (page) {
    case PreferencePage::appearance:
        return QString::fromUtf8(LK("外观设置"));
    case PreferencePage::captions:
        return QString::fromUtf8(LK("字幕设置"));
    case PreferencePage::keywords:
        return QString::fromUtf8(LK("关键词设置"));
    case PreferencePage::speech:
        return QString::fromUtf8(LK("朗读设置"));
    case PreferencePage::assistant:
        return QString::fromUtf8(LK("AI 摘要"));
    case PreferencePage::storage:
        return QString::fromUtf8(LK("历史保存"));
    case PreferencePage::language:
        return QString::fromUtf8(LK("语言设置"));
    case PreferencePage::engine:
        return QString::fromUtf8(LK("同传引擎"));
    case PreferencePage::account:
        return QString::fromUtf8(LK("账号设置"));
    case PreferencePage::feedback:
        return QString::fromUtf8(LK("用户反馈"));
    case PreferencePage::updates:
        return QString::fromUtf8(LK("软件更新"));
    }
    // Reached when `page` holds a number that no enumerator has, as after a cast. With no default
    // label above, a compiler can still warn about a pane added without a case.
    return {};
}

// The match is exact, on the key and not on a translated title: "字幕设置" gives captions, while an
// empty or differently spelled text gives none.
std::optional<PreferencePage> preferencePageFromRaw(const QString& raw) {
    for (PreferencePage page : allPreferencePages)
        if (rawValue(page) == raw)
            return page;
    return std::nullopt;
}

// A new pane needs a case here as well as in rawValue, or its symbol name is empty.
QString icon(PreferencePage page) {
    switch (page) {
    case PreferencePage::appearance:
        return QStringLiteral("paintpalette");
    case PreferencePage::captions:
        return QStringLiteral("captions.bubble");
    case PreferencePage::keywords:
        return QStringLiteral("highlighter");
    case PreferencePage::speech:
        return QStringLiteral("speaker.wave.2");
    case PreferencePage::assistant:
        return QStringLiteral("list.bullet.rectangle");
    case PreferencePage::storage:
        return QStringLiteral("folder");
    case PreferencePage::language:
        return QStringLiteral("globe");
    case PreferencePage::engine:
        return QStringLiteral("switch.2");
    case PreferencePage::account:
        return QStringLiteral("person.crop.circle");
    case PreferencePage::feedback:
        return QStringLiteral("bubble.left.and.bubble.right");
    case PreferencePage::updates:
        return QStringLiteral("arrow.down.circle");
    }
    return {};
}

} // namespace parvane
