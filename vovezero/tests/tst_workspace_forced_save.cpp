// The workspace layout saved at shutdown is in the settings store before the
// process ends: a child that called prepareForShutdown() is killed with
// SIGKILL, and the store holds its new document; a second call writes nothing.

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class tst_workspace_forced_save : public QObject
{
    Q_OBJECT

private slots:
    void killedAfterTheSave_data();
    void killedAfterTheSave();
};

void tst_workspace_forced_save::killedAfterTheSave_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("one call: the new document") << "once";
    QTest::newRow("a second call writes nothing") << "twice";
}

void tst_workspace_forced_save::killedAfterTheSave()
{
    QFETCH(QString, mode);
    QTemporaryDir config;
    QVERIFY(config.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(WORKSPACE_LAYOUT_CHILD), {QStringLiteral(KVR_QML_TEST_SUPPORT_DIR), mode});
    QVERIFY(child.waitForStarted(10000));
    QVERIFY2(child.waitForReadyRead(60000), "the child never saved");
    QCOMPARE(child.readLine().trimmed(), QByteArray("saved"));
    child.kill(); // SIGKILL: nothing of the child runs after the save.
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    QSettings store(config.path() + QStringLiteral("/KAVREL/kvrd-vovezero-forced-save.conf"),
                    QSettings::IniFormat);
    const QString text = store.value(QStringLiteral("PanelLayout/stateJson")).toString();
    if (mode == QLatin1String("twice")) {
        QCOMPARE(text, QStringLiteral("sentinel"));
        return;
    }
    const QJsonObject document = QJsonDocument::fromJson(text.toUtf8()).object();
    QVERIFY2(!document.isEmpty(), qPrintable(text));
    QCOMPARE(document.value(QStringLiteral("edges")).toObject().value(QStringLiteral("trends")).toInt(), 2);
}

QTEST_GUILESS_MAIN(tst_workspace_forced_save)
#include "tst_workspace_forced_save.moc"
