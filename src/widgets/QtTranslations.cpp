#include "widgets/QtTranslations.h"

#include "workspace/InterfaceText.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QMutex>
#include <QPointer>
#include <array>
#include <memory>

namespace parvane {

struct QtTranslations::Loaded {
    QMutex lock;
    // One translator per interface language, loaded at its first lookup; none when its file
    // could not be read.
    std::array<std::unique_ptr<QTranslator>, 3> translators;
    std::array<bool, 3> tried{};
};

namespace {

const char* fileOf(InterfaceLanguage language) {
    switch (language) {
    case InterfaceLanguage::simplified:
        return "qtbase_zh_CN";
    case InterfaceLanguage::traditional:
        return "qtbase_zh_TW";
    case InterfaceLanguage::english:
        break;
    }
    return "qtbase_en"; // Qt's texts are English already; this adds its plural forms
}

} // namespace

QtTranslations::QtTranslations(QObject* parent) : QTranslator(parent), loaded_(new Loaded) {}

QtTranslations::~QtTranslations() {
    delete loaded_;
}

QString QtTranslations::translate(const char* context, const char* sourceText,
                                  const char* disambiguation, int n) const {
    const InterfaceLanguage language = currentInterfaceLanguage();
    const auto index = size_t(language);
    QTranslator* translator = nullptr;
    {
        const QMutexLocker guard(&loaded_->lock);
        if (!loaded_->tried[index]) {
            loaded_->tried[index] = true;
            auto made = std::make_unique<QTranslator>();
            if (made->load(QLatin1String(fileOf(language)),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
                loaded_->translators[index] = std::move(made);
        }
        translator = loaded_->translators[index].get();
    }
    // A loaded translator is never replaced or changed, so it is read outside the lock.
    return translator ? translator->translate(context, sourceText, disambiguation, n) : QString();
}

void QtTranslations::install() {
    static QPointer<QtTranslations> installed;
    if (installed || !QCoreApplication::instance())
        return;
    installed = new QtTranslations(QCoreApplication::instance());
    QCoreApplication::installTranslator(installed);
}

} // namespace parvane
