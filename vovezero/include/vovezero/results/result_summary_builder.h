#pragma once

// ResultSummaryBuilder: ResultAdapter.normalizeSummary over parsed JSON, so
// that a records read can summarise its rows on the pool. Values are read as
// script reads them (JsonValueOps); the state comes from ResultStateEvaluator
// over the same rules and settings as MasterValuesAdapter.resultState, and a
// row without a known state falls back to its largest scalar against the
// spectrum, configured or default threshold, as the adapter does.
//
// Where the script's answer depends on what parsed JSON does not keep, the
// builder declines and the caller asks the script: a result text that
// JSON.parse may refuse or read as a plain value (the adapter then warns), a
// "__proto__" key anywhere in the row (script data members of that name
// differ between a parsed text and a converted row), and a threshold search
// whose answer depends on the order of a record's members (parsed JSON keeps
// them sorted, script in insertion order).
//
// Threads. Any; a builder keeps only its settings.

#include "vovezero/results/json_value_ops.h"
#include "vovezero/results/result_state_settings.h"
#include "vovezero/results/result_summary.h"

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace vovezero {

class ResultSummaryBuilder
{
public:
    enum class Outcome
    {
        // The row is not truthy: the script answers null.
        NoRow,
        Built,
        // Only the script can answer this row as it does today.
        Declined
    };

    struct Answer
    {
        Outcome outcome = Outcome::NoRow;
        ResultSummary summary;
    };

    ResultSummaryBuilder() = default;
    // The options a records request carries: {localRules, settings (the
    // record of ResultStateTools.resultState), defaultExceedanceThreshold,
    // largeListLength}.
    explicit ResultSummaryBuilder(const QJsonObject& options);

    Answer build(const QJsonValue& row, const QJsonValue& fallbackPointName) const;

private:
    ResultStateSettings m_stateSettings;
    QJsonValue m_localRules = QJsonObject();
    double m_defaultThreshold = 10;
    double m_largeListLength = 1048576;
};

} // namespace vovezero
