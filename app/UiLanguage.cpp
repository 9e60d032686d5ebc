/*
 * Chooses the window's language from the user's ordered UI languages, English or Chinese only, and
 * installs translators on the application for it. English loads the program's catalogue from the
 * resources plus Qt's optional English one. Chinese loads only Qt's own catalogue, since the
 * program's source texts are already Chinese.
 */
#include "app/UiLanguage.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace UiLanguage {

namespace {

bool installFile(QCoreApplication *app, const QString &name, const QString &folder)
{
    // Parented to app, but held by the unique_ptr until the load succeeds, so a catalogue that
    // fails to load is deleted at once.
    auto translator = std::make_unique<QTranslator>(app);
    if (!translator->load(name, folder))
        return false;
    app->installTranslator(translator.release());
    return true;
}

} // namespace

QLocale::Language choose(const QStringList &uiLanguages)
{
    // The first English or Chinese entry wins: "de-DE", "en-US", "zh-CN" gives English; a list
    // with neither, or an empty list, gives Chinese.
    for (const QString &name : uiLanguages) {
        const QLocale::Language language = QLocale(name).language();
        if (language == QLocale::English || language == QLocale::Chinese)
            return language;
    }
    return QLocale::Chinese;
}

void install(QCoreApplication *app, QLocale::Language language)
{
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (language == QLocale::English) {
        if (!installFile(app, QStringLiteral("tolvane_en"), QStringLiteral(":/i18n")))
            qCWarning(lcApp) << "the built-in English texts are missing; the window stays Chinese";
        // Qt's texts are written in English; its English catalogue only
        // refines them (plural forms), so its absence is no fault.
        if (!installFile(app, QStringLiteral("qtbase_en"), qtFolder))
            qCInfo(lcApp) << "Qt's English catalogue (qtbase_en) not found in" << qtFolder;
    } else if (!installFile(app, QStringLiteral("qtbase_zh_CN"), qtFolder)) {
        qCWarning(lcApp) << "Qt's Chinese texts (qtbase_zh_CN) not found in" << qtFolder
                         << "- install qt6-translations-l10n; Qt's own texts stay English";
    }
    qCInfo(lcApp).noquote() << "texts in" << QLocale::languageToString(language);
}

} // namespace UiLanguage
