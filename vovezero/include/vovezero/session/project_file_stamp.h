#pragma once

#include <QDateTime>
#include <QString>

namespace vovezero {

// One file seen by the open check: what it looked like when it was read.
struct ProjectFileStamp
{
    QString path;
    qint64 size = 0;
    QDateTime modified;
};

} // namespace vovezero
