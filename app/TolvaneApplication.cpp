#include "app/TolvaneApplication.h"

#include "app/Texts.h"
#include "core/Log.h"
#include "tolvane_version.h"

#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <QUrl>

#include <exception>
#include <memory>

TolvaneApplication::TolvaneApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setOrganizationName(QString::fromUtf8(TOLVANE_COMPANY_NAME));
    setOrganizationDomain(QUrl(QStringLiteral(TOLVANE_HOME_URL)).host());
    setApplicationVersion(QStringLiteral(TOLVANE_VERSION_STRING));
    setWindowIcon(QIcon(QStringLiteral(":/icons/tolvane.png")));
    setDesktopFileName(QStringLiteral(TOLVANE_APP_ID));
    m_title = titleFromExecutable(applicationFilePath());
    loadQtTranslations();
}

void TolvaneApplication::loadQtTranslations()
{
    // Qt's own texts (context menus, the folder chooser, message boxes) in
    // the window's language, whatever the user's locale.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        qCWarning(lcApp) << "Qt's Chinese texts (qtbase_zh_CN) not found in" << folder
                         << "- install qt6-translations-l10n; Qt's own texts stay English";
        return;
    }
    translator->setParent(this);
    installTranslator(translator.release());
}

QString TolvaneApplication::titleFromExecutable(const QString &executablePath)
{
    const QString name = QFileInfo(executablePath).completeBaseName();
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

bool TolvaneApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        showError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showError(Texts::unknownError());
    }
    return false;
}

void TolvaneApplication::showError(const QString &message)
{
    QMessageBox::critical(activeWindow(), m_title, message);
}
