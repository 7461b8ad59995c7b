#pragma once

#include <QAbstractListModel>
#include <QString>

namespace kv512 {

// The items "first" … "last" of a drop-down list of numbers (the 999 line
// numbers of the input jumps, the 1000 jog increments), made on demand
// instead of being stored item by item.
class NumberListModel : public QAbstractListModel
{
public:
    NumberListModel(int first, int last, QObject *parent = nullptr)
        : QAbstractListModel(parent)
        , m_first(first)
        , m_count(last - first + 1)
    {
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_count; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid() || index.row() >= m_count || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return QString::number(m_first + index.row());
    }

private:
    int m_first;
    int m_count;
};

} // namespace kv512
