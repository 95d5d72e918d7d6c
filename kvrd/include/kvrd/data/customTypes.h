#pragma once

#include "kvrd/kvrd_global.h"

#include <QObject>

// Enumerations of the project model that travel in signals and reach QML.
namespace kvrd {
namespace customTypes {
Q_NAMESPACE_EXPORT(KVRD_EXPORT)

// State of an opened acquisition device. The first five follow the status
// codes a driver reports; DRIVER_NOT_FOUND is never entered (an unknown driver
// id gives INIT_FAILED). A fixed underlying type keeps any stored value defined.
enum ADCState : int
{
    IDLE = 0,
    INIT_IN_PROGRESS = 1,
    OK = 2,
    INIT_FAILED = 3,
    FAILED = 4,
    DRIVER_NOT_FOUND = 5,
};
Q_ENUM_NS(ADCState)

// Source of a speed reference; stored values outside the table are kept.
enum tachoState : int
{
    fromSignal = 0,
    manual = 1,
    fromInfo = 2,
};
Q_ENUM_NS(tachoState)

// Where a recording's file lives: in the point's recording folder of the
// project, or elsewhere, where it is kept (a link).
enum recordType : int
{
    localFile = 0,
    link = 1,
};
Q_ENUM_NS(recordType)

} // namespace customTypes
} // namespace kvrd
