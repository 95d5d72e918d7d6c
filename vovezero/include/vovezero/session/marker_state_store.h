#pragma once

// The harmonic and band marker states of the open project, kept in the
// sidecar ".markers.json": {"version": 1, "enabled": bool, "states": {group:
// {key: state}}}, written indented and whole.
//
// Two maps: the states the UI sees, and the saved states that the next flush
// writes; the second follows the first only while saving is switched on.
// Every change that has to reach the file sets the pending flag and restarts
// a 750 ms single-shot timer, so a burst of edits gives one write after the
// last. The groups "spectrum", "signal" and "cascade" can be changed; other
// groups of a loaded file are kept and written back.
//
// A file that cannot be opened, is too large, has another version or a broken
// outline makes the storage unwritable until the next load: saving cannot be
// switched on, changes stay in memory and a flush with something pending
// fails, so the file is never overwritten. GUI thread.

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

namespace vovezero {

class MarkerStateStore : public QObject
{
    Q_OBJECT

public:
    static constexpr int flushDelayMs = 750;
    static constexpr qint64 maxFileBytes = 33554432;

    explicit MarkerStateStore(QObject* parent = nullptr);

    // The states of a group; empty for an unknown group.
    QVariantMap states(const QString& group) const;
    // Ignored without a project, for an empty key, for a group other than the
    // three, and for a state equal to the stored one.
    void setState(const QString& group, const QString& key, const QVariantMap& state);
    bool saveEnabled() const { return m_saveEnabled; }
    void setSaveEnabled(bool enabled);
    QString storageError() const { return m_storageError; }
    bool writable() const { return m_writable; }
    bool pending() const { return m_pending; }
    bool flushScheduled() const { return m_timer.isActive(); }
    // The marker file of the current project; empty without one.
    QString path() const { return m_path; }

    // Writes the saved states when something is pending; true when nothing was
    // pending, there is no project or the file was written.
    bool flush();
    // Resets everything and reads the marker file of `projectPath` (empty: no project).
    void load(const QString& projectPath);

signals:
    void saveEnabledChanged();
    void storageErrorChanged();
    void stateChanged(const QString& group, const QString& key, const QVariantMap& state);

private:
    void setStorageError(const QString& text);
    void schedule();

    QString m_path;
    QVariantMap m_states;
    QVariantMap m_saved;
    bool m_saveEnabled = false;
    bool m_pending = false;
    bool m_writable = true;
    QString m_storageError;
    QTimer m_timer;
};

} // namespace vovezero
