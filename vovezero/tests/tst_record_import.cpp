// Inspection of a WAV file and the import of files and folders into a point:
// copies through a temporary name, links, duplicates, cleanup of failed
// copies, refused database writes, an interrupted copy and letter-case paths.
#include "records_session_support.h"

#include "vovezero/editor/project_editor.h"
#include "vovezero/recorder/recorder_controller.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <sys/resource.h>

using namespace records_session;

namespace {

// Comparing the sorted key list catches a key that was added or dropped. Checking single values
// would not, since value() gives an invalid QVariant for a key that is absent.
QStringList sortedKeys(const QVariantMap& map)
{
    QStringList keys = map.keys();
    keys.sort();
    return keys;
}

// Hidden files are listed too, so a temporary copy under a dot name would show up. Folders are
// left out and a missing root gives an empty list, so an empty result does not prove that the
// folder exists.
QStringList filesBelow(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    // The directory iterator promises no order; sorting makes the list comparable with a fixed
    // one.
    out.sort();
    return out;
}

// Cuts the three numbers out of an import reply. A reply refused before the import started has no
// such keys, so it yields invalid values here and does not equal expected(0, 0, 0).
QVariantMap counts(const QVariantMap& reply)
{
    return {{"count", reply.value("count")},
            {"duplicates", reply.value("duplicates")},
            {"failed", reply.value("failed")}};
}

// The order is imported, already present, failed. In these tests the three add up to the number of
// files handed over: the same file given twice is expected(1, 1, 0).
QVariantMap expected(int count, int duplicates, int failed)
{
    return {{"count", count}, {"duplicates", duplicates}, {"failed", failed}};
}

// The child of the interrupted copy: opens the project, limits the size of
// the files it writes and imports one file.
int interruptedCopyChild(const QString& projectFile, const QString& point, const QString& source,
                         qint64 limit)
{
    ProjectSession session;
    // The exit codes tell the parent which step ended the run: 10 the project did not open, 11 the
    // limit was not set, 12 the import ended in another way, 0 the copy broke off as intended.
    if (!session.openPath(projectFile))
        return 10;
    // By default SIGXFSZ kills the process at the first write past the limit. Ignored, that write
    // fails with an error instead, and the import gets to run its own cleanup.
    std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are the same. The limit holds for whatever file this process writes from
    // now on, so it is set after the project was opened.
    const rlimit size{rlim_t(limit), rlim_t(limit)};
    if (setrlimit(RLIMIT_FSIZE, &size) != 0)
        return 11;
    const QVariantMap reply = session.importRecordFiles(point, {QUrl::fromLocalFile(source)}, true);
    // The start of the first warning is part of the condition. Otherwise a file refused for
    // another reason, such as an invalid recording, would pass for an interrupted copy.
    const bool interrupted =
        !reply.value("success").toBool() && reply.value("failed").toInt() == 1 &&
        reply.value("warnings").toStringList().value(0).startsWith("Не удалось скопировать");
    return interrupted ? 0 : 12;
}

} // namespace

// QtTest runs the slots in the order of their declaration, and inspect once for each row of
// inspect_data. The test slots build their own temporary folders and sessions, so none depends on
// what an earlier one left behind.
class tst_record_import : public QObject
{
    Q_OBJECT

private slots:
    void inspect_data();
    void inspect();
    void guards();
    void copiesAndLinks();
    void duplicates();
    void existingTargetAndInPlace();
    void failedCopiesLeaveNothing();
    void refusedRow();
    void replyTexts();
    void folders();
    void interruptedCopy();
    void letterCasePaths();
};

// The bytes column selects what is put on disk: a null array a valid recording, a dash nothing,
// the word dir a folder, other bytes the file's content. An empty error means that the inspection
// must succeed.
void tst_record_import::inspect_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const QString choose = QStringLiteral("Выберите существующий WAV-файл.");
    QTest::newRow("recording") << "r.wav" << QByteArray() << QString();
    QTest::newRow("upper-case suffix") << "r.WAV" << QByteArray() << QString();
    // The content is a valid recording here, so the refusal rests on the name alone.
    QTest::newRow("further suffix") << "r.wav.bak" << QByteArray() << choose;
    QTest::newRow("missing") << "none.wav" << QByteArray("-") << choose;
    // The name has the right suffix, so a check of the suffix alone would let the folder through.
    QTest::newRow("folder") << "dir.wav" << QByteArray("dir") << choose;
    // The length of 16 is given because the text holds zero bytes: 4 for RIFF, 4 zeros, 4 for WAVE
    // and 4 for junk. Without it the array would end after RIFF.
    QTest::newRow("invalid body") << "bad.wav" << QByteArray("RIFF\0\0\0\0WAVEjunk", 16)
                                  << QStringLiteral("Файл не является корректной WAV-записью KVRD.");
}

void tst_record_import::inspect()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.path() + u'/' + name;
    // Only a default-constructed array is null, which keeps this case apart from a file with no
    // content.
    if (bytes.isNull()) {
        records_test::recording r;
        r.comment = "stand";
        r.device = "Vib-9";
        const QString written = Fixture::writeWav(dir.path(), "r.wav", r);
        QVERIFY(!written.isEmpty());
        // The recording is written as r.wav and then renamed together with its sidecar. The
        // sidecar's name is the full file name plus .info, so r.WAV needs r.WAV.info to stay
        // paired with it.
        if (written != path) {
            QVERIFY(QFile::rename(written, path));
            QVERIFY(QFile::rename(written + ".info", path + ".info"));
        }
    } else if (bytes == "dir") {
        QVERIFY(QDir().mkpath(path));
    } else if (bytes != "-") {
        QVERIFY(session_test::writeFile(path, bytes));
    }
    // The session has no project open: inspecting a file does not need one.
    const QVariantMap reply = ProjectSession().inspectRecordFile(QUrl::fromLocalFile(path));
    if (!error.isEmpty()) {
        // The whole map is compared, so a failure may carry nothing beyond these two keys.
        QCOMPARE(reply, QVariantMap({{"success", false}, {"error", error}}));
        return;
    }
    QCOMPARE(sortedKeys(reply), QStringList({"channelCount", "channelNames", "channels", "comment", "device",
                                             "duration", "fileName", "filePath", "hasInfo", "rate", "size",
                                             "success", "tacho", "useForDiagn"}));
    QCOMPARE(reply.value("filePath").toString(), path);
    QCOMPARE(reply.value("fileName").toString(), name);
    // Channel count, rate and duration are not set in this test but come from the helper that
    // writes the recording; a change of its defaults changes these numbers.
    QCOMPARE(reply.value("channelCount").toInt(), 2);
    QCOMPARE(reply.value("rate").toInt(), 3000);
    QCOMPARE(reply.value("duration").toInt(), 2);
    QCOMPARE(reply.value("comment").toString(), "stand");
    QCOMPARE(reply.value("device").toString(), "Vib-9");
    QCOMPARE(reply.value("channelNames").toStringList(), QStringList({"A1", "A2"}));
    QCOMPARE(reply.value("size").toLongLong(), QFileInfo(path).size());
    // toLongLong() would also accept a stored int, so the type is checked on its own. An int ends
    // at 2147483647 bytes, which a long recording can exceed.
    QCOMPARE(reply.value("size").metaType().id(), QMetaType::LongLong);
    QVERIFY(reply.value("hasInfo").toBool());
    QVERIFY(reply.value("useForDiagn").toBool());
    QCOMPARE(reply.value("tacho").toMap().size(), 9);
    // Without its sidecar the file still inspects.
    QVERIFY(QFile::remove(path + ".info"));
    const QVariantMap bare = ProjectSession().inspectRecordFile(QUrl::fromLocalFile(path));
    QVERIFY(!bare.value("hasInfo").toBool());
    QCOMPARE(bare.value("device").toString(), "UNKNOWN_DEVICE");
}

// The refusals are checked in the order in which they take precedence: two conditions are set at
// once, and taking away the one that answered lets the next one speak.
void tst_record_import::guards()
{
    Fixture f;
    QTemporaryDir source;
    const QString wav = Fixture::writeWav(source.path(), "a.wav");
    const QVariantList files{QUrl::fromLocalFile(wav)};
    const QString point = bare(f.points[0]);

    f.session->editor()->setTestExchangeBusy(true);
    // Exchange and recording are both on for the first call, which shows that the exchange is
    // asked about before the recording.
    f.session->recorder()->setTestState({.recording = true});
    QCOMPARE(f.session->importRecordFiles(point, files, true).value("error").toString(),
             "Сначала завершите или отмените получение данных.");
    f.session->editor()->setTestExchangeBusy(false);
    QCOMPARE(f.session->importRecordFiles(point, files, true).value("error").toString(),
             "Перед импортом остановите запись.");
    f.session->recorder()->setTestState({});
    QCOMPARE(f.session->importRecordFiles("", files, true).value("error").toString(),
             "Выберите точку для импорта.");
    QCOMPARE(f.session->importRecordFiles(point, {}, true).value("error").toString(),
             "Файлы для импорта не выбраны.");
    // A file in place of the records folder.
    QVERIFY(QDir(f.folder() + "records").removeRecursively());
    // A regular file now holds the name of the records folder, so creating the folder below it
    // fails, whatever rights the user running the test has.
    QVERIFY(session_test::writeFile(f.folder() + "records", "x"));
    QCOMPARE(f.session->importRecordFiles(point, files, true).value("error").toString(),
             "Не удалось создать папку записей точки.");
    // Links need no folder.
    QVERIFY(f.session->importRecordFiles(point, files, false).value("success").toBool());
    // The folder's own failures come first.
    QCOMPARE(f.session->importRecordFolder(point, QUrl::fromLocalFile(source.path() + "/none"), true)
                 .value("error")
                 .toString(),
             "Выбранная папка недоступна.");
    Fixture closed;
    closed.session->closeProject();
    QCOMPARE(closed.session->importRecordFiles(point, files, true).value("error").toString(),
             "Проект не открыт.");
    // The folder exists and holds a recording, so none of the folder's own failures applies and
    // the answer is about the project.
    QCOMPARE(closed.session->importRecordFolder(point, QUrl::fromLocalFile(source.path()), true)
                 .value("error")
                 .toString(),
             "Проект не открыт.");
}

// The same two files are first copied into one point and then linked into the other, and the
// source folder is compared with its first state after both.
void tst_record_import::copiesAndLinks()
{
    Fixture f;
    QTemporaryDir source;
    records_test::recording r;
    r.comment = "from the stand";
    const QString wav = Fixture::writeWav(source.path(), "a.wav", r);
    const QString bareWav = Fixture::writeWav(source.path(), "nosidecar.wav");
    QVERIFY(QFile::remove(bareWav + ".info"));
    // Taken after the sidecar was removed; taken earlier, the comparisons below would report that
    // removal as a change made by the import.
    const QStringList sourceBefore = session_test::treeState(source.path());
    QSignalSpy collection(f.session.get(), &ProjectSession::recordCollectionChanged);
    // The three handlers write into one list, which records the order between different signals;
    // separate spies would only count them.
    QStringList order;
    connect(f.session.get(), &ProjectSession::dirtyChanged, [&] { order << "dirty"; });
    connect(f.session.get(), &ProjectSession::recordCollectionChanged, [&] { order << "collection"; });
    connect(f.session.get(), &ProjectSession::projectChanged, [&] { order << "project"; });
    const int refreshes = f.session->recorder()->refreshCount();

    // Copies: as URLs and as plain path texts, with values applied.
    QVariantMap reply = f.session->importRecordFiles(bare(f.points[0]), {QUrl::fromLocalFile(wav), bareWav},
                                                     true, {{"comment", "imported"}, {"useForDiagn", false}});
    QCOMPARE(counts(reply), expected(2, 0, 0));
    QCOMPARE(reply.value("error").toString(), QString());
    QCOMPARE(reply.value("warnings").toStringList(), QStringList());
    QCOMPARE(sortedKeys(reply),
             QStringList({"count", "duplicates", "error", "failed", "success", "warnings"}));
    // The copy of nosidecar.wav gets a sidecar although its source has none, since the values
    // passed in need a place beside the copy.
    QCOMPARE(filesBelow(f.pointFolder(0)),
             QStringList({"a.wav", "a.wav.info", "nosidecar.wav", "nosidecar.wav.info"}));
    QCOMPARE(records_test::readJson(f.pointFolder(0) + "a.wav.info").value("comment").toString(), "imported");
    // The changed comment went into the copy's sidecar; the source kept its own.
    QCOMPARE(session_test::treeState(source.path()), sourceBefore);
    const records_item* copied = f.model(0)->getRecordByFilename("a.wav");
    QVERIFY(copied);
    QCOMPARE(copied->recordType, 0);
    QCOMPARE(copied->isUseForDiagn, false);
    QCOMPARE(copied->playerComment, "imported");
    QCOMPARE(copied->signalsModel->count(), 2);
    // Two files give one round of signals, not two, and the session is already marked dirty when
    // listeners hear of the new records and of the changed project.
    QCOMPARE(order, QStringList({"dirty", "collection", "project"}));
    QCOMPARE(collection.takeFirst().at(0).toString(), bare(f.points[0]));
    // The recorder is refreshed once for the batch, not once for each file. The count is relative
    // because building the fixture may refresh too.
    QCOMPARE(f.session->recorder()->refreshCount(), refreshes + 1);

    // Links into the other point: nothing is written beside the source.
    reply = f.session->importRecordFiles(f.points[1].toString(), {wav, bareWav}, false);
    QCOMPARE(counts(reply), expected(2, 0, 0));
    QCOMPARE(session_test::treeState(source.path()), sourceBefore);
    const records_item* link = f.model(1)->getRecordByFilename("nosidecar.wav");
    QVERIFY(link);
    QCOMPARE(link->recordType, 1);
    // Without a sidecar the channels carry no names.
    QCOMPARE(f.session->recordMetadata({{"pointUUID", bare(f.points[1])}, {"recordUUID", bare(link->uuid)}})
                 .value("channelNames")
                 .toStringList(),
             QStringList({"", ""}));
    // The path of a link is the source's folder with a closing slash; the file name is kept apart
    // from it.
    QCOMPARE(link->recordPath, source.path() + u'/');
    QCOMPARE(filesBelow(f.pointFolder(1)), QStringList());
}

void tst_record_import::duplicates()
{
    Fixture f;
    QTemporaryDir source;
    const QString wav = Fixture::writeWav(source.path(), "a.wav");
    QVERIFY(QDir().mkpath(source.path() + "/other"));
    // The name differs from the first recording's in letter case only, and lies in another folder
    // so that both files can exist on any file system.
    const QString sameName = Fixture::writeWav(source.path() + "/other", "A.WAV");
    const QString point = bare(f.points[0]);

    // The same file twice, as URL and as text with a detour in its path.
    QVariantMap reply = f.session->importRecordFiles(
        point, {QUrl::fromLocalFile(wav), source.path() + "/other/../a.wav"}, false);
    QCOMPARE(counts(reply), expected(1, 1, 0));
    // One new recording is enough for success, even with a duplicate beside it.
    QVERIFY(reply.value("success").toBool());

    // A name equal to a recording's, ignoring letter case, in another folder.
    reply = f.session->importRecordFiles(point, {sameName, wav}, true);
    // The recording present is a link while this call asks for copies: a duplicate is recognised
    // whichever way the first one was added.
    QCOMPARE(counts(reply), expected(0, 2, 0));
    QCOMPARE(reply.value("error").toString(), "Все выбранные записи уже добавлены в точку.");
    QCOMPARE(reply.value("success").toBool(), false);
    QCOMPARE(f.model(0)->rowCount(), 1);
    QVERIFY(!QDir(f.pointFolder(0)).exists("A.WAV"));
}

void tst_record_import::existingTargetAndInPlace()
{
    Fixture f;
    QTemporaryDir source;
    const QString wav = Fixture::writeWav(source.path(), "a.wav");
    // A file of the same name in the point's folder that is no recording.
    QVERIFY(QDir().mkpath(f.pointFolder(0)));
    QVERIFY(session_test::writeFile(f.pointFolder(0) + "a.wav", "theirs"));
    QVariantMap reply = f.session->importRecordFiles(bare(f.points[0]), {wav}, true);
    QCOMPARE(counts(reply), expected(0, 0, 1));
    QCOMPARE(reply.value("warnings").toStringList(),
             QStringList({"Файл уже существует: " + QDir::toNativeSeparators(f.pointFolder(0) + "a.wav")}));
    QCOMPARE(reply.value("error").toString(), "Не удалось импортировать записи.");
    // The file already there keeps its content: a copy must not replace what it finds under the
    // target name.
    QCOMPARE(session_test::readFile(f.pointFolder(0) + "a.wav"), QByteArray("theirs"));
    QCOMPARE(filesBelow(f.pointFolder(0)), QStringList({"a.wav"}));

    // Files already in the point's folder are registered in place; the
    // sidecar is rewritten with the values' comment.
    QVERIFY(QFile::remove(f.pointFolder(0) + "a.wav"));
    // Source and target are the same file here. Although copies are asked for, there is nothing to
    // copy, and the record still counts as one in the point's folder.
    const QString inPlace = Fixture::writeWav(f.pointFolder(0), "b.wav");
    QVERIFY(session_test::writeFile(f.pointFolder(0) + "bad.wav", "RIFF\0\0\0\0WAVEjunk"));
    QVERIFY(session_test::writeFile(f.pointFolder(0) + "bad.wav.info", "{}"));
    reply = f.session->importRecordFiles(bare(f.points[0]), {inPlace, f.pointFolder(0) + "bad.wav"}, true,
                                         {{"comment", "here"}});
    QCOMPARE(counts(reply), expected(1, 0, 1));
    QCOMPARE(reply.value("warnings").toStringList(), QStringList({"Некорректная WAV-запись: bad.wav"}));
    QCOMPARE(f.model(0)->getRecordByFilename("b.wav")->recordType, 0);
    QCOMPARE(records_test::readJson(inPlace + ".info").value("comment").toString(), "here");
    // The invalid file was not copied, so it stays.
    QCOMPARE(filesBelow(f.pointFolder(0)), QStringList({"b.wav", "b.wav.info", "bad.wav", "bad.wav.info"}));

    // A sidecar that links out of the point's folder is not written through.
    QTemporaryDir outside;
    const QString linked = Fixture::writeWav(f.pointFolder(0), "s.wav");
    QVERIFY(QFile::rename(linked + ".info", outside.path() + "/theirs.info"));
    // Reading through the link still finds a valid sidecar, while writing through it would change
    // a file outside the project.
    QVERIFY(QFile::link(outside.path() + "/theirs.info", linked + ".info"));
    const QByteArray theirs = session_test::readFile(outside.path() + "/theirs.info");
    reply = f.session->importRecordFiles(bare(f.points[0]), {linked}, true, {{"comment", "through"}});
    // The recording is still imported; leaving its sidecar alone is not counted as a failure.
    QCOMPARE(counts(reply), expected(1, 0, 0));
    QCOMPARE(session_test::readFile(outside.path() + "/theirs.info"), theirs);
    // The link must also survive as a link. Writing a new file and renaming it over the old name
    // would leave the outside file intact but lose the link.
    QVERIFY(QFileInfo(linked + ".info").isSymLink());
}

// Two files fail for different reasons in one call. Afterwards the point's folder, the source, the
// model and the session's dirty state must look as if no import had been tried.
void tst_record_import::failedCopiesLeaveNothing()
{
    Fixture f;
    QTemporaryDir source;
    QVERIFY(session_test::writeFile(source.path() + "/bad.wav", "RIFF\0\0\0\0WAVEjunk"));
    QVERIFY(session_test::writeFile(source.path() + "/bad.wav.info", R"({"comment": "x"})"));
    const QString wav = Fixture::writeWav(source.path(), "c.wav");
    // The sidecar's target is taken by a folder, so its copy fails.
    QVERIFY(QDir().mkpath(f.pointFolder(0) + "c.wav.info"));
    const QStringList sourceBefore = session_test::treeState(source.path());
    QSignalSpy collection(f.session.get(), &ProjectSession::recordCollectionChanged);

    const QVariantMap reply =
        f.session->importRecordFiles(bare(f.points[0]), {source.path() + "/bad.wav", wav}, true);
    QCOMPARE(counts(reply), expected(0, 0, 2));
    QCOMPARE(
        reply.value("warnings").toStringList(),
        QStringList({"Некорректная WAV-запись: bad.wav",
                     "Файл уже существует: " + QDir::toNativeSeparators(f.pointFolder(0) + "c.wav.info")}));
    QCOMPARE(filesBelow(f.pointFolder(0)), QStringList());
    // The listing above leaves folders out, so the one that blocked the sidecar is checked
    // separately: the cleanup may remove what the import made, not what it found.
    QVERIFY(QDir(f.pointFolder(0) + "c.wav.info").exists());
    QCOMPARE(session_test::treeState(source.path()), sourceBefore);
    QCOMPARE(f.model(0)->rowCount(), 0);
    QCOMPARE(collection.count(), 0);
    QVERIFY(!f.session->dirty());
}

void tst_record_import::refusedRow()
{
    Fixture f;
    QTemporaryDir source;
    const QString wav = Fixture::writeWav(source.path(), "a.wav");
    // The trigger aborts each insert into records. The files themselves can be copied, so the
    // failure comes from the database and the copies have to be taken back.
    QVERIFY(
        f.exec({"CREATE TRIGGER no_insert BEFORE INSERT ON records BEGIN SELECT RAISE(ABORT, 'no'); END"}));
    const QVariantMap reply = f.session->importRecordFiles(bare(f.points[0]), {wav}, true);
    QCOMPARE(counts(reply), expected(0, 0, 1));
    QCOMPARE(reply.value("warnings").toStringList(),
             QStringList({"Не удалось добавить запись в проект: a.wav"}));
    QCOMPARE(filesBelow(f.pointFolder(0)), QStringList());
    QCOMPARE(f.count("SELECT count(*) FROM records"), 0);
    QVERIFY(!f.session->dirty());
}

void tst_record_import::replyTexts()
{
    Fixture f;
    QTemporaryDir source;
    QVERIFY(session_test::writeFile(source.path() + "/a.txt", "x"));
    QVERIFY(session_test::writeFile(source.path() + "/b.wav.bak", "x"));
    QVERIFY(QDir().mkpath(source.path() + "/c.wav"));
    const QVariantList files{source.path() + "/a.txt", source.path() + "/b.wav.bak", source.path() + "/c.wav",
                             source.path() + "/missing.wav"};
    const QVariantMap reply = f.session->importRecordFiles(bare(f.points[0]), files, true);
    QCOMPARE(reply.value("success").toBool(), false);
    QCOMPARE(reply.value("error").toString(), "Не удалось импортировать записи.");
    QCOMPARE(counts(reply), expected(0, 0, 4));
    // Skipped entries count as failed and the warnings keep the order in which the files were
    // given.
    QCOMPARE(reply.value("warnings").toStringList(),
             QStringList({"Пропущен файл: a.txt", "Пропущен файл: b.wav.bak", "Пропущен файл: c.wav",
                          "Пропущен файл: missing.wav"}));

    // Failed and duplicate together: the failure text wins.
    const QString wav = Fixture::writeWav(source.path(), "d.wav");
    QVERIFY(f.session->importRecordFiles(bare(f.points[0]), {wav}, false).value("success").toBool());
    const QVariantMap mixed =
        f.session->importRecordFiles(bare(f.points[0]), {wav, source.path() + "/a.txt"}, false);
    QCOMPARE(counts(mixed), expected(0, 1, 1));
    QCOMPARE(mixed.value("error").toString(), "Не удалось импортировать записи.");
}

void tst_record_import::folders()
{
    Fixture f;
    QTemporaryDir source;
    QVERIFY(!Fixture::writeWav(source.path() + "/deep", "x.wav").isEmpty());
    QVERIFY(!Fixture::writeWav(source.path() + "/deep/deeper", "y.WAV").isEmpty());
    const QUrl url = QUrl::fromLocalFile(source.path());
    // Without the fourth argument subfolders are not searched, and the chosen folder itself holds
    // only the folder deep. The reply then has no counts at all.
    QCOMPARE(f.session->importRecordFolder(bare(f.points[0]), url, true),
             QVariantMap({{"success", false}, {"error", "В выбранной папке нет WAV-файлов."}}));
    const QVariantMap reply = f.session->importRecordFolder(bare(f.points[0]), url, true, true);
    QCOMPARE(counts(reply), expected(2, 0, 0));
    // Files from different depths land side by side in the point's folder, and y.WAV keeps the
    // case of its suffix.
    QCOMPARE(filesBelow(f.pointFolder(0)), QStringList({"x.wav", "x.wav.info", "y.WAV", "y.WAV.info"}));
    QCOMPARE(
        f.session
            ->importRecordFolder(bare(f.points[0]), QUrl::fromLocalFile(source.path() + "/deep/x.wav"), true)
            .value("error")
            .toString(),
        "Выбранная папка недоступна.");
}

// The copy runs in a second process because a lowered hard limit cannot be raised again without
// privileges and would stay in force for the rest of the tests.
void tst_record_import::interruptedCopy()
{
    Fixture f;
    QTemporaryDir source;
    records_test::recording r;
    r.frames = 600000; // about 4.8 MB
    const QString wav = Fixture::writeWav(source.path(), "big.wav", r);
    QVERIFY(!wav.isEmpty());
    QVERIFY(QDir().mkpath(f.pointFolder(0)));
    const QStringList sourceBefore = session_test::treeState(source.path());
    const QString projectFile = f.folder() + "plant.kvrd";
    f.session.reset(); // the child opens the project alone

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variable goes into a copy of the environment, so only the child sees it. Its presence
    // makes main() import instead of running the tests; line breaks part the three values, which
    // allows spaces in the paths.
    env.insert("KVR_IMPORT_CHILD", projectFile + u'\n' + bare(f.points[0]) + u'\n' + wav);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(30000));
    // Checked before the code: a child killed by a signal has no meaningful exit code.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    QCOMPARE(filesBelow(f.pointFolder(0)), QStringList());
    QCOMPARE(session_test::treeState(source.path()), sourceBefore);
    QCOMPARE(f.count("SELECT count(*) FROM records"), 0);
}

void tst_record_import::letterCasePaths()
{
    Fixture f;
    // The point's folder name in other letter case is another folder on Linux.
    const QString upper = f.folder() + "RECORDS/" + f.points[0].toString() + u'/';
    const QString wav = Fixture::writeWav(upper, "a.wav");
    // The source lies in a folder whose path differs from the point's in letter case only. Taken
    // for the same folder, it would be registered in place and the record would name a file that
    // is not there; it must be copied.
    const QVariantMap reply = f.session->importRecordFiles(bare(f.points[0]), {wav}, true);
    QCOMPARE(counts(reply), expected(1, 0, 0));
    QVERIFY(QFileInfo(f.pointFolder(0) + "a.wav").isFile());
    QVERIFY(QFileInfo(wav).isFile());
    QCOMPARE(f.model(0)->getRecordByFilename("a.wav")->recordType, 0);
}

// The program has two roles, test runner and import child, so it needs a main() of its own to
// choose between them before QtTest starts.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString child = qEnvironmentVariable("KVR_IMPORT_CHILD");
    if (!child.isEmpty()) {
        const QStringList parts = child.split(u'\n');
        // A quarter of the source makes sure that the copy breaks off midway: of about 4.8 MB,
        // some 1.2 MB can be written.
        const qint64 limit = QFileInfo(parts.value(2)).size() / 4;
        return interruptedCopyChild(parts.value(0), parts.value(1), parts.value(2), limit);
    }
    tst_record_import test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_record_import.moc"
