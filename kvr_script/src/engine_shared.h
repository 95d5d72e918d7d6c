#pragma once

#include <QJSValue>
#include <QJsonObject>
#include <QObject>
#include <QQmlEngine>

namespace kvr::scr::detail {

// What the engine's sources share. The engine is split by concern over
// engine.cpp (runs, options, results), engine_channels.cpp (channels, devices
// and the watch list), engine_modules.cpp (modules, timers, folders),
// engine_factories.cpp (the analysis factories) and engine_statistics.cpp
// (array statistics); only the factories' file knows the analysis kinds.

// The tag of the engine's log entries.
inline constexpr char script_tag[] = "script";

inline QJSValue null_value()
{
    return QJSValue(QJSValue::NullValue);
}

// Sets the enumerations of the classes scripts configure on the script's
// "kvr" object, as named constants.
void add_enumerations(QJSValue& kvr, QQmlEngine& js);

// The state entry {name: value} of a window measure (a
// kvr::math::instant::value).
void instant_state(QObject* measure, QJsonObject& entry);

} // namespace kvr::scr::detail
