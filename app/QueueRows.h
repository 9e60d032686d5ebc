#pragma once

#include <QIdentityProxyModel>

// The queue as the list shows it. A failed entry carries its reason as the
// accessible description, which a screen reader reads with the row, and in
// its tooltip below the whole path.
class QueueRows : public QIdentityProxyModel
{
    Q_OBJECT

public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override;
};
