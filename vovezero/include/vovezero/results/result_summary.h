#pragma once

#include <QJsonArray>
#include <QString>

#include <cmath>
#include <limits>

namespace vovezero {

// The light summary of one result row that the records list shows, as
// ResultAdapter.normalizeSummary answers it (without rawResult, which the
// caller holds). toList() gives its members in that record's order, with a
// NaN statePriority as null; fieldNames() names them.
struct ResultSummary
{
    QString key;
    QString recordUuid;
    QString tag;
    QString pointName;
    QString measurementType;
    QString recordTime;
    QString recordFileName;
    double recordDuration = 0;
    double channelCount = 0;
    QString channelNames;
    QString recordComment;
    bool recordAvailable = true;
    bool diagnosticResultAvailable = false;
    bool hasExceedance = false;
    QString stateColor;
    double statePriority = std::numeric_limits<double>::quiet_NaN();
    bool stateKnown = false;

    QJsonArray toList() const;
    static const QStringList& fieldNames();
};

} // namespace vovezero
