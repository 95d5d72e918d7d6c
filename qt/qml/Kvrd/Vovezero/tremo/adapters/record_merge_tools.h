#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// RecordMergeTools (a singleton of Kvrd.Vovezero): the records controller's
// row work over lists of thousands of rows in C++, with the controller's
// answers: the merge of a load's rows into the rows held (applyLoadedResults)
// and the order of the summaries (finishSummaryBuild). Rows are read through
// the engine (String() of each member, trim as script trims), and where the
// controller's own reading is needed (a row without its record and result
// ids, a time that is no valid timestamp) its function is called. GUI thread
// only.
namespace vovezero {

class RecordMergeTools : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit RecordMergeTools(QObject* parent = nullptr);

    // The rows held (`existing`, with their ready summaries `existingReady`)
    // and a load's rows (`incoming`, `incomingReady`), each taken where
    // `accepts` (a function, or null for every row) answers true: a plain
    // recording gives way to a result row of the same recording, a result
    // already held is replaced in its place, a new one is appended.
    // `resultKeyPart(row)` answers the result part of the identity of a row
    // without both ids. Answers {merged, mergedReady, added}; a ready entry
    // counts for its row only when its `row` is that row.
    Q_INVOKABLE QJSValue merge(const QJSValue& existing, const QJSValue& existingReady,
                               const QJSValue& incoming, const QJSValue& incomingReady,
                               const QJSValue& accepts, const QJSValue& resultKeyPart);

    // The positions of the first `count` summaries in list order: rows with a
    // diagnostic result first, newest first within each group (both times
    // valid: by timestamp; else `compareNewestFirst(left, right)`), then by
    // position.
    Q_INVOKABLE QJSValue newestFirstOrder(const QJSValue& summaries, int count,
                                          const QJSValue& compareNewestFirst);
};

} // namespace vovezero
