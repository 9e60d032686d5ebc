#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QStringList>
#include <QVariant>

namespace TestDrops {

// Drop or clipboard data as the platform hands it over from another program:
// the bytes the sender wrote, not URLs parsed in this process.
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
        return hasFormat(format) ? QVariant(m_uriList) : QVariant();
    }

private:
    QByteArray m_uriList;
};

} // namespace TestDrops
