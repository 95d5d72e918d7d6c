// The all-or-nothing writer under failing and interrupted commits. A save
// file commits through rename, renameat2 or linkat; this program defines
// those calls itself (commit_interposer.h), forwarding to the C library's,
// so that a test can fail or block the commit of a chosen target. A child
// run of this program, blocked in its Nth commit, is killed to show that no
// file is ever half written and the project file is never newer than its
// models.
#include "commit_interposer.h"

#include "vovezero/session/project_maintenance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <unistd.h>

namespace {

// Decides on every commit attempt at a target: 0 to go on, else an errno
// to fail with. Empty: every call goes through.
std::function<int(const QString& target)> g_policy;
// The file names of the targets committed, in order.
QStringList g_committed;
std::mutex g_mutex;

int decide(const char* target)
{
    std::lock_guard lock(g_mutex);
    return g_policy ? g_policy(QFileInfo(QString::fromLocal8Bit(target)).fileName()) : 0;
}

void committed(int result, const char* target)
{
    if (result != 0)
        return;
    std::lock_guard lock(g_mutex);
    g_committed << QFileInfo(QString::fromLocal8Bit(target)).fileName();
}

} // namespace

int commit_interposer::before(const char* target)
{
    return decide(target);
}

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QStringList killedNames{"p_devices_model.json", "p_model.json", "p_points_model.json", "p.kvrd"};

// Large, distinct contents, so that a half-written file cannot pass for either.
QByteArray content(const QString& name, bool fresh)
{
    const QByteArray line = (fresh ? "new " : "old ") + name.toUtf8() + '\n';
    return line.repeated(qsizetype(262144 / line.size()));
}

ProjectMaintenance::Documents killedDocuments(const QString& folder)
{
    ProjectMaintenance::Documents out;
    for (const QString& name : killedNames)
        out.insert(folder + u'/' + name, content(name, true));
    return out;
}

// Child run: blocks before its Nth commit of a document and waits to be killed.
int runChild(const QByteArray& spec)
{
    const QList<QByteArray> parts = spec.split(';');
    const QString folder = QString::fromLocal8Bit(parts.value(0));
    const int blockAt = parts.value(1).toInt();
    QStringList seen;
    g_policy = [&seen, blockAt](const QString& target) {
        if (!killedNames.contains(target) || seen.contains(target))
            return 0;
        seen << target;
        if (seen.size() == blockAt) {
            std::fputs("blocked\n", stdout);
            std::fflush(stdout);
            for (;;)
                pause();
        }
        return 0;
    };
    QString error;
    const bool ok = ProjectMaintenance::writeDocuments(killedDocuments(folder), &error);
    std::fputs(ok ? "done\n" : "failed\n", stdout);
    return ok ? 0 : 1;
}

} // namespace

class TestProjectMaintenanceWrite : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    int m_serial = 0;

    QString newFolder()
    {
        const QString folder = m_root.filePath(QString::number(++m_serial));
        QDir().mkpath(folder);
        return folder;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_root.isValid());
    }

    void cleanup()
    {
        std::lock_guard lock(g_mutex);
        g_policy = {};
        g_committed.clear();
    }

    void commitOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("lower case") << QStringList{"a.json", "b.kvrd", "c.json"}
                                    << QStringList{"a.json", "c.json", "b.kvrd"};
        QTest::newRow("upper case") << QStringList{"a.json", "B.KVRD", "c.json"}
                                    << QStringList{"a.json", "c.json", "B.KVRD"};
        QTest::newRow("project file first by name") << QStringList{"a.kvrd", "a_model.json", "z.json"}
                                                    << QStringList{"a_model.json", "z.json", "a.kvrd"};
    }

    void commitOrder()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, order);
        const QString folder = newFolder();
        ProjectMaintenance::Documents documents;
        for (const QString& name : names) {
            QVERIFY(writeFile(folder + u'/' + name, "old"));
            documents.insert(folder + u'/' + name, "new " + name.toUtf8());
        }
        QString error;
        QVERIFY(ProjectMaintenance::writeDocuments(documents, &error));
        QStringList seen;
        for (const QString& name : std::as_const(g_committed)) {
            if (names.contains(name))
                seen << name;
        }
        QCOMPARE(seen, order);
        for (const QString& name : names)
            QCOMPARE(readFile(folder + u'/' + name), "new " + name.toUtf8());
    }

    void failedCommitRollsBack_data()
    {
        QTest::addColumn<bool>("firstExists");
        QTest::addColumn<bool>("rollbackFails");
        QTest::newRow("first changed") << true << false;
        QTest::newRow("first new") << false << false;
        QTest::newRow("rollback fails too") << true << true;
    }

    // The commit of the second of three documents fails: the first is
    // restored (or removed when it was new), the third never touched.
    void failedCommitRollsBack()
    {
        QFETCH(bool, firstExists);
        QFETCH(bool, rollbackFails);
        const QString folder = newFolder();
        const QString a = folder + QStringLiteral("/a.json");
        const QString b = folder + QStringLiteral("/b.json");
        const QString c = folder + QStringLiteral("/c.json");
        if (firstExists)
            QVERIFY(writeFile(a, "old a"));
        QVERIFY(writeFile(b, "old b"));
        QVERIFY(writeFile(c, "old c"));
        bool failedB = false;
        g_policy = [&](const QString& target) {
            if (target == QLatin1String("b.json")) {
                failedB = true;
                return EIO;
            }
            return rollbackFails && failedB && target == QLatin1String("a.json") ? EIO : 0;
        };
        QString error;
        QVERIFY(!ProjectMaintenance::writeDocuments({{a, "new a"}, {b, "new b"}, {c, "new c"}}, &error));
        g_policy = {};

        QVERIFY2(error.startsWith(QStringLiteral("Ошибка сохранения %1: ").arg(b)), qPrintable(error));
        if (rollbackFails) {
            QVERIFY(error.endsWith(
                u'\n' + QStringLiteral("Не удалось откатить %1. Используйте резервную копию.").arg(a)));
            QCOMPARE(readFile(a), QByteArray("new a"));
        } else {
            QVERIFY2(!error.contains(u'\n'), qPrintable(error));
            QCOMPARE(QFileInfo::exists(a), firstExists);
            if (firstExists)
                QCOMPARE(readFile(a), QByteArray("old a"));
        }
        QCOMPARE(readFile(b), QByteArray("old b"));
        QCOMPARE(readFile(c), QByteArray("old c"));
        // No temporary file of the discarded writes stays behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), firstExists || rollbackFails ? 3 : 2);
    }

    void killedDuringCommit_data()
    {
        QTest::addColumn<int>("blockAt");
        for (int n = 1; n <= 4; ++n)
            QTest::addRow("commit %d", n) << n;
    }

    // Each file is wholly old or wholly new; the first N-1 of the commit order
    // are new, and the project file is new only when every model file is.
    void killedDuringCommit()
    {
        QFETCH(int, blockAt);
        const QString folder = newFolder();
        for (const QString& name : killedNames)
            QVERIFY(writeFile(folder + u'/' + name, content(name, false)));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KVR_COMMIT_CHILD"), folder + u';' + QString::number(blockAt));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted(10000));
        QByteArray said;
        while (!said.contains('\n') && child.waitForReadyRead(20000))
            said += child.readAllStandardOutput();
        QCOMPARE(said, QByteArray("blocked\n"));
        child.kill();
        QVERIFY(child.waitForFinished(10000));

        int fresh = 0;
        QStringList newer;
        for (const QString& name : killedNames) {
            const QByteArray bytes = readFile(folder + u'/' + name);
            const bool isNew = bytes == content(name, true);
            QVERIFY2(isNew || bytes == content(name, false), qPrintable(name));
            if (isNew) {
                ++fresh;
                newer << name;
            }
        }
        QCOMPARE(fresh, blockAt - 1);
        if (newer.contains(QStringLiteral("p.kvrd")))
            QCOMPARE(newer.size(), killedNames.size());
        // The same documents written to the end: all new.
        QString error;
        QVERIFY(ProjectMaintenance::writeDocuments(killedDocuments(folder), &error));
        for (const QString& name : killedNames)
            QCOMPARE(readFile(folder + u'/' + name), content(name, true));
    }
};

int main(int argc, char* argv[])
{
    commit_interposer::after = committed;
    const QByteArray child = qgetenv("KVR_COMMIT_CHILD");
    if (!child.isEmpty())
        return runChild(child);
    QCoreApplication app(argc, argv);
    TestProjectMaintenanceWrite test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_project_maintenance_write.moc"
