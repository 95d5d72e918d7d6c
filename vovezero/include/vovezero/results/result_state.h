#pragma once

#include <QString>

#include <cmath>
#include <limits>

namespace vovezero {

// The traffic-light state of one diagnostic result, as ResultStateEvaluator
// answers it over values of type Value (QJsonValue or QJSValue). Its record
// form has the members state, color, priority (NaN when unknown, else 0..3),
// hasExceedance, known and source (null or {definition, value, ab, bc, cd}
// and, for a local rule, local: true), then knownCount and disabled when set,
// in this order.
template <class Value>
struct ResultState
{
    QString state;
    QString color;
    double priority = std::numeric_limits<double>::quiet_NaN();

    bool hasSource = false;
    Value definition;
    double value = std::numeric_limits<double>::quiet_NaN();
    double ab = std::numeric_limits<double>::quiet_NaN();
    double bc = std::numeric_limits<double>::quiet_NaN();
    double cd = std::numeric_limits<double>::quiet_NaN();
    bool local = false;

    bool hasKnownCount = false;
    double knownCount = 0;
    bool hasDisabled = false;
    bool disabled = false;

    bool hasExceedance() const { return priority >= 1; }
    bool known() const { return !std::isnan(priority); }
};

} // namespace vovezero
