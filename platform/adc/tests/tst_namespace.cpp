// The library's fixed port, inside a private network namespace (unshare -rn),
// where binding it disturbs nothing else on the machine. Skipped where user
// namespaces are refused.
#include <QProcess>
#include <QTest>

class tst_namespace : public QObject
{
    Q_OBJECT

private slots:
    void fixedPortByAddress();
};

void tst_namespace::fixedPortByAddress()
{
    // The probe does in a throwaway namespace what the real run needs first, raising loopback, so
    // a refusal by the system ends in a skip and not in a failure.
    QProcess probe;
    probe.start(QStringLiteral("unshare"),
                {QStringLiteral("-rn"), QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"),
                 QStringLiteral("lo"), QStringLiteral("up")});
    // The exit status and code are read only once the process has finished; a start that fails
    // also makes waitForFinished() return false.
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        QSKIP(qPrintable(QStringLiteral("no private network namespace here (unshare -rn with ip): %1")
                             .arg(QString::fromLocal8Bit(probe.readAllStandardError()).trimmed())));

    QProcess run;
    // A new network namespace starts with loopback down. "$0" is the argument after the script,
    // here the probe's path, and exec makes the probe's exit code that of the whole command.
    run.start(QStringLiteral("unshare"),
              {QStringLiteral("-rn"), QStringLiteral("sh"), QStringLiteral("-c"),
               QStringLiteral("ip link set lo up && exec \"$0\""), QStringLiteral(KVR_ADC_NS_PROBE)});
    QVERIFY(run.waitForFinished(30000));
    const QByteArray out = run.readAllStandardOutput() + run.readAllStandardError();
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, out.constData());
    QCOMPARE(out.trimmed(), QByteArray("ok"));
}

QTEST_GUILESS_MAIN(tst_namespace)
#include "tst_namespace.moc"
