#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QStringList>
#include <QVariant>

namespace TestDrops {

// Drop or clipboard data as the platform hands it over from another program:
// the bytes the sender wrote, not URLs parsed in this process, fetched anew
// on each request.
class PlatformMimeData : public QMimeData
{
public:
    explicit PlatformMimeData(QByteArray uriList) : m_uriList(std::move(uriList)) {}
    QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }
    bool hasFormat(const QString &format) const override
    {
        return format == QLatin1String("text/uri-list");
    }

protected:
    QVariant retrieveData(const QString &format, QMetaType) const override
    {
        if (!hasFormat(format))
            return {};
        // A copy, as a fetch from the other program is (and Qt makes URLs of
        // the bytes itself when urls() asks).
        return QByteArray(m_uriList.constData(), m_uriList.size());
    }

private:
    QByteArray m_uriList;
};

} // namespace TestDrops
