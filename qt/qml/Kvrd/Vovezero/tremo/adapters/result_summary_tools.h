#pragma once

#include <QJSValue>
#include <QJsonValue>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// ResultSummaryTools (a singleton of Kvrd.Vovezero): what a records read needs
// to summarise its rows in C++ as ResultAdapter.normalizeSummary does
// (vovezero::ResultSummaryBuilder), and the member names of the summaries it
// answers as lists. GUI thread only.
namespace vovezero {

class ResultSummaryTools : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The members of a summary list, in normalizeSummary's order.
    Q_PROPERTY(QStringList summaryFieldNames READ summaryFieldNames CONSTANT)

public:
    explicit ResultSummaryTools(QObject* parent = nullptr);

    QStringList summaryFieldNames() const;

    // The request options {localRules, settings, defaultExceedanceThreshold,
    // largeListLength} as JSON, or null when the rules or settings hold what
    // JSON does not carry alike (undefined, non-finite numbers, functions,
    // objects other than plain records and lists, a "__proto__" key).
    Q_INVOKABLE QJSValue requestOptions(const QJSValue& localRules, const QJSValue& settings,
                                        double defaultExceedanceThreshold, double largeListLength);

private:
    std::optional<QJsonValue> exactJson(const QJSValue& value, int depth) const;

    QJSValue m_objectPrototype;
};

} // namespace vovezero
