#pragma once

#include "kvr_script_global.h"

#include <QObject>
#include <QPointer>

namespace kvr::scr::detail {

class q327_measurement;

// Exclusive hold of one controller: a child of the controller's device that
// names the measurement currently driving it.
class KVR_SCRIPT_EXPORT q327_measurement_lease : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    QPointer<q327_measurement> holder;
};

} // namespace kvr::scr::detail
