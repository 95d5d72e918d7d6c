#pragma once

#include <QObject>

class QQmlEngine;

// Setup object of the Qt Quick Test runner. The application gets the program's
// identity, style and text rendering; every test file's engine gets the
// module's import path and the program's root-context properties, filled by the
// same function as the program's. The objects among them are the QML fakes of
// the tests' support/ folder, one file per name (table in the source); a name
// without a fake file is null, except "applicationLog", which is then the
// program's own started LogModel. The names in the order set are also given as
// "testRootContextNames".
class QuickTestSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine* engine);
};
