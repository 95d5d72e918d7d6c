#pragma once

// TrendRecordRows: the rows of a records list that take part in a
// TrendController.rebuild, read from the list model in C++ (its roles, as
// script reads them on the list's row objects): each row of the selected tag
// whose time is a finite number, with the fields its trend points carry. The
// time is the row's recordTimestamp as a number when its recordTimeValid is
// exactly true, else the answer of the controller's `timestamp` function for
// its recordTime. Values are converted as script converts them (String,
// Number, Boolean). Script reads `count` and `positions` (the rows'
// positions in the list) to take each row's scalar values, and `fields` to
// make points.
//
// Threads. The engine's thread only.

#include <QAbstractItemModel>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QString>

namespace vovezero::charts {

class TrendRecordRows : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count CONSTANT)

public:
    // Each field of a point that a row gives, in the order of `fields`.
    struct Row
    {
        int position = 0;
        double time = 0;
        QString key;
        QString tag;
        bool hasExceedance = false;
        QString stateColor;
        double statePriority = 0;
        QString recordTime;
    };

    explicit TrendRecordRows(QObject* parent = nullptr);
    ~TrendRecordRows() override;

    // The rows of `model` under `selectedTag` (every tag when empty); false
    // when the model is not a list model, and the caller reads the rows.
    bool read(QJSEngine* engine, const QAbstractItemModel* model, const QString& selectedTag,
              const QJSValue& timestamp);

    int count() const { return int(m_rows.size()); }
    const QList<Row>& rows() const { return m_rows; }
    QList<double> times() const;
    QList<QString> keys() const;

    // The rows' positions in the list, as a script list.
    Q_INVOKABLE QJSValue positions() const;
    // The point fields of every row, six a row: tag, hasExceedance,
    // stateColor, statePriority, recordKey, recordTime; the recordIndex is
    // the row's position.
    Q_INVOKABLE QJSValue fields() const;

private:
    QList<Row> m_rows;
};

} // namespace vovezero::charts
