// The common reasons a file operation fails are worded in the interface language, the
// system's own text kept after them; other reasons stay as the system gives them.
#include "workspace/SystemReason.h"

#include "support/TemporaryHome.h"
#include "workspace/AccountWorkspace.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace parvane {
namespace {

QString systemText(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
}

void useLanguage(const char* raw) {
    AccountWorkspace::defaults().setString(QStringLiteral("parvaneInterfaceLanguage"),
                                           QString::fromUtf8(raw));
}

TEST(SystemReason, CommonReasonsAreWordedAndKeepTheSystemsText) {
    support::TemporaryHome home;
    AccountWorkspace::activate(std::nullopt);
    struct Case {
        int number;
        const char* simplified;
        const char* english;
    };
    const Case cases[] = {
        {ENOSPC, "磁盘空间不足", "Not enough disk space"},
        {EDQUOT, "磁盘空间不足", "Not enough disk space"},
        {EACCES, "没有权限", "No permission"},
        {EPERM, "没有权限", "No permission"},
        {EROFS, "磁盘是只读的", "The disk is read-only"},
        {EISDIR, "这是一个文件夹", "This is a folder"},
        {ENOENT, "找不到文件或文件夹", "No such file or folder"},
    };
    for (const Case& c : cases) {
        const QString system = systemText(c.number);
        useLanguage("zh-Hans");
        EXPECT_EQ(SystemReason::of(c.number),
                  QString::fromUtf8(c.simplified) + "（" + system + "）");
        EXPECT_EQ(SystemReason::ofText(system), SystemReason::of(c.number));
        useLanguage("en-GB");
        EXPECT_EQ(SystemReason::of(c.number), QString::fromUtf8(c.english) + " (" + system + ")");
    }
    // A link refused in a file's place is named alone: the system's text for it ("too many
    // levels of symbolic links") would mislead.
    for (const auto& [raw, words] :
         {std::pair{"zh-Hans", "这是一个符号链接"}, std::pair{"en-GB", "This is a symbolic link"},
          std::pair{"zh-Hant", "這是一個符號連結"}}) {
        useLanguage(raw);
        EXPECT_EQ(SystemReason::of(ELOOP), QString::fromUtf8(words));
        EXPECT_EQ(SystemReason::ofText(systemText(ELOOP)), QString::fromUtf8(words));
    }
    useLanguage("zh-Hant");
    EXPECT_EQ(SystemReason::of(ENOSPC),
              QString::fromUtf8("磁碟空間不足（") + systemText(ENOSPC) + "）");

    // Anything else is the system's (or Qt's) text as it stands.
    useLanguage("zh-Hans");
    EXPECT_EQ(SystemReason::of(EIO), systemText(EIO));
    EXPECT_EQ(SystemReason::ofText(QStringLiteral("Writing canceled by application")),
              QStringLiteral("Writing canceled by application"));
    AccountWorkspace::defaults().remove(QStringLiteral("parvaneInterfaceLanguage"));
}

} // namespace
} // namespace parvane
