#pragma once

#include "kvr_script_global.h"

#include <QObject>
#include <QString>

namespace kvr::scr {

// The script's log, "kvr.log": each slot writes one line of its level to the
// process-wide file logger and announces it through new_message.
class KVR_SCRIPT_EXPORT log : public QObject
{
    Q_OBJECT

public:
    explicit log(QObject* parent = nullptr);

public slots:
    void info(const QString& tag, const QString& message);
    void warning(const QString& tag, const QString& message);
    void error(const QString& tag, const QString& message);
    void debug(const QString& tag, const QString& message);

signals:
    void new_message(const QString& tag, const QString& message);
};

} // namespace kvr::scr
