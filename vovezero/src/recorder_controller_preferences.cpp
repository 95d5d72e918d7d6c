// Measurement preferences in the project's vovezero settings. Until they land
// the preferences stay empty and nothing is written.

#include "vovezero/recorder_controller.h"

void RecorderController::loadMeasurementPreferences()
{
    const bool changed = !m_measurementPreferences.isEmpty() || !m_preferencesError.isEmpty();
    m_measurementPreferences.clear();
    m_preferencesError.clear();
    if (changed)
        emit preferencesChanged();
}

void RecorderController::saveMeasurementPreferences() {}

void RecorderController::setMeasurementPreference(const QString& key, const QVariant& value)
{
    Q_UNUSED(key);
    Q_UNUSED(value);
}
