#pragma once

#include "kvrd/data/app/projectItem.h"
#include "kvrd/kvrd_global.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QSettings;

namespace kvrd::data::app {

// The desktop tools' own settings (not the analysis program's): the open
// project, three splitter positions, the last project folder, where projects
// are kept, the synchronisation servers and the project history. They live in
// the user's Qt settings (native format) of organisation "KAVREL.Diagnostic"
// and application "KVRD" as one indented JSON document stored as a byte
// array under "application/config":
//   {"projectPath", "lastProjectPath", "projectFileName", "isActiveProject",
//    "mainSplitter", "pointsSplitter", "nodesSplitter" (integer arrays),
//    "projectsLocation", "history" ([{"projectPath", "projectTitle",
//    "projectFileName"}]), "syncServers" (strings)}.
//
// The settings are read once, by the constructor; an invalid document, wrong
// types and missing keys leave the defaults, silently. A tool reads and
// changes the members directly and calls save(); nothing else writes the
// store. The project path and file name are loaded only while
// "isActiveProject" was saved true. GUI thread only.
class KVRD_EXPORT app_config : public QObject
{
    Q_OBJECT

public:
    explicit app_config(const QString& defaultProjectsLocation);

    // Stores _serialize() under "application/config".
    void save();
    // Puts the current project first, titled title: the former first 19
    // entries follow, without those of the same folder and file name
    // (case-sensitive). Saves nothing.
    void pushProjectToHistory(const QString& title);

    // Reads a stored document over the members (the constructor's step).
    void _parse(const QByteArray& document);
    QByteArray _serialize() const;

    static constexpr int historyLimit = 20;

    // Owned; the object's child.
    QSettings* settings = nullptr;
    QString defaultProjectsLocation;
    QString projectPath;
    QString lastProjectPath;
    QString projectFileName;
    bool isActiveProject = false;
    QList<int> mainSplitter{0, 0};
    QList<int> pointsSplitter{0, 0};
    QList<int> nodesSplitter{0, 0};
    QString projectsLocation;
    QList<kvrd::customTypes::projectItem> history;
    QStringList syncServers;

signals:
    // For the tool; the library never emits it.
    void isActiveProjectChanged(bool active);
};

} // namespace kvrd::data::app
