#pragma once

// PointStateFold: the route scan's state of one point from its stored result
// rows, on any thread. Each row is levelled by ResultStateEvaluator over parsed
// JSON and the worst known state is kept; the rows after the first alarm
// (priority 3) are not evaluated. These are the steps, and the answers, of the
// route controller's scan over MasterValuesAdapter.resultState.
//
// The options are those of a route-states read: "tag" (given to every row as
// its tag), "localRules" (tag -> rule record, as MasterValuesAdapter holds
// them) and "settings" (its stateSettings record: kvrdFallbackEnabled, the
// five colours, largeListLength), each read as ResultStateTools reads the
// script values.
//
// pointState answers the compact record {state, color, priority,
// hasExceedance, known, count}: priority is left out when the state is
// unknown (JSON has no NaN), and count is the number of rows given, evaluated
// or not.
//
// Threads. Any; a fold is not changed by its calls.

#include "vovezero/results/json_value_ops.h"
#include "vovezero/results/result_state_settings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace vovezero {

class PointStateFold
{
public:
    explicit PointStateFold(const QJsonObject& options);

    QJsonObject pointState(const QJsonArray& rows) const;

    // The settings record as ResultStateTools reads it: truthiness, String()
    // and Number() of its members.
    static ResultStateSettings settingsOf(const QJsonValue& record);

private:
    JsonValueOps m_ops;
    ResultStateSettings m_settings;
    QJsonValue m_localRules;
    QJsonValue m_tag;
};

} // namespace vovezero
