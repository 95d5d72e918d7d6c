#pragma once

#include "kvr_script_global.h"

#include <QObject>

namespace kvr::scr {

// The file object of an engine, "kvr.io".
class KVR_SCRIPT_EXPORT io_object : public QObject
{
    Q_OBJECT

public:
    explicit io_object(QObject* parent = nullptr);
};

} // namespace kvr::scr
