// The checked save under SIGKILL: a child saves the project in a loop and is
// killed at random moments; every file is always wholly old or wholly new.
#include "project_test_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

using namespace project_test;

class tst_project_save : public QObject
{
    Q_OBJECT

private slots:
    void killedSaveLeavesWholeFiles();
};

void tst_project_save::killedSaveLeavesWholeFiles()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    // Enough points that a write of the points file takes a while.
    const content c(400);
    QVERIFY(c.write(folder, "pump", QJsonDocument(props()).toJson()));
    // Every round follows a first completed save.
    const QRegularExpression title("^title \\d+$");
    const QRegularExpression alias("^(Stand|alias \\d+)$");

    QRandomGenerator random(20261219);
    for (int round = 0; round < 12; ++round) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(KVRD_PROJECT_CHILD, {"save-loop", dir.path(), "pump"});
        QVERIFY(child.waitForStarted(30000));
        const QDeadlineTimer deadline(30000);
        while (!child.canReadLine() && child.state() == QProcess::Running && !deadline.hasExpired())
            child.waitForReadyRead(500);
        QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
        QThread::msleep(random.bounded(5, 120));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QJsonObject project = readObject(folder + "pump.kvrd");
        QVERIFY2(title.match(project["projectTitle"].toString()).hasMatch(),
                 qPrintable(QString::number(round)));
        QCOMPARE(project.size(), 10);
        const QJsonDocument devices = QJsonDocument::fromJson(readBytes(folder + "pump_devices_model.json"));
        QCOMPARE(devices.array().size(), 1);
        QVERIFY(alias.match(devices.array().at(0)["alias"].toString()).hasMatch());
        const QJsonDocument points = QJsonDocument::fromJson(readBytes(folder + "pump_points_model.json"));
        QCOMPARE(points.array().size(), 400);
        const QJsonDocument tree = QJsonDocument::fromJson(readBytes(folder + "pump_model.json"));
        QCOMPARE(tree.array().size(), 1);
    }
}

QTEST_MAIN(tst_project_save)
#include "tst_project_save.moc"
