#pragma once

#include "kvr_script_global.h"

#include <QObject>

namespace kvr::scr {

// The transform object of an engine, "kvr.math".
class KVR_SCRIPT_EXPORT math : public QObject
{
    Q_OBJECT

public:
    explicit math(QObject* parent = nullptr);
};

} // namespace kvr::scr
