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

// Kind of a node of the object tree. Stored values outside the table are
// kept; such a node gets no icon and may be placed nowhere.
enum nodeType : int
{
    group = 0,
    object = 1,
    point = 2,
};
Q_ENUM_NS(nodeType)

// Kind of an object node: it chooses the object's default diagnostic script,
// its icon and which of its mechanical parameters apply.
enum objectType : int
{
    noType = 0,
    slidingBearing = 1,
    rollingBearing = 2,
    ballscrew = 3,
    gearTransmission = 4,
    beltDrive = 5,
    chainBeltDrive = 6,
    pump = 7,
    planetaryGear = 8,
    turbine = 9,
    electricalEngine = 10,
};
Q_ENUM_NS(objectType)

} // namespace customTypes
} // namespace kvrd
