// Measurement preferences: the "measurements" object of the project's
// vovezero settings. Loaded and repaired when a project is attached, merged
// into the stored object and written at once on every accepted change.

#include "vovezero/recorder/recorder_controller.h"
#include "vovezero/session/project_host.h"

#include <QVariantList>

#include <algorithm>

namespace {

// These strings are the names used in the stored settings. Changing one makes values saved under
// the old name unreadable.
const QString measurementsKey = QStringLiteral("measurements");
const QString compactModeKey = QStringLiteral("compactMode");
const QString analysisCompactModeKey = QStringLiteral("analysisCompactMode");
const QString durationSecondsKey = QStringLiteral("durationSeconds");
const QString durationModeKey = QStringLiteral("durationMode");
const QString commentKey = QStringLiteral("comment");
const QString routeKey = QStringLiteral("route");
const QString previewPortsKey = QStringLiteral("previewPorts");
const QString lastRecordKey = QStringLiteral("lastRecord");
const QString recordWarningsKey = QStringLiteral("recordWarnings");

// The duration limits are applied in two ways: loading clamps a stored value into the range, while
// setMeasurementPreference() refuses one outside it.
constexpr int minimumDuration = 1;
constexpr int maximumDuration = 86400;
constexpr qsizetype maximumCommentUnits = 4096;

bool knownDurationMode(const QString& mode)
{
    return mode == QLatin1String("point") || mode == QLatin1String("custom") ||
           mode == QLatin1String("continuous");
}

// The first 4096 UTF-16 units, one fewer when the cut would leave a high
// surrogate without its low half.
QString cutComment(const QString& text)
{
    if (text.size() <= maximumCommentUnits)
        return text;
    qsizetype length = maximumCommentUnits;
    // The unit at index 4095 is the last one kept. If it is a high surrogate, its partner at index
    // 4096 is cut off, so only 4095 units remain.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

} // namespace

// Without a project or session the map is empty and every value falls to its default. Repairs are
// made in memory only; they reach the stored settings with the next save.
void RecorderController::loadMeasurementPreferences()
{
    const QVariantMap m =
        m_project && m_session ? m_session->vovezeroSettings().value(measurementsKey).toMap() : QVariantMap();
    bool converts = false;
    const int seconds = m.value(durationSecondsKey).toInt(&converts);
    const QString mode = m.value(durationModeKey).toString();
    // A missing duration becomes 10. A stored one is clamped: 100000 gives 86400, while 0 or text
    // that is no number gives 1. An unknown mode falls back to "point".
    m_measurementPreferences = QVariantMap{
        {compactModeKey, m.value(compactModeKey, true).toBool()},
        {analysisCompactModeKey, m.value(analysisCompactModeKey, false).toBool()},
        {durationSecondsKey, m.contains(durationSecondsKey)
                                 ? std::clamp(converts ? seconds : 0, minimumDuration, maximumDuration)
                                 : 10},
        {durationModeKey, knownDurationMode(mode) ? mode : QStringLiteral("point")},
        {commentKey, m.value(commentKey).toString()},
        {routeKey, m.value(routeKey).toMap()},
    };
    m_lastRecord = m.value(lastRecordKey).toMap();
    m_recordWarnings.clear();
    const QVariantMap warnings = m.value(recordWarningsKey).toMap();
    for (auto it = warnings.cbegin(); it != warnings.cend(); ++it)
        m_recordWarnings.insert(it.key(), it.value().toString());
    m_previewPorts.clear();
    const QVariantMap ports = m.value(previewPortsKey).toMap();
    for (auto it = ports.cbegin(); it != ports.cend(); ++it) {
        // Elements that are no number or are negative are dropped one by one, so a damaged entry
        // does not cost the device its other ports.
        QSet<int> set;
        for (const QVariant& element : it.value().toList()) {
            bool ok = false;
            const int port = element.toInt(&ok);
            if (ok && port >= 0)
                set.insert(port);
        }
        m_previewPorts.insert(it.key(), set);
    }
    m_preferencesError.clear();
    emit preferencesChanged();
    emit stateChanged();
}

// Writes the whole state of the preferences, not just the last change. It does nothing while a
// route is being restored, so callers need not check for that.
void RecorderController::saveMeasurementPreferences()
{
    if (!m_project || m_restoringRoute)
        return;
    // The current settings are read first and overlaid, so keys this class does not know survive
    // in both the outer and the inner object.
    QVariantMap settings = m_session->vovezeroSettings();
    QVariantMap measurements = settings.value(measurementsKey).toMap();
    for (auto it = m_measurementPreferences.cbegin(); it != m_measurementPreferences.cend(); ++it)
        measurements.insert(it.key(), it.value());
    QVariantMap ports;
    for (auto it = m_previewPorts.cbegin(); it != m_previewPorts.cend(); ++it) {
        // Sorted so that the same set of ports always produces the same stored list.
        QList<int> sorted(it.value().cbegin(), it.value().cend());
        std::sort(sorted.begin(), sorted.end());
        QVariantList list;
        list.reserve(sorted.size());
        for (int port : sorted)
            list.append(port);
        ports.insert(it.key(), list);
    }
    // Ports and warnings are replaced as a whole, not merged, so entries removed from memory also
    // vanish from the stored settings.
    measurements.insert(previewPortsKey, ports);
    measurements.insert(lastRecordKey, m_lastRecord);
    QVariantMap warnings;
    for (auto it = m_recordWarnings.cbegin(); it != m_recordWarnings.cend(); ++it)
        warnings.insert(it.key(), it.value());
    measurements.insert(recordWarningsKey, warnings);
    settings.insert(measurementsKey, measurements);
    QString error;
    // The error text doubles as the mark of a failed write: setMeasurementPreference() looks at it
    // to decide on another try.
    if (m_session->writeVovezeroSettings(settings, &error))
        m_preferencesError.clear();
    else
        m_preferencesError = tr("Не удалось сохранить настройки измерений: %1").arg(error);
    emit preferencesChanged();
}

// Accepts only the keys tested below. An unknown key, an unknown mode or a duration out of range
// is ignored without an error. The route is kept in the same map but cannot be set here.
void RecorderController::setMeasurementPreference(const QString& key, const QVariant& value)
{
    if (!m_project)
        return;
    QVariant stored;
    if (key == compactModeKey || key == analysisCompactModeKey) {
        stored = value.toBool();
    } else if (key == durationSecondsKey) {
        bool ok = false;
        const int seconds = value.toInt(&ok);
        if (!ok || seconds < minimumDuration || seconds > maximumDuration)
            return;
        stored = seconds;
    } else if (key == durationModeKey) {
        const QString mode = value.toString();
        if (!knownDurationMode(mode))
            return;
        stored = mode;
    } else if (key == commentKey) {
        stored = cutComment(value.toString());
    } else {
        return;
    }
    // Compared after conversion and cutting, so an overlong comment whose kept part is unchanged
    // causes no write. If the last write failed, setting the same value again repeats the save.
    if (m_measurementPreferences.value(key) == stored) {
        if (!m_preferencesError.isEmpty())
            saveMeasurementPreferences();
        return;
    }
    m_measurementPreferences.insert(key, stored);
    saveMeasurementPreferences();
}
