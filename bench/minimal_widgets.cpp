// The yardstick for Tolvane's start-up: the least a Qt Widgets program does to
// show a window of the same size with one line of text. Options add, one by
// one, what Tolvane's window needs on top, so the bench can say where the
// difference goes:
//   --cjk          a Chinese line in the window's Song face (the installed
//                  ones of Tolvane's list), drawn from the face's bitmaps
//                  where it carries them (as Tolvane at scale 1)
//   --status-font  and one in the platform's status-bar font, as the status bar
//                  (its Chinese from the Song face; unhinted where the Song
//                  line is drawn from bitmaps)
//   --skin FILE    and the skin's style sheet on the application

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QRawFont>
#include <QVBoxLayout>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    QWidget window;
    window.setFixedSize(432, 149);
    auto *layout = new QVBoxLayout(&window);
    bool songBitmaps = false;
    if (args.contains(QStringLiteral("--cjk"))) {
        // The installed ones among Tolvane's Song faces, as Tolvane asks.
        QStringList installed = QFontDatabase::families();
        for (QString &family : installed)
            family = family.section(QLatin1String(" ["), 0, 0);
        QStringList families;
        for (const char *family : {"宋体", "SimSun", "AR PL UMing CN", "Noto Serif CJK SC"}) {
            if (installed.contains(QString::fromUtf8(family), Qt::CaseInsensitive))
                families.append(QString::fromUtf8(family));
        }
        QFont song;
        song.setFamilies(families);
        song.setPixelSize(14);
        // Any bitmap table counts here; Tolvane also asks for a 14 px strike.
        songBitmaps =
            app.devicePixelRatio() == 1.0 && !QRawFont::fromFont(song).fontTable("EBLC").isEmpty();
        if (songBitmaps)
            song.setStyleStrategy(QFont::NoAntialias);
        window.setFont(song);
        layout->addWidget(new QLabel(QStringLiteral("保存位置 请先拖入或选择要保存的文件位置")));
    } else {
        layout->addWidget(new QLabel(QStringLiteral("Minimal")));
    }
    if (args.contains(QStringLiteral("--status-font"))) {
        auto *status = new QLabel(QStringLiteral("已复制0个文件 还有0个文件"));
        // Every property marked as set, so neither the window's font nor a
        // style sheet's font resolution wins; Chinese the platform's face
        // lacks comes from the window's Song face (as Tolvane's status bar does).
        const QFont platform = QApplication::font("QStatusBar");
        QStringList families =
            platform.families().isEmpty() ? QStringList{platform.family()} : platform.families();
        if (args.contains(QStringLiteral("--cjk"))) {
            const QString resolved = QFontInfo(platform).family();
            if (!families.contains(resolved))
                families.append(resolved);
            families.append(window.font().families());
        }
        QFont font;
        font.setFamilies(families);
        if (platform.pixelSize() > 0)
            font.setPixelSize(platform.pixelSize());
        else
            font.setPointSizeF(platform.pointSizeF());
        font.setWeight(platform.weight());
        font.setStyle(platform.style());
        font.setStyleStrategy(platform.styleStrategy());
        if (songBitmaps)
            font.setHintingPreference(QFont::PreferNoHinting);
        status->setFont(font);
        layout->addWidget(status);
    }
    // After the widgets, as Tolvane's skin comes: set before, a style sheet
    // would keep the window's font from reaching its children.
    const qsizetype skin = args.indexOf(QStringLiteral("--skin"));
    if (skin > 0 && skin + 1 < args.size()) {
        QFile file(args.at(skin + 1));
        if (file.open(QIODevice::ReadOnly))
            app.setStyleSheet(QString::fromUtf8(file.readAll()));
    }
    window.show();
    return app.exec();
}
