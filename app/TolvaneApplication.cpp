#include "app/TolvaneApplication.h"

#include "app/Texts.h"
#include "app/UiLanguage.h"
#include "core/Log.h"
#include "core/System.h"
#include "tolvane_version.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QImageReader>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <QUrl>

#include <exception>

namespace {

// Watches one window until its first paint, then goes.
class FirstPaint : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // In the event loop's next pass, after the paint.
            QTimer::singleShot(0, &System::returnFreedHeap);
            deleteLater();
        }
        return false;
    }
};

} // namespace

TolvaneApplication::TolvaneApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setOrganizationName(QString::fromUtf8(TOLVANE_COMPANY_NAME));
    setOrganizationDomain(QUrl(QStringLiteral(TOLVANE_HOME_URL)).host());
    setApplicationVersion(QStringLiteral(TOLVANE_VERSION_STRING));
    setWindowIcon(builtInIcon());
    setDesktopFileName(QStringLiteral(TOLVANE_APP_ID));
    m_title = titleFromExecutable(applicationFilePath());
    // Before any window: texts are looked up as widgets are made.
    const QLocale::Language language = UiLanguage::choose(QLocale().uiLanguages());
    UiLanguage::install(this, language);
    if (language == QLocale::Chinese)
        checkChineseFont();
}

void TolvaneApplication::returnFreedHeapAfterFirstPaint(QWidget *window)
{
    window->installEventFilter(new FirstPaint(window));
}

QIcon TolvaneApplication::builtInIcon()
{
    // Read as the PNG it is: left to guess the format, Qt loads every image
    // plug-in to ask it first, milliseconds of the start-up.
    QImageReader reader(QStringLiteral(":/icons/tolvane.png"), "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (image.isNull())
        qCWarning(lcApp) << "the window icon cannot be read:" << reader.errorString();
    return QIcon(QPixmap::fromImage(image));
}

void TolvaneApplication::checkChineseFont()
{
    // Without one every text of the window is a row of empty boxes, and the
    // window cannot say why.
    if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty())
        qCWarning(lcApp) << "no Chinese font is installed, so the window's texts show as empty "
                            "boxes; install one: apt install fonts-noto-cjk";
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
