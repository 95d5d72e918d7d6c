#pragma once

#include "kvr_script_global.h"

#include <QObject>

namespace kvr::scr {

// The result table of an engine, "kvr.table"; emptied before every run.
class KVR_SCRIPT_EXPORT table : public QObject
{
    Q_OBJECT

public:
    explicit table(QObject* parent = nullptr);

public slots:
    void clear();
};

} // namespace kvr::scr
