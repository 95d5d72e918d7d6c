// Runs of the built program: the command line handled before any window, and
// the self-check without a project on the offscreen platform.
#include "program_run.h"

#include <QTest>

// Starts the built program as a separate process and judges it by exit code and by the text on its
// two output streams. The command line cases are table rows checked by one function; the
// self-check also looks at the order of its log lines.
class tst_program_runs : public QObject
{
    Q_OBJECT

    using Run = ProgramRun;

    static Run run(const QStringList& arguments)
    {
        return runProgram(arguments, 30000, QStringLiteral("offscreen"));
    }

private slots:
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        // The parts are looked for as substrings, so other output does not fail a row; an empty
        // list checks nothing on that stream.
        QTest::addColumn<QStringList>("outParts");
        QTest::addColumn<QStringList>("errParts");
        const QStringList help = {"Standalone KVRd Vovezero - Qt Quick shell",
                                  "[file.kvrd]",
                                  "--smoke-test",
                                  "Load the QML window and exit automatically.",
                                  "-p, --project <file.kvrd>",
                                  "Open a KVRd project.",
                                  "project",
                                  "KVRd project file to open."};
        const QStringList version = {"kvrd-vovezero 1.4.1.19\n"};
        QTest::newRow("help") << QStringList{"--help"} << 0 << help << QStringList{};
        QTest::newRow("version") << QStringList{"--version"} << 0 << version << QStringList{};
        // This row and the next swap the options: --version has to win in either order.
        QTest::newRow("smoke test, then version")
            << QStringList{"--smoke-test", "--version"} << 0 << version << QStringList{};
        QTest::newRow("version, then smoke test")
            << QStringList{"--version", "--smoke-test"} << 0 << version << QStringList{};
        QTest::newRow("unknown option") << QStringList{"--no-such-option"} << 1 << QStringList{}
                                        << QStringList{"Unknown option 'no-such-option'."};
        QTest::newRow("missing value")
            << QStringList{"-p"} << 1 << QStringList{} << QStringList{"Missing value after '-p'."};
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, outParts);
        QFETCH(QStringList, errParts);
        const Run r = run(arguments);
        QCOMPARE(r.exitCode, exitCode);
        for (const QString& part : outParts)
            QVERIFY2(r.out.contains(part), qPrintable(part + " not in: " + r.out));
        for (const QString& part : errParts)
            QVERIFY2(r.err.contains(part), qPrintable(part + " not in: " + r.err));
        // No row may get as far as the self-check, not even those that pass --smoke-test.
        QVERIFY2(!r.err.contains("[smoke]"), qPrintable(r.err));
    }

    void smokeTestWithoutProject()
    {
        const Run r = run({"--smoke-test"});
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = {"[smoke] Opening project\n", "[smoke] Project open result: OK\n",
                                   "[smoke] Event loop exited: 0\n"};
        // Search position behind the last line found. The first line has 24 characters, so when
        // found at 0 the next search starts at 24, and a line that came too early is not accepted.
        qsizetype at = 0;
        for (const QString& line : lines) {
            const qsizetype found = r.err.indexOf(line, at);
            QVERIFY2(found >= 0, qPrintable(line + " missing or out of order in: " + r.err));
            at = found + line.size();
        }
    }
};

// The program's windows live in the child process, so the test itself needs no GUI application.
QTEST_GUILESS_MAIN(tst_program_runs)
#include "tst_program_runs.moc"
