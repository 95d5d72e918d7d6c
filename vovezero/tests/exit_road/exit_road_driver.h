#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QQuickWindow;
class QWindow;

// Walks one road of a user through the program's own windows, from inside
// its process: waits for the project of the command line and its workspace,
// opens one tool window by the control a user would use ("<window>"),
// optionally closes it again as the window frame does ("<window>:closed"),
// then chooses "Файл → Выход" (the header's exit request). Each step is
// written to stderr as "[exit-road] ..."; the program must then end by
// itself. A road that cannot be walked (a missing control or window) says
// so and ends the program with code 3. Windows: builder, standaloneBuilder,
// editor, runner, recorder, objectSettings.
class ExitRoadDriver : public QObject
{
    Q_OBJECT

public:
    explicit ExitRoadDriver(const QString& road, QObject* parent = nullptr);

private:
    enum class Stage
    {
        Project,
        Shown,
        Closed,
        Done
    };

    void step();
    bool open();
    void fail(const QString& what);
    QQuickWindow* mainWindow() const;
    QObject* find(const QString& name) const;
    QWindow* toolWindow() const;

    QString m_window;
    bool m_closeFirst = false;
    Stage m_stage = Stage::Project;
    QPointer<QQuickWindow> m_main;
    QTimer m_timer;
};
