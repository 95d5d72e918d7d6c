// The open check of a project's file set: every failure text, cancellation
// from another thread, a database locked by another connection, files that
// change while or after they are checked, and that nothing is ever written.
#include "vovezero/session/project_open_check.h"

#include <kvrd/storage/local_storage.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using vovezero::checkProjectOpen;
using vovezero::ProjectOpenCheck;

namespace {

// Replaces the whole content, so a shorter text leaves no tail of the old one. Unlike a write that
// makes folders, it needs the parent folder to exist.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A complete project "p" in a folder: the project file, the three model files
// and a database made by the project store itself.
struct Project
{
    // Removed with its content when the Project goes out of scope, so each test can damage its own
    // copy freely.
    QTemporaryDir dir;
    QString name = QStringLiteral("p");

    // A failing QVERIFY records the failure and by default returns from this constructor only. The
    // calling test then goes on with an incomplete project, so the first reported failure is the
    // one to read.
    Project()
    {
        QVERIFY(dir.isValid());
        QVERIFY(writeFile(file(".kvrd"), R"({"projectTitle": "Test"})"));
        QVERIFY(writeFile(file("_devices_model.json"), "[]"));
        QVERIFY(writeFile(file("_points_model.json"), R"([{"uuid": "{a}"}])"));
        QVERIFY(writeFile(file("_model.json"), R"([{"nodeType": 0}, {"nodeType": 2}])"));
        // The store object ends with the constructor, so a test meets the database without this
        // object still using it.
        kvrd::storage::local_storage storage;
        QVERIFY(storage.init(dir.path() + u'/', name, false));
    }

    // Joins the base name and the suffix: "_model.json" gives p_model.json in the temporary
    // folder. The suffix has to bring its own dot or underscore.
    QString file(const char* suffix) const { return dir.filePath(name + QLatin1String(suffix)); }
    QString projectFile() const { return file(".kvrd"); }
    QString database() const { return file("_local_storage.sqlite"); }
};

// Names, sizes, times and content digests of everything in a folder.
QStringList folderState(const QString& path)
{
    QStringList out;
    // Sorting by name makes two listings comparable line by line. As everything is listed, a side
    // file left behind by SQLite would show as an extra entry.
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& info : entries) {
        QFile file(info.filePath());
        QByteArray digest;
        // Folders and files that cannot be opened keep an empty digest. The time in the same line
        // also exposes a rewrite with identical bytes, which the digest would miss.
        if (info.isFile() && file.open(QIODevice::ReadOnly))
            digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(info.fileName())
                   .arg(info.size())
                   .arg(info.lastModified().toMSecsSinceEpoch())
                   .arg(QString::fromLatin1(digest));
    }
    return out;
}

// Runs Qt's own parser over the same bytes, so the expected message and offset follow the Qt in
// use instead of being fixed here. Path and message go into one arg call, so a "%2" within the
// path is not taken for a placeholder.
QString parseErrorText(const QByteArray& bytes, const QString& path)
{
    QJsonParseError error;
    QJsonDocument::fromJson(bytes, &error);
    return QStringLiteral("Повреждён JSON в %1: %2 (позиция %3)")
        .arg(path, error.errorString())
        .arg(error.offset);
}

// ReadWrite opens without truncating, so content and size stay and only the modification time
// moves. Shifts of 30 or 60 seconds differ from the old time even where the file system keeps
// coarse times.
bool touch(const QString& path, int seconds)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime);
}

// 512 KiB, the unit of the cancellation test: a little over two of these are fed before the flag
// goes up, and at most two whole ones may be taken after it.
constexpr qint64 chunkBytes = 524288;

// The writing end of a named pipe that stands in for a project file. The
// constructor waits, bounded, for the check to open the reading end; writes
// block until the check reads and fail once it has closed the pipe.
class PipeFeeder
{
public:
    // Replaces the file at `path` with an empty named pipe.
    static bool replace(const QString& path)
    {
        // mkfifo fails on an existing name, so the regular file has to go first.
        return QFile::remove(path) && ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    }

    explicit PipeFeeder(const QString& path)
    {
        QElapsedTimer timer;
        timer.start();
        // Without a reader a non-blocking open fails, so this cannot hang.
        while (m_fd < 0 && timer.elapsed() < 20000) {
            // Opening the writing end without O_NONBLOCK would wait for a reader for as long as
            // none came. With it the call fails at once and the loop tries again until the 20
            // seconds are over.
            m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (m_fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Clears O_NONBLOCK again. Otherwise a full pipe would make write() fail instead of
        // waiting for the check to read, and the feeder would stop early.
        if (m_fd >= 0)
            ::fcntl(m_fd, F_SETFL, 0);
    }
    // Closing the only writing end is what gives the check its end of file. A feeder that stayed
    // alive would leave the check waiting for more bytes.
    ~PipeFeeder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The object owns the descriptor; a copy would close it a second time.
    PipeFeeder(const PipeFeeder&) = delete;
    PipeFeeder& operator=(const PipeFeeder&) = delete;

    bool opened() const { return m_fd >= 0; }

    // A pipe may take only part of a block, so the loop goes on from the bytes already accepted.
    // An interrupted call is repeated; any other error, such as EPIPE after the check has closed
    // its end, returns false.
    bool write(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

private:
    int m_fd = -1;
};

// One kind of damage per row of failures(). The switch there prepares the files and the expected
// text for each value.
enum class Fault
{
    EmptyPath,
    MissingFile,
    WrongSuffix,
    DirectoryNamedProject,
    ProjectIsArray,
    ModelIsObject,
    ModelHoldsNumber,
    BrokenJson,
    UnreadableModel,
    MissingDatabase,
    DatabaseNotSqlite,
};

} // namespace

// Lets the enum travel through addColumn and QFETCH, which keep their values in Qt's meta-type
// system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Fault)

class tst_project_open_check : public QObject
{
    Q_OBJECT

private slots:
    // The signal setting holds for the whole process, so once before the first test is enough.
    // Without it a feeder's late write would end the test program instead of returning false.
    void initTestCase()
    {
        // A write to a pipe the check has closed fails with EPIPE instead.
        std::signal(SIGPIPE, SIG_IGN);
    }

    void complete_project_passes()
    {
        Project p;
        const ProjectOpenCheck check = checkProjectOpen(p.projectFile(), nullptr);
        QVERIFY2(check.passed(), qPrintable(check.failureText));
        QCOMPARE(check.projectFile, QFileInfo(p.projectFile()).canonicalFilePath());
        QStringList paths;
        for (const auto& stamp : check.stamps)
            paths << QFileInfo(stamp.path).fileName();
        // The order of the stamps is part of what is tested: project file, devices, points, model,
        // database. Other tests rely on it when they count stamps or pick one by index.
        QCOMPARE(paths, (QStringList{"p.kvrd", "p_devices_model.json", "p_points_model.json", "p_model.json",
                                     "p_local_storage.sqlite"}));
        QCOMPARE(check.stamps.at(0).size, QFileInfo(p.projectFile()).size());
        QVERIFY(check.unchanged());
        // Connection names are shared by the whole process, so one left behind by the check would
        // still be listed here.
        QVERIFY(QSqlDatabase::connectionNames().filter("vovezero-check-").isEmpty());
    }

    void suffix_in_capitals_and_symlinked_project_pass()
    {
        Project p;
        const QString upper = p.dir.filePath("P.KVRD");
        // Needs a file system that tells letter case apart, because QFile::copy refuses an
        // existing target and p.kvrd would otherwise count as one.
        QVERIFY(QFile::copy(p.projectFile(), upper));
        for (const char* suffix :
             {"_devices_model.json", "_points_model.json", "_model.json", "_local_storage.sqlite"})
            QVERIFY(QFile::copy(p.file(suffix), p.dir.filePath(QLatin1String("P") + QLatin1String(suffix))));
        QVERIFY2(checkProjectOpen(upper, nullptr).passed(),
                 qPrintable(checkProjectOpen(upper, nullptr).failureText));

        // A link elsewhere resolves to the project itself; its files are found beside the target.
        QTemporaryDir other;
        const QString link = other.filePath("link.kvrd");
        QVERIFY(QFile::link(p.projectFile(), link));
        const ProjectOpenCheck check = checkProjectOpen(link, nullptr);
        QVERIFY2(check.passed(), qPrintable(check.failureText));
        QCOMPARE(check.projectFile, QFileInfo(p.projectFile()).canonicalFilePath());
        // Nothing named link_devices_model.json exists, so this stamp shows that both folder and
        // base name come from the target of the link.
        QCOMPARE(check.stamps.at(1).path, QFileInfo(p.file("_devices_model.json")).canonicalFilePath());
    }

    void failures_data()
    {
        QTest::addColumn<Fault>("fault");
        // How many files were stamped before the check stopped, which shows how far it got. The
        // file at fault is counted if it exists: broken points give 3, while a missing database
        // gives 4 and one that is not SQLite gives 5.
        QTest::addColumn<int>("stamps");
        QTest::newRow("empty path") << Fault::EmptyPath << 0;
        QTest::newRow("missing file") << Fault::MissingFile << 0;
        QTest::newRow("suffix json") << Fault::WrongSuffix << 0;
        QTest::newRow("directory named like a project") << Fault::DirectoryNamedProject << 0;
        QTest::newRow("project file holds an array") << Fault::ProjectIsArray << 1;
        QTest::newRow("model file holds an object") << Fault::ModelIsObject << 2;
        QTest::newRow("model array holds a number") << Fault::ModelHoldsNumber << 4;
        QTest::newRow("broken JSON") << Fault::BrokenJson << 3;
        QTest::newRow("model cannot be opened") << Fault::UnreadableModel << 4;
        QTest::newRow("no database") << Fault::MissingDatabase << 4;
        QTest::newRow("database is not SQLite") << Fault::DatabaseNotSqlite << 5;
    }

    void failures()
    {
        QFETCH(Fault, fault);
        QFETCH(int, stamps);
        Project p;
        QString path = p.projectFile();
        QString expected;
        const QString devices = p.file("_devices_model.json");
        const QString points = p.file("_points_model.json");
        const QString model = p.file("_model.json");
        const QString notFound = QStringLiteral("Файл проекта .kvrd не найден: %1");
        switch (fault) {
        case Fault::EmptyPath:
            path.clear();
            expected = notFound.arg(QString());
            break;
        case Fault::MissingFile:
            path = p.dir.filePath("absent.kvrd");
            expected = notFound.arg(path);
            break;
        // The devices model exists and can be read, so only its suffix can cause the refusal.
        case Fault::WrongSuffix:
            path = devices;
            expected = notFound.arg(path);
            break;
        // The path exists and has the right suffix; it is refused because it is a folder.
        case Fault::DirectoryNamedProject:
            path = p.dir.filePath("folder.kvrd");
            QVERIFY(QDir().mkpath(path));
            expected = notFound.arg(path);
            break;
        case Fault::ProjectIsArray:
            QVERIFY(writeFile(path, "[{}]"));
            expected = QStringLiteral("Неверная структура файла %1: ожидается объект JSON.").arg(path);
            break;
        case Fault::ModelIsObject:
            QVERIFY(writeFile(devices, "{}"));
            expected = QStringLiteral("Неверная структура файла %1: ожидается массив JSON.").arg(devices);
            break;
        case Fault::ModelHoldsNumber:
            // The first element is a valid object, so a check that looked at the start of the
            // array only would miss the number behind it.
            QVERIFY(writeFile(model, "[{}, 3, \"x\"]"));
            expected = QStringLiteral("Массив в %1 должен содержать объекты JSON.").arg(model);
            break;
        case Fault::BrokenJson:
            QVERIFY(writeFile(points, "[{\"a\": 1,}]"));
            expected = parseErrorText("[{\"a\": 1,}]", points);
            break;
        case Fault::UnreadableModel:
            // A folder under the model's name cannot be opened as a file, whatever rights the user
            // running the test has. Taking away read permission would not stop root.
            QVERIFY(QFile::remove(model));
            QVERIFY(QDir().mkpath(model));
            expected = QStringLiteral("Не удалось прочитать %1: ").arg(model);
            break;
        case Fault::MissingDatabase:
            QVERIFY(QFile::remove(p.database()));
            expected = QStringLiteral("Не найдена база результатов: %1. Откройте полный каталог проекта.")
                           .arg(p.database());
            break;
        case Fault::DatabaseNotSqlite:
            // The file exists and is not empty but lacks the SQLite header. SQLite reads a file
            // lazily, so such a file is noticed on the first real access rather than on opening.
            QVERIFY(writeFile(p.database(), QByteArray(4096, '\x5a')));
            expected = QStringLiteral("Не удалось открыть базу %1: ").arg(p.database());
            break;
        }
        const ProjectOpenCheck check = checkProjectOpen(path, nullptr);
        QVERIFY(!check.passed());
        QVERIFY(!check.cancelled);
        // Texts that end in a system or driver message are compared up to it.
        const bool withMessage = fault == Fault::UnreadableModel || fault == Fault::DatabaseNotSqlite;
        // The size comparison makes sure that a system or driver message really follows the fixed
        // part. The wording of that message is left open.
        if (withMessage)
            QVERIFY2(check.failureText.startsWith(expected) && check.failureText.size() > expected.size(),
                     qPrintable(check.failureText));
        else
            QCOMPARE(check.failureText, expected);
        QCOMPARE(check.stamps.size(), qsizetype(stamps));
        QVERIFY(QSqlDatabase::connectionNames().filter("vovezero-check-").isEmpty());
    }

    // Cancelled is a result of its own: there is no failure text, and passed() is still false.
    // Callers therefore cannot take an empty text for success.
    void raised_flag_on_entry_cancels_at_once()
    {
        Project p;
        const auto cancel = std::make_shared<std::atomic<bool>>(true);
        const ProjectOpenCheck check = checkProjectOpen(p.projectFile(), cancel);
        QVERIFY(check.cancelled);
        QVERIFY(check.failureText.isEmpty());
        QVERIFY(check.projectFile.isEmpty());
        QVERIFY(check.stamps.isEmpty());
        QVERIFY(!check.passed());
    }

    void cancel_from_another_thread_stops_a_large_read()
    {
        Project p;
        const QString devices = p.file("_devices_model.json");
        const auto cancel = std::make_shared<std::atomic<bool>>(false);
        // The model is a pipe fed by the test: the check has read what the
        // feeder managed to write, so the bound below needs no timing.
        qint64 writtenAfterRaise = -1;
        bool drained = false;
        QVERIFY(PipeFeeder::replace(devices));
        std::thread feeder([&] {
            PipeFeeder pipe(devices);
            if (!pipe.opened())
                return;
            const QByteArray element = "{\"s\":\"" + QByteArray(1000, 'x') + "\"},";
            QByteArray block = "[";
            // Each element has 1009 bytes, so 1040 of them and the bracket make 1049361 bytes,
            // just above two chunks. That is far more than a pipe normally buffers, so the check
            // must be in the middle of reading when the write returns.
            while (block.size() < 2 * chunkBytes)
                block += element;
            // Returns once the check has taken all but the pipe's own buffer.
            if (!pipe.write(block))
                return;
            cancel->store(true);
            writtenAfterRaise = 0;
            // Blanks are allowed between JSON tokens, so the feed goes on without adding a syntax
            // error of its own.
            const QByteArray more = QByteArray(chunkBytes, ' ');
            for (int i = 0; i < 64; ++i) {
                if (!pipe.write(more))
                    return; // the check closed the pipe
                // Only blocks written in full are counted; the one during which the pipe is closed
                // is not.
                writtenAfterRaise += more.size();
            }
            drained = true;
        });
        const ProjectOpenCheck check = checkProjectOpen(p.projectFile(), cancel);
        // Has to come before the variables of the feeder are read, and before any QVERIFY that
        // could return while the thread is still joinable, which would end the program.
        feeder.join();
        QVERIFY(check.cancelled);
        QVERIFY(check.failureText.isEmpty());
        // The project file and the devices model: a file is stamped before its content has been
        // read to the end.
        QCOMPARE(check.stamps.size(), qsizetype(2));
        QVERIFY(writtenAfterRaise >= 0);
        QVERIFY(!drained);
        // At most the chunk in flight when the flag went up and what the pipe
        // holds; a check that ignored the flag would take all 32 MiB.
        QVERIFY2(writtenAfterRaise <= 2 * chunkBytes, qPrintable(QString::number(writtenAfterRaise)));
    }

    void locked_database_fails_fast_with_the_driver_text()
    {
        Project p;
        // Names are global to the process, and adding a name already in use would replace that
        // connection.
        const QString name = QStringLiteral("locker-") + QUuid::createUuid().toString();
        {
            // The inner block ends the life of the query and the connection object before
            // removeDatabase, which must not run while either still uses the connection.
            QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            locker.setDatabaseName(p.database());
            QVERIFY(locker.open());
            QSqlQuery query(locker);
            // EXCLUSIVE takes the lock right away, while a plain BEGIN would wait for the first
            // access and leave the database free for the check.
            QVERIFY2(query.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(query.lastError().text()));
            // The probe gives up far sooner than the project store, which
            // waits 5000 ms for a lock.
            static_assert(vovezero::projectOpenCheckBusyTimeoutMs < 5000);
            const ProjectOpenCheck check = checkProjectOpen(p.projectFile(), nullptr);
            QVERIFY2(check.failureText.startsWith(
                         QStringLiteral("Не удалось открыть базу %1: ").arg(p.database())),
                     qPrintable(check.failureText));
            QVERIFY2(check.failureText.contains(QStringLiteral("locked")), qPrintable(check.failureText));
            QVERIFY(query.exec(QStringLiteral("ROLLBACK")));
        }
        QSqlDatabase::removeDatabase(name);
        // The same files pass once the lock is gone, so the failure above came from the lock
        // alone.
        QVERIFY(checkProjectOpen(p.projectFile(), nullptr).passed());
    }

    void checks_never_write()
    {
        Project p;
        const QStringList before = folderState(p.dir.path());
        QVERIFY(checkProjectOpen(p.projectFile(), nullptr).passed());
        QVERIFY(writeFile(p.file("_model.json"), "{}"));
        // Taken after the test's own change to the model, so whatever differs later was done by
        // the failing check.
        const QStringList broken = folderState(p.dir.path());
        QVERIFY(!checkProjectOpen(p.projectFile(), nullptr).passed());
        QCOMPARE(folderState(p.dir.path()), broken);
        // Only the database entries can be compared with the first listing, as the model was
        // rewritten in between. The filter matches parts of names, so journal files beside the
        // database are covered too.
        QCOMPARE(broken.filter("p_local_storage.sqlite"), before.filter("p_local_storage.sqlite"));
    }

    void file_touched_during_the_check_fails_it_data()
    {
        QTest::addColumn<bool>("touched");
        QTest::newRow("project file touched") << true;
        QTest::newRow("nothing touched") << false;
    }

    void file_touched_during_the_check_fails_it()
    {
        QFETCH(bool, touched);
        Project p;
        // The last model is a pipe: while the check waits on it, the project
        // file (stamped first) is touched, a regular file with the pipe's
        // size and time takes the model's name, and only then the model's
        // text arrives. The untouched row shows the stand-in alone passes.
        const QString model = p.file("_model.json");
        QVERIFY(PipeFeeder::replace(model));
        bool fed = false;
        // Every early return leaves fed false and closes the pipe, so the check gets its end of
        // file and the test fails at QVERIFY(fed) instead of hanging.
        std::thread feeder([&] {
            PipeFeeder pipe(model);
            if (!pipe.opened())
                return;
            const QDateTime pipeTime = QFileInfo(model).lastModified();
            if (touched && !touch(p.projectFile(), 30))
                return;
            const QString standIn = p.dir.filePath("stand-in");
            {
                QFile file(standIn);
                if (!file.open(QIODevice::WriteOnly) ||
                    !file.setFileTime(pipeTime, QFileDevice::FileModificationTime))
                    return;
            }
            // Renaming swaps the name in one step, while both ends of the pipe stay open and the
            // check goes on reading from it.
            if (::rename(QFile::encodeName(standIn).constData(), QFile::encodeName(model).constData()) != 0)
                return;
            // Sent last: the check cannot finish this model before the touch and the rename are
            // done, so the order does not depend on timing.
            fed = pipe.write("[{}]");
        });
        const ProjectOpenCheck check = checkProjectOpen(p.projectFile(), nullptr);
        feeder.join();
        QVERIFY(fed);
        if (touched)
            QCOMPARE(check.failureText,
                     QStringLiteral("Файлы проекта изменились во время проверки. Повторите открытие."));
        else
            QVERIFY2(check.passed(), qPrintable(check.failureText));
        // With the touched file the check stops after the four JSON files and never stamps the
        // database.
        QCOMPARE(check.stamps.size(), qsizetype(touched ? 4 : 5));
    }

    void unchanged_follows_the_files()
    {
        Project p;
        // A result with nothing recorded has nothing that could differ.
        QVERIFY(ProjectOpenCheck().unchanged());
        const ProjectOpenCheck check = checkProjectOpen(p.projectFile(), nullptr);
        QVERIFY(check.passed());
        QVERIFY(check.unchanged());
        // Only the time changes here; the size stays the same.
        QVERIFY(touch(p.file("_points_model.json"), 60));
        QVERIFY(!check.unchanged());

        // A new check records the new time, so the changed state belongs to the old result and not
        // to the project.
        const ProjectOpenCheck again = checkProjectOpen(p.projectFile(), nullptr);
        QVERIFY(again.unchanged());
        // The text shrinks from 34 to 20 bytes, so the change shows even if both writes carry the
        // same time.
        QVERIFY(writeFile(p.file("_model.json"), "[{}, {}, {}, {}, {}]"));
        QVERIFY(!again.unchanged());

        const ProjectOpenCheck third = checkProjectOpen(p.projectFile(), nullptr);
        QVERIFY(QFile::remove(p.database()));
        QVERIFY(!third.unchanged());
    }
};

QTEST_GUILESS_MAIN(tst_project_open_check)
#include "tst_project_open_check.moc"
