#pragma once

#include "vovezero/session/project_session.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

// The program's own session for UI tests that need its real services (file
// writes, the input filter, background tasks, maintenance, the result bridge)
// in place of the fake. Registered as RealProjectSession of
// "Kvrd.Vovezero.Testing" 1.0. A test file that declares one with the id
// "projectSession" shadows the root-context fake for the components it
// creates; its real bridge is `bridge` (the root context's "kvrd" stays the
// fake), beside the session's own `recorder`, `diagnosticRunner` and `editor`.
//
// Fixture projects are made by the system's own code in a private temporary
// folder of the session, a new folder for each.
class TestProjectSession : public ProjectSession
{
    Q_OBJECT
    Q_PROPERTY(QString fixtureFolder READ fixtureFolder CONSTANT)
    Q_PROPERTY(QObject* bridge READ bridgeObject CONSTANT)

public:
    explicit TestProjectSession(QObject* parent = nullptr);

    QString fixtureFolder() const { return m_dir.path(); }

    // Closes the open project, then makes and opens the results fixture:
    // editor.createProject ("Plant", with the W460 example), the device
    // "Stand" (the stream driver "Rivulet" at 127.0.0.1:7000::0, not mobile,
    // channels at ports 0 and 1), the group "Station" at
    // the top with the object "Pump" and its points "P0" and "P1" on the
    // device; two 2 s recordings per point (two channels at 1000 Hz, sines
    // through TestFiles.writeSineRecording) imported with importRecordFiles
    // for diagnostics; the script scripts/fixture.js (one interval: the scalar
    // "rms", the short series "spectrum" and the plot "Spectrum"), run by the
    // real DiagnosticRunner as batches under the tags "T1" and "T2" over both
    // points; then saved and opened again from its files.
    //
    // Answers {success, error, path, objectUuid, groupUuid, deviceUuid,
    // points: {P0, P1}, records: {P0: [uuid, uuid], P1: [...]}, tags} with
    // UUIDs in braces, as the tree and the stored results hold them. Waits
    // for the batches in a nested event loop.
    Q_INVOKABLE QVariantMap openResultsFixture();
    // Adds result rows to the open project's database, each a map
    // {objectUUID, pointUUID, recordUUID, tag, resultJSON (text, "{}" when
    // absent), recordDate (ISO text, also the calculation date)}; answers the
    // number written, 0 without a project.
    Q_INVOKABLE int insertPointResults(const QVariantList& rows);
    // Writes `seconds` of sines (50 and 120 Hz at 1000 Hz, channel c scaled by
    // 1 + c / 4) on `channels` channels into `path` (".wav" appended unless
    // present, folders created) through the system's WAV writer, which also
    // writes the recording's ".info" sidecar; answers the WAV's path, empty
    // when the WAV or its sidecar was not written.
    Q_INVOKABLE QString writeRecording(const QString& path, double seconds, int channels);
    // Removes the folder with everything in it and writes a file of that name
    // in its place, so that nothing can be created inside it; answers success.
    Q_INVOKABLE bool replaceFolderWithFile(const QString& folder);
    // The results fixture; answers success.
    Q_INVOKABLE bool openFixtureProject();
    // Holds the diagnostic runner in its running state, which locks the
    // project, or lets it go.
    Q_INVOKABLE void setRunnerRunning(bool running);

    // The fixture's script.
    static const char fixtureScript[];

private:
    QObject* bridgeObject() const;
    // One batch of the fixture script over the points; answers the error.
    QString runBatch(const QString& tag, const QStringList& points);

    QTemporaryDir m_dir;
    int m_fixtures = 0;
};
