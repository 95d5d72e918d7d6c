// Faults while revisions are written, in a child process: killed at random
// moments, and a file size limit during a write.
#include "point_config_test_support.h"

#include <kvrd/data/project.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace point_config_test;

class tst_point_config_faults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void killedWhileWritingRevisions();
    void fileSizeLimitDuringWrite();

private:
    QString work() const { return dir->path() + "/work"; }
    QStringList arguments(const QString& mode) const
    {
        return {mode, work(), projectId.toString(), pointId.toString()};
    }

    std::unique_ptr<QTemporaryDir> dir;
    QUuid projectId;
    QUuid pointId;
};

void tst_point_config_faults::init()
{
    dir = std::make_unique<QTemporaryDir>();
    projectId = QUuid::createUuid();
    pointId = QUuid::createUuid();
}

void tst_point_config_faults::cleanup()
{
    dir.reset();
}

void tst_point_config_faults::killedWhileWritingRevisions()
{
    qint64 next = 1;
    int withApplied = 0;
    for (int round = 0; round < 8; ++round) {
        QProcess child;
        child.start(KVRD_POINT_CONFIG_CHILD, arguments("revisions") << QString::number(next));
        QVERIFY(child.waitForStarted(10000));
        QByteArray output;
        QElapsedTimer clock;
        clock.start();
        while (!output.contains("ready\n") && clock.elapsed() < 20000) {
            child.waitForReadyRead(100);
            output += child.readAllStandardOutput();
        }
        QVERIFY2(output.contains("ready\n"), output.constData());
        QTest::qWait(int(QRandomGenerator::global()->bounded(20, 400)));
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished(10000));
        output += child.readAllStandardOutput();
        QVERIFY2(!output.contains("failed"), output.constData());
        const QList<QByteArray> lines = output.trimmed().split('\n');
        if (lines.last().startsWith("applied "))
            next = lines.last().mid(8).toLongLong() + 1;
        next += 1; // a revision the child may have been writing is never reused

        storage_test::log_capture log;
        point_config_client client;
        QString error;
        QVERIFY2(client.initialize(work(), projectId, pointId, &error), qPrintable(error));
        QCOMPARE(log.matching(QtInfoMsg, "needs recovery"), QStringList());
        QVERIFY(point_config_client_test_access(client).appliedIntact());
        if (client.appliedRevision() != QLatin1String("0")) {
            ++withApplied;
            std::unique_ptr<kvrd::data::project> loaded(client.loadAppliedProject(&error));
            QVERIFY2(loaded, qPrintable(error));
        }
        // Only the applied revision is left once the client has pruned.
        const QStringList left =
            QDir(work() + "/config/revisions").entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(left.size() <= 1, qPrintable(left.join(", ")));
    }
    QVERIFY(withApplied > 0);
}

void tst_point_config_faults::fileSizeLimitDuringWrite()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C"); // the system's error texts in English
    child.setProcessEnvironment(environment);
    child.start(KVRD_POINT_CONFIG_CHILD, arguments("fsize"));
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    const QString output = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    // The file's error text names the cause.
    QCOMPARE(output, QString("Cannot save a configuration file: File too large"));
    // Neither a revision directory nor a temporary one is left.
    QCOMPARE(
        QDir(work() + "/config/revisions").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
}

QTEST_GUILESS_MAIN(tst_point_config_faults)
#include "tst_point_config_faults.moc"
