#pragma once

// WAV recordings made elsewhere brought into a point of the open project:
// the inspection of one file before import, the import of a list of files
// (copied into the point's folder through a temporary name, or registered
// where they lie as links) and of a folder's WAV files. Runs on the GUI
// thread of the session; keeps no state beyond one call.

#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

class ProjectEditor;
class ProjectHost;
class RecorderController;

class RecordImport
{
public:
    // The recorder may be null.
    RecordImport(ProjectHost& session, ProjectEditor* editor, RecorderController* recorder)
        : m_session(session), m_editor(editor), m_recorder(recorder)
    {
    }

    // Describes the file and its sidecar; nothing in the project changes.
    static QVariantMap inspect(const QUrl& file);
    QVariantMap importFiles(const QString& pointUuid, const QVariantList& files, bool copy,
                            const QVariantMap& values);
    QVariantMap importFolder(const QString& pointUuid, const QUrl& folder, bool copy, bool recursive);

private:
    ProjectHost& m_session;
    ProjectEditor* m_editor;
    RecorderController* m_recorder;
};
