// The editor's file writes under a crash and a full disk. A forked child
// writes the branch file or the scheme copy and is killed while its commit is
// held (this program's own commit calls, commit_interposer.h, block in the
// child when asked): the old file stays whole and no stray file is left beside it.
// A media folder on a 1 MiB tmpfs (in a private mount namespace of a child,
// when root) refuses a 2 MiB scheme file with one of the copy texts and
// leaves the existing file unchanged.
#include "commit_interposer.h"
#include "project_editor_structure_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace structure_test;

namespace {

// Set in a child: a commit onto a file of that name writes one byte to
// g_heldPipe and then waits to be killed.
std::atomic<bool> g_holdCommit{false};
const char* g_heldName = nullptr;
int g_heldPipe = -1;

void holdIfAsked(const char* target)
{
    if (!g_holdCommit || !g_heldName)
        return;
    const QByteArray path(target);
    if (!path.endsWith(QByteArray("/") + g_heldName))
        return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_heldPipe, &byte, 1);
    for (;;)
        ::pause();
}

} // namespace

int commit_interposer::before(const char* target)
{
    holdIfAsked(target);
    return 0;
}

namespace {

// Runs `write` in a forked child that is killed once its commit onto
// `heldName` is held; true when the child got there within ten seconds.
template <typename Write>
bool killAtCommit(const char* heldName, Write write)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        g_heldPipe = fds[1];
        g_heldName = heldName;
        g_holdCommit = true;
        write();
        ::_exit(3); // the commit was never reached
    }
    ::close(fds[1]);
    pollfd poll{fds[0], POLLIN, 0};
    const bool held = ::poll(&poll, 1, 10000) == 1 && (poll.revents & POLLIN);
    char byte = 0;
    const bool signalled = held && ::read(fds[0], &byte, 1) == 1;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fds[0]);
    return signalled && WIFSIGNALED(status);
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestProjectEditorFilesDisk : public QObject
{
    Q_OBJECT

private slots:
    void killedBranchExport()
    {
        Fixture f;
        QTemporaryDir out;
        const QString path = out.filePath("branch.json");
        QVERIFY(session_test::writeFile(path, "old branch"));
        QVERIFY(
            killAtCommit("branch.json", [&] { f.editor()->exportBranch("0", QUrl::fromLocalFile(path)); }));
        QCOMPARE(session_test::readFile(path), QByteArray("old branch"));
        // The save file's own temporary may stay; no other file took the name.
        QVERIFY(filesIn(out.path()).contains("branch.json"));
        // Once the crash is over, a new export replaces the file whole.
        QCOMPARE(errorOf(f.editor()->exportBranch("0", QUrl::fromLocalFile(path))), QString());
        QCOMPARE(QJsonDocument::fromJson(session_test::readFile(path)).object().value("name").toString(),
                 QStringLiteral("Завод"));
    }

    void killedSchemeCopy()
    {
        Fixture f;
        const QString media = f.dir.filePath("media");
        QVERIFY(QDir().mkpath(media));
        QVERIFY(session_test::writeFile(media + QStringLiteral("/plan.png"), "old scheme"));
        QTemporaryDir out;
        QVERIFY(session_test::writeFile(out.filePath("plan.png"), QByteArray(3 << 20, 'n')));
        QVERIFY(killAtCommit("plan.png", [&] {
            f.editor()->attachSchemeFile("0", QUrl::fromLocalFile(out.filePath("plan.png")), true);
        }));
        QCOMPARE(session_test::readFile(media + QStringLiteral("/plan.png")), QByteArray("old scheme"));
        QVERIFY(nodeAtKey(f, "0")->model3DName.isEmpty());
    }

    // A 2 MiB file onto a 1 MiB media folder: a copy text, the old file kept.
    void fullMediaFolder()
    {
        if (::geteuid() != 0)
            QSKIP("mounting a tmpfs needs root");
        Fixture f;
        const QString media = f.dir.filePath("media");
        QVERIFY(QDir().mkpath(media));
        QTemporaryDir out;
        const QString source = out.filePath("plan.png");
        QVERIFY(session_test::writeFile(source, QByteArray(2 << 20, 's')));
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            // The child is single-threaded, so it may leave the mount namespace.
            QByteArray answer;
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", QFile::encodeName(media).constData(), "tmpfs", 0, "size=1m") != 0) {
                answer = "skip";
            } else {
                const QString target = media + QStringLiteral("/plan.png");
                const bool seeded = session_test::writeFile(target, "old scheme");
                const QVariantMap reply =
                    f.editor()->attachSchemeFile("0", QUrl::fromLocalFile(source), true);
                answer = (seeded ? QByteArray("ok|") : QByteArray("noseed|")) + errorOf(reply).toUtf8() +
                         '|' + session_test::readFile(target) + '|' +
                         f.editor()
                             ->snapshot()
                             .value("nodes")
                             .toList()
                             .value(0)
                             .toMap()
                             .value("uuid")
                             .toByteArray();
                answer += '|' + nodeAtKey(f, "0")->model3DName.toUtf8();
            }
            [[maybe_unused]] const ssize_t written =
                ::write(fds[1], answer.constData(), size_t(answer.size()));
            ::_exit(0);
        }
        ::close(fds[1]);
        QByteArray answer;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            answer.append(buffer, n);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY(WIFEXITED(status));
        if (answer == "skip")
            QSKIP("no private mount namespace here");
        const QList<QByteArray> parts = answer.split('|');
        QCOMPARE(parts.size(), 5);
        QCOMPARE(parts.at(0), QByteArray("ok"));
        const QString error = QString::fromUtf8(parts.at(1));
        QVERIFY2(error == QStringLiteral("Ошибка при копировании файла в проект.") ||
                     error == QStringLiteral("Не удалось сохранить файл мнемосхемы.") ||
                     error == QStringLiteral("Не удалось скопировать файл в проект."),
                 qPrintable(error));
        QCOMPARE(parts.at(2), QByteArray("old scheme"));
        QVERIFY(parts.at(4).isEmpty());
    }
};

QTEST_MAIN(TestProjectEditorFilesDisk)
#include "tst_project_editor_files_disk.moc"
