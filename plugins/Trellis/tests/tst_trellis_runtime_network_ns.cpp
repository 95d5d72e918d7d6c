// Network changes that move a unit off 127/8, run by ns_network inside a
// private network namespace (unshare -rn) with 10.1.2.0/24 on lo. Skipped
// where user namespaces are refused.
#include <QProcess>
#include <QTest>

class tst_trellis_runtime_network_ns : public QObject
{
    Q_OBJECT

private slots:
    void offLoopback();
};

void tst_trellis_runtime_network_ns::offLoopback()
{
    QProcess probe;
    // Runs unshare with one ip command first, so a machine that refuses namespaces skips the test
    // while a failure in the real run below still fails it. A missing unshare skips too, as
    // waitForFinished() then returns false.
    probe.start(QStringLiteral("unshare"),
                {QStringLiteral("-rn"), QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"),
                 QStringLiteral("lo"), QStringLiteral("up")});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        QSKIP(qPrintable(QStringLiteral("no private network namespace here (unshare -rn with ip): %1")
                             .arg(QString::fromLocal8Bit(probe.readAllStandardError()).trimmed())));

    QProcess run;
    // The argument after the script becomes $0, which keeps the program's path out of the script
    // text. With && a failed ip step ends the run with its nonzero code, and exec makes the
    // program's exit code the one checked below.
    run.start(QStringLiteral("unshare"),
              {QStringLiteral("-rn"), QStringLiteral("sh"), QStringLiteral("-c"),
               QStringLiteral("ip link set lo up && ip addr add 10.1.2.1/24 dev lo && exec \"$0\""),
               QStringLiteral(TRELLIS_NS_NETWORK)});
    QVERIFY(run.waitForFinished(50000));
    const QByteArray out = run.readAllStandardOutput() + run.readAllStandardError();
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, out.constData());
}

QTEST_GUILESS_MAIN(tst_trellis_runtime_network_ns)
#include "tst_trellis_runtime_network_ns.moc"
