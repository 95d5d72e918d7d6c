#pragma once

#include "kvrd/kvrd_global.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUuid>

namespace kvrd::storage {
class local_storage;
}
namespace kvrd::hardware {
class hardware;
}
namespace kvrd::data::signalModels {
class devices_model;
}
namespace kvrd::data::pointModels {
class points_model;
}
namespace kvrd::data::mainModel {
class main_model;
}

namespace kvrd::data {

// The open project: its folder and base name, the options of its project
// file (".kvrd") and the five objects it owns (devices, database, plug-in
// host, points, object tree). An ordinary project reads and writes its files
// in projectDir; a published point configuration reads them from configDir,
// keeps its database in projectDir + "state/" and is never written; a new
// project has no files until its editor makes them.
//
// The members are public: the program and the synchronisation read them and
// the project editor writes the options, then calls projectEntryModified().
class KVRD_EXPORT project : public QObject
{
    Q_OBJECT

public:
    // An ordinary project; nothing is read until loadProject().
    project(const QString& projectDir, const QString& projectName);
    // A published configuration: files from configDir, database under workDir.
    project(const QString& configDir, const QString& projectName, const QString& workDir);
    // A new project from an options object (checked; invalid options give the
    // defaults and a warning) and an identity text; writes nothing.
    project(const QString& projectDir, const QString& projectName, const QJsonObject& options,
            const QString& uuidText);
    ~project() override;

    // Reads the project file and the three model files and opens the
    // database; true only when all four files could be opened. A project file
    // that does not parse loads the defaults and logs a warning.
    bool loadProject();
    // Writes the four files, each replaced atomically; `saved` becomes true
    // only when all four were committed, a file not written is logged.
    // Refused for a published configuration.
    void saveProject();
    // The same four files; refuses a published configuration and a project
    // without identity. On a failure the files committed before it stay new,
    // the rest old, `saved` is false and errorText says which file failed.
    bool saveProjectChecked(QString* errorText);
    // Gives a project file without a valid "projectUUID" the identity the
    // database chooses, recording the repair there so an interrupted repair
    // resumes with the same identity. Only projectUUID changes in memory.
    bool ensureLocalProjectIdentity(QString* errorText, int* repairedCount);

    QJsonDocument projectPropsToJson() const;
    // The content folder followed by "scripts/".
    QString getScriptsPath() const;

    // Makes the missing standard sub-folders of projectDir.
    void _checkDirectories();
    // Copies the tree under source into target; never overwrites, logs failures.
    void _cloneDirectoryFromResources(const QString& source, const QString& target);
    // The standard folders and the built-in script pattern ":/scripts/".
    void cloneProjectPattern();

    int version = 1;
    kvrd::data::mainModel::main_model* mainModel = nullptr;
    kvrd::data::pointModels::points_model* pointsModel = nullptr;
    kvrd::data::signalModels::devices_model* devicesModel = nullptr;
    QString configDir;
    QString projectDir;
    QString projectName;
    QString projectTitle;
    bool saved = true;
    bool autoStartRecorder = false;
    kvrd::storage::local_storage* localStorage = nullptr;
    QString lastTag;
    kvrd::hardware::hardware* hardware = nullptr;
    bool expendTreeOnStart = true;
    bool vacuumOnStart = false;
    bool useSync = false;
    QString syncURL;
    QUuid projectUUID;
    QJsonObject reportOptions;

signals:
    void projectModified();

public slots:
    void projectEntryModified();

private:
    // Steps shared by the three constructors; options apply to a new project.
    void build(const QJsonObject* options, const QString& uuidText);
    QString contentDir() const;
    // Opens and parses one model file of the content folder; false when it
    // cannot be opened (logged with `missing`).
    bool readModelFile(const QString& suffix, const char* missing, QJsonDocument& document) const;
};

} // namespace kvrd::data
