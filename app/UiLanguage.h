#pragma once

#include <QLocale>
#include <QStringList>

class QCoreApplication;

// The language of the window's texts. They are written in Chinese; an English
// translation is built in.
namespace UiLanguage {

// English when the desktop's languages (QLocale::uiLanguages(), most wanted
// first) name English before any Chinese; Chinese otherwise, for the C locale
// and for languages without a translation too.
QLocale::Language choose(const QStringList &uiLanguages);

// Installs on `app` the translations for `language`: Tolvane's own (built in)
// and Qt's for its context menus and dialogs (from Qt's translations folder).
void install(QCoreApplication *app, QLocale::Language language);

} // namespace UiLanguage
