// "Файл → Выход" in the built program after a tool window was opened (and,
// in some rows, closed again): the program ends by itself with code 0. The
// road is walked inside the program by the generic plug-in of exit_road/
// (EXIT_ROAD_PLUGIN_DIR), over a project given on the command line.
#include "program_run.h"
#include "session_test_support.h"

#include <QTemporaryDir>
#include <QTest>

class TestProgramExit : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        session_test::makeProject(m_root.path(), QStringLiteral("exit"), "Exit");
    }

    void exitEndsTheProgram_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("closedFirst");
        QTest::newRow("builder open") << "builder" << false;
        QTest::newRow("builder opened and closed") << "builder" << true;
        QTest::newRow("standalone builder open") << "standaloneBuilder" << false;
        QTest::newRow("project editor open") << "editor" << false;
        QTest::newRow("runner open") << "runner" << false;
        QTest::newRow("recorder open") << "recorder" << false;
        // Application-modal: the main window's menu is reached only once it is closed.
        QTest::newRow("object settings opened and closed") << "objectSettings" << true;
    }

    void exitEndsTheProgram()
    {
        QFETCH(QString, window);
        QFETCH(bool, closedFirst);
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(EXIT_ROAD_PLUGIN_DIR));
        extra.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"),
                     QStringLiteral("exitroad:") + window +
                         (closedFirst ? QStringLiteral(":closed") : QString()));
        // Ends on the program's exit; the bound only keeps a hung program from
        // holding the test forever.
        const ProgramRun r = runProgram({QStringLiteral("-p"), m_root.filePath(QStringLiteral("exit.kvrd"))},
                                        90000, QString(), extra);
        QStringList steps = {QStringLiteral("[exit-road] project open\n"),
                             QStringLiteral("[exit-road] %1 shown\n").arg(window)};
        if (closedFirst)
            steps.append(QStringLiteral("[exit-road] %1 closed\n").arg(window));
        steps.append(QStringLiteral("[exit-road] exit requested\n"));
        QVERIFY2(inOrder(r.err, steps), qPrintable(r.err.right(3000)));
        QVERIFY2(r.exitCode == 0,
                 qPrintable(QStringLiteral("exit code %1 (-1: still running after the exit request): %2")
                                .arg(r.exitCode)
                                .arg(r.err.right(3000))));
    }
};

QTEST_GUILESS_MAIN(TestProgramExit)
#include "tst_program_exit.moc"
