/*
 * Keeps marker states by group and key in memory and mirrors them to a JSON file beside the
 * project. Two maps carry the data: m_states is what callers see, m_saved is what the file holds,
 * and they drift apart while saving is switched off. Changes go through setState() or
 * setSaveEnabled(), which mark a write as pending and start the timer; flush() then writes the
 * whole document. load() replaces everything for another project and bars writing when the
 * existing file cannot be read.
 */
#include "vovezero/session/marker_state_store.h"

#include "vovezero/session/sidecar_path.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace vovezero {

namespace {

// Limits edits, not reading: load() keeps other groups found in the file, states() returns them,
// and flush() writes them back.
bool isEditableGroup(const QString& group)
{
    return group == QLatin1String("spectrum") || group == QLatin1String("signal") ||
           group == QLatin1String("cascade");
}

// A missing list is fine and so is an empty array; a list of another type, or an element that is
// not an object, is a fault.
QString listFault(const QJsonObject& state, const QString& name)
{
    if (!state.contains(name))
        return {};
    const QJsonValue list = state.value(name);
    if (!list.isArray())
        return QStringLiteral("Неверный список маркеров.");
    for (const QJsonValue& marker : list.toArray()) {
        if (!marker.isObject())
            return QStringLiteral("Неверные параметры маркера.");
    }
    return {};
}

// The first fault of the outline of "states"; empty when it is sound.
QString outlineFault(const QJsonObject& states)
{
    // QJsonObject iterates its keys in sorted order.
    for (auto group = states.begin(); group != states.end(); ++group) {
        if (!group.value().isObject())
            return QStringLiteral("Неверная структура маркеров.");
        const QJsonObject entries = group.value().toObject();
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            if (!entry.value().isObject())
                return QStringLiteral("Неверная структура записи маркеров.");
            const QJsonObject state = entry.value().toObject();
            QString fault = listFault(state, QStringLiteral("harmonics"));
            if (fault.isEmpty())
                fault = listFault(state, QStringLiteral("bands"));
            if (!fault.isEmpty())
                return fault;
        }
    }
    return {};
}

} // namespace

MarkerStateStore::MarkerStateStore(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(flushDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &MarkerStateStore::flush);
}

QVariantMap MarkerStateStore::states(const QString& group) const
{
    return m_states.value(group).toMap();
}

// Ignored without a project path, with an empty key or for a group that is not editable. Setting
// an equal state again neither signals nor schedules a write, which also stops a view that echoes
// the change back.
void MarkerStateStore::setState(const QString& group, const QString& key, const QVariantMap& state)
{
    if (m_path.isEmpty() || key.isEmpty() || !isEditableGroup(group))
        return;
    QVariantMap groupStates = m_states.value(group).toMap();
    if (const auto it = groupStates.constFind(key); it != groupStates.cend() && it.value().toMap() == state)
        return;
    groupStates.insert(key, state);
    m_states.insert(group, groupStates);
    // With saving off the edit stays in m_states alone. Example: A is set with saving on, saving
    // goes off, then B is set. The file holds A, and a reload shows just A; switching saving on
    // before that copies both into m_saved.
    if (m_saveEnabled && m_writable) {
        QVariantMap saved = m_saved.value(group).toMap();
        saved.insert(key, state);
        m_saved.insert(group, saved);
        schedule();
    }
    emit stateChanged(group, key, state);
}

void MarkerStateStore::setSaveEnabled(bool enabled)
{
    if (m_path.isEmpty() || !m_writable || enabled == m_saveEnabled)
        return;
    m_saveEnabled = enabled;
    if (enabled)
        m_saved = m_states;
    // Switching off is written too, so that the choice survives a reload; the states in that
    // document are the ones saved before.
    schedule();
    emit saveEnabledChanged();
}

void MarkerStateStore::schedule()
{
    m_pending = true;
    // Starting a running timer restarts it, so a burst of edits ends in one write, flushDelayMs
    // after the last of them.
    m_timer.start();
}

bool MarkerStateStore::flush()
{
    m_timer.stop();
    // Nothing to write counts as success, so callers may flush at any moment.
    if (!m_pending || m_path.isEmpty())
        return true;
    if (!m_writable)
        return false;
    const QJsonObject document{{QStringLiteral("version"), 1},
                               {QStringLiteral("enabled"), m_saveEnabled},
                               {QStringLiteral("states"), QJsonObject::fromVariantMap(m_saved)}};
    const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);
    // Unbuffered, so that a short write shows in the count: a buffered save file
    // commits whatever its last flush managed to write.
    QSaveFile file(m_path);
    // A failed open or write skips commit(), and the save file then leaves the previous file as it
    // was.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size() &&
        file.commit()) {
        m_pending = false;
        setStorageError(QString());
        return true;
    }
    // m_pending stays set, so the next flush() tries again; the stopped timer does not do so by
    // itself until another change schedules it.
    setStorageError(QStringLiteral("Не удалось сохранить маркеры в %1: %2").arg(m_path, file.errorString()));
    return false;
}

void MarkerStateStore::load(const QString& projectPath)
{
    // A write still pending for the previous project is dropped here, not carried out. Whoever
    // needs it on disk has to call flush() before load().
    m_timer.stop();
    m_writable = true;
    m_saveEnabled = false;
    m_pending = false;
    m_states.clear();
    m_saved.clear();
    setStorageError(QString());
    m_path = projectPath.isEmpty() ? QString() : sidecarPath(projectPath, QStringLiteral(".markers.json"));

    QFile file(m_path);
    if (!m_path.isEmpty() && file.exists()) {
        QString reason;
        if (!file.open(QIODevice::ReadOnly)) {
            reason = file.errorString();
        } else if (file.size() > maxFileBytes) {
            reason = QStringLiteral("Файл маркеров превышает допустимый размер 32 МБ.");
        } else {
            QJsonParseError parse;
            const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parse);
            const QJsonObject root = json.object();
            // A missing "version" reads as 0 and is refused like any other number than 1.
            // "enabled" must be a real boolean, as a guessed default could switch saving on or off
            // unasked.
            if (parse.error != QJsonParseError::NoError || !json.isObject() ||
                root.value(QStringLiteral("version")).toInt() != 1 ||
                !root.value(QStringLiteral("states")).isObject() ||
                !root.value(QStringLiteral("enabled")).isBool()) {
                reason = QStringLiteral("Повреждён или не поддерживается формат файла маркеров.");
            } else {
                const QJsonObject states = root.value(QStringLiteral("states")).toObject();
                reason = outlineFault(states);
                if (reason.isEmpty()) {
                    m_saveEnabled = root.value(QStringLiteral("enabled")).toBool();
                    // Taken over only after the whole outline was checked, so a faulty file leaves
                    // both maps empty, not half filled.
                    m_saved = states.toVariantMap();
                    m_states = m_saved;
                }
            }
        }
        if (!reason.isEmpty()) {
            // Blocks setSaveEnabled() and the scheduling in setState(), so the unreadable file
            // stays for the user to rescue. Edits still work in memory.
            m_writable = false;
            setStorageError(
                QStringLiteral("Не удалось загрузить %1: %2 Файл не будет перезаписан.").arg(m_path, reason));
        }
    }
    // Sent even when the flag has the same value as before. Loaded states raise no stateChanged,
    // so views have to read states() again.
    emit saveEnabledChanged();
}

void MarkerStateStore::setStorageError(const QString& text)
{
    if (text == m_storageError)
        return;
    m_storageError = text;
    emit storageErrorChanged();
}

} // namespace vovezero
