// Self-check runs of the built program on the platform of the environment
// (offscreen, or xcb under an X server): with a fixture project every step
// passes, with a missing one the run fails with code 2 and logs the reason.
#include "program_run.h"
#include "session_test_support.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

class TestSmokeRuns : public QObject
{
    Q_OBJECT

    using Run = ProgramRun;

    static Run run(const QStringList& arguments) { return runProgram(arguments, 40000); }

    QTemporaryDir m_root;

private slots:
    void withProject()
    {
        session_test::makeProject(m_root.path(), QStringLiteral("fixture"));
        const Run r = run({"--smoke-test", m_root.filePath(QStringLiteral("fixture.kvrd"))});
        QVERIFY2(r.exitCode == 0, qPrintable(QStringLiteral("exit code %1\n%2").arg(r.exitCode).arg(r.err)));
        QVERIFY2(
            inOrder(r.err, {"[smoke] Opening project\n", "[smoke] Project open result: OK\n",
                            "[smoke] Workspace and Escape check: OK\n",
                            "[smoke] Editor and builder opened: OK\n", "[smoke] Event loop exited: 0\n"}),
            qPrintable(r.err));
    }

    // With every freed block filled by glibc (MALLOC_PERTURB_), a read of freed
    // memory crashes at once. The self-check opens the editor and the builder
    // beside the main window; on Mesa's llvmpipe, with a render thread of each
    // window, the driver read freed memory in a swap and the run crashed every
    // time. On that renderer the program renders every window on the GUI thread.
    void windowsWithFreedMemoryFilled()
    {
        session_test::makeProject(m_root.path(), QStringLiteral("filled"));
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("165"));
        extra.insert(QStringLiteral("QSG_INFO"), QStringLiteral("1"));
        const Run r = runProgram({"--smoke-test", m_root.filePath(QStringLiteral("filled.kvrd"))}, 40000,
                                 QString(), extra);
        QVERIFY2(r.exitCode == 0, qPrintable(QStringLiteral("exit code %1\n%2").arg(r.exitCode).arg(r.err)));
        QVERIFY2(
            inOrder(r.err, {"[smoke] Editor and builder opened: OK\n", "[smoke] Event loop exited: 0\n"}),
            qPrintable(r.err));
        if (r.err.contains(QLatin1String("RENDERER: llvmpipe")))
            QVERIFY2(r.err.contains(QLatin1String("basic render loop")), qPrintable(r.err));
    }

    void missingProject()
    {
        const Run r = run({"--smoke-test", m_root.filePath(QStringLiteral("missing.kvrd"))});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(inOrder(r.err, {"[smoke] Opening project\n", "[smoke] Project open result: FAIL\n",
                                 "[smoke] Event loop exited: 2\n"}),
                 qPrintable(r.err));
        QVERIFY2(!r.err.contains("Workspace"), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestSmokeRuns)
#include "tst_smoke_runs.moc"
