#pragma once

// The records browser's operations on the recordings of one point of the
// session's open project: metadata, its edit, the re-read from the files, the
// rescan of the point's folders, the deletion of one or all recordings with
// their results, and showing a recording's folder. Every change reaches the
// project database at once and is confirmed; the session then announces it.
//
// Files of a local recording are removed or given a sidecar only when its
// stored file name is a plain name inside the point's own folder
// (RecordFiles::mayTouchLocalFile); a link's files are never removed.

#include <QVariantMap>

class ProjectEditor;
class ProjectHost;
class RecorderController;

class PointRecords
{
public:
    // The editor and the recorder may be null.
    PointRecords(ProjectHost& session, ProjectEditor* editor, RecorderController* recorder)
        : m_session(session), m_editor(editor), m_recorder(recorder)
    {
    }

    QVariantMap metadata(const QVariantMap& reference) const;
    QVariantMap update(const QVariantMap& reference, const QVariantMap& values);
    QVariantMap reread(const QVariantMap& reference);
    QVariantMap rescan(const QString& pointUuid);
    QVariantMap remove(const QVariantMap& reference);
    QVariantMap removeAll(const QString& pointUuid);
    bool showDirectory(const QVariantMap& reference) const;

private:
    bool exchangeBusy() const;
    void refreshRecorder();

    ProjectHost& m_session;
    ProjectEditor* m_editor;
    RecorderController* m_recorder;
};
