#pragma once

#include <QObject>

class QQmlEngine;

// Setup object of the Qt Quick Test runner, the one set-up of every UI test.
// The application gets the program's style and text rendering, with test
// names (organisation "KAVREL", application "kvrd-vovezero-tests"), Qt's test
// locations for standard paths and settings, and an emptied settings store.
// Every test file's engine gets the module's import path and the program's
// root-context properties, filled by the same function as the program's. The
// objects among them are the QML fakes of the tests' support/ folder, one file
// per name (table in the source); a name without a fake file is null, except
// "applicationLog", which is then the program's own started LogModel. The
// names in the order set are also given as "testRootContextNames", and the
// helpers of QuickTestTools as "testTools".
class QuickTestSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine* engine);
};
