// The user's changes of the rolling-bearing catalogue: adding, removing and
// restoring entries, and the writing of the change file under its lock with
// conflict detection and atomic replacement. Other processes (a lock holder,
// a writer killed in the middle of its commit) are children of this program.
#include "object_catalog_test_support.h"

#include <QGuiApplication>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

using namespace catalog_test;

namespace {

// What the replaced rename() and linkat() do for the change file's commit.
enum class CommitMode
{
    // Calls go on to the C library unchanged.
    pass,
    // The call reports an I/O error without touching the disk.
    fail,
    // The process prints a marker and stops inside the call until it is killed.
    hang
};
// Atomic because the replaced functions serve the whole process and may be called from a thread
// other than the one that sets the mode.
std::atomic<CommitMode> commitMode{CommitMode::pass};

// Matches by substring, so a temporary name built from the target's name counts too:
// "rolling-changes.json.Ab12" matches, "rolling-changes.json.lock" does not. The lock must keep
// working while commits fail or hang. A null path matches nothing.
bool isChangeFileTarget(const char* path)
{
    return path && std::strstr(path, "rolling-changes.json") && !std::strstr(path, ".lock");
}

// true when the call is to fail (errno set); never returns in hang mode.
bool interceptCommit(const char* target)
{
    // Files other than the change file pass in every mode, so Qt and the fixture can go on writing
    // theirs.
    if (!isChangeFileTarget(target))
        return false;
    switch (commitMode.load()) {
    case CommitMode::pass:
        return false;
    case CommitMode::fail:
        // Callers of rename and linkat learn the cause from errno, so it must be set for the
        // failure to look like a real one.
        errno = EIO;
        return true;
    case CommitMode::hang:
        std::fputs("committing\n", stdout);
        // Standard output is block-buffered when it is a pipe. Without the flush the parent would
        // wait for a marker that stays in this process.
        std::fflush(stdout);
        // pause returns after a handled signal, so the loop is needed to keep the process inside
        // the call.
        for (;;)
            pause();
    }
    // No enumerator gets here; the function still needs a value for this path.
    return false;
}

} // namespace

// QSaveFile's commit links its unnamed file under the target's name or a
// temporary one and renames that over the target.
extern "C" int rename(const char* from, const char* to)
{
    if (interceptCommit(to))
        return -1;
    using Rename = int (*)(const char*, const char*);
    // RTLD_NEXT finds the definition that comes after this program's own, which is the C
    // library's. A plain lookup by name would return this function again and recurse. The static
    // keeps the result, so the lookup happens once.
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}

// A definition in the executable comes before the C library's when symbols are resolved, so calls
// made inside Qt's shared libraries arrive here too.
extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    // Links are stopped in fail mode only. In hang mode the link succeeds and the process stops at
    // the rename, the step that would replace the old file. That needs a change file to exist
    // already, because otherwise the commit could finish with the link alone.
    if (commitMode.load() == CommitMode::fail && interceptCommit(to))
        return -1;
    using Linkat = int (*)(int, const char*, int, const char*, int);
    static const auto real = reinterpret_cast<Linkat>(dlsym(RTLD_NEXT, "linkat"));
    return real(fromDir, from, toDir, to, flags);
}

namespace {

const QString rolling = QStringLiteral("rolling");
// The tests compare this and the following refusal texts whole, so a new wording in the model has
// to be repeated here.
const QString lockBusy =
    QStringLiteral("Каталог изменяется в другом окне программы. Повторите попытку позже.");
const QString conflict =
    QStringLiteral("Каталог изменён в другом окне. Нажмите «Обновить каталог» и повторите действие.");
const QString numericRule =
    QStringLiteral("Диаметры должны быть положительными числами, количество тел качения "
                   "— целым числом от 1 до 10000, угол — от 0 до 90°.");
const QString stale = QStringLiteral("Выбранная запись изменилась. Выберите её заново и повторите удаление.");
const QString nothingToRestore = QStringLiteral("Нет удалённых записей для восстановления.");

// A bearing that passes every entry rule and is not among the shipped ones. Data rows change one
// field of it at a time, so a refusal can be traced to that field.
QVariantMap newBearing()
{
    return QVariantMap{{"vendor", "NSK"},  {"name", "6205"}, {"outerD", 52}, {"internalD", 25},
                       {"rollerD", 7.938}, {"rollcount", 9}, {"angle", 0}};
}

// Works on a copy, so calls can be nested and the base map stays as it was. An invalid QVariant
// does not remove the key; it leaves the key with an invalid value.
QVariantMap with(QVariantMap map, const QString& key, const QVariant& value)
{
    map.insert(key, value);
    return map;
}

QJsonObject withField(QJsonObject entry, const QString& key, const QJsonValue& value)
{
    entry.insert(key, value);
    return entry;
}

// Gives an empty string when the reply has no error, so comparing it with a refusal text also
// fails for an unexpected success.
QString error(const QVariantMap& reply)
{
    return reply.value("error").toString();
}

// Both conditions count: a reply that claims success but carries an error text is not accepted as
// a success.
bool succeeded(const QVariantMap& reply)
{
    return reply.value("success").toBool() && !reply.contains("error");
}

// The map is a snapshot that includes the catalogue revision. Removal refuses it after another
// successful edit, so fetch it again before each removal.
QVariantMap entryNamed(const ObjectCatalogModel& model, const QString& name)
{
    return model.entry(rowOfName(model, name));
}

// A missing array and an empty one both give size 0 here.
QJsonArray records(const QJsonObject& changes, const char* array)
{
    return changes.value(QLatin1String(array)).toArray();
}

// A child of this program that runs one scenario and prints its progress.
class Child
{
public:
    // Starts this same executable, whose main chooses the scenario from the first argument. Errors
    // are forwarded to the parent's own error stream, so standard output carries just the progress
    // lines.
    explicit Child(const QStringList& arguments)
    {
        process_.setProgram(QCoreApplication::applicationFilePath());
        process_.setArguments(arguments);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starting does not wait for the scenario to get anywhere; waitForLine is the point where
        // the two processes meet.
        process_.start();
    }
    // A failed check leaves the test slot early, and a child stuck in its commit would not end by
    // itself. Killing it and waiting also keeps QProcess from being destroyed with its process
    // still running.
    ~Child()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

    bool waitForLine(const QByteArray& line)
    {
        // Output is collected across reads because a marker may arrive in pieces, such as "commit"
        // and then "ting". The 30 seconds apply to each read. False means that the child ended or
        // stayed silent too long.
        QByteArray seen;
        while (!seen.contains(line)) {
            if (!process_.waitForReadyRead(30000))
                return false;
            seen += process_.readAllStandardOutput();
        }
        return true;
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
};

// Holds the lock file until its standard input closes.
int holdLock(const QString& lockPath)
{
    QLockFile lock(lockPath);
    // Without the lock no "locked" line is printed, so the parent's waitForLine fails instead of
    // testing against a free lock.
    if (!lock.tryLock(5000))
        return 2;
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    char buffer[16];
    // Blocks until the parent closes the pipe. The parent's death closes it as well, so the lock
    // does not outlive the test program.
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    // Leaving the function destroys the QLockFile, which releases the lock and removes its file.
    return 0;
}

// Adds an entry and stops for good inside the commit of the change file.
int hangInCommit(const QString& shippedFolder, const QString& storageFolder)
{
    ObjectCatalogModel model(nullptr, storageFolder);
    model.setCatalogFolder(shippedFolder);
    model.loadCatalog(QStringLiteral("rolling"));
    if (!model.editable())
        return 2;
    // Set after loading, so only the commit made by addEntry can stop the process.
    commitMode = CommitMode::hang;
    model.addEntry(newBearing());
    // Reached only when the commit did not stop, so this code marks a scenario that went wrong.
    return 3;
}

} // namespace

// Each slot builds its own Fixture with separate shipped and storage folders, so slots do not
// depend on each other's files. Most follow one pattern: load a model, keep the bytes of the
// change file, make an edit, then compare the reply, the model and the file. The last slot is the
// exception, as it writes to the application's data folder in test mode.
class tst_object_catalog_edits : public QObject
{
    Q_OBJECT

private slots:
    // A check that fails while commits are set to fail leaves its slot before the mode is put
    // back, and the next slot would inherit it.
    void init() { commitMode = CommitMode::pass; }

    void addRules_data();
    void addRules();
    void addRefusedAfterRemoval();
    void addedRowUnderSort();
    void confirmation_data();
    void confirmation();
    void staleSelection_data();
    void staleSelection();
    void removeAndRestore_data();
    void removeAndRestore();
    void restoreOrder();
    void restoreVanishedShipped_data();
    void restoreVanishedShipped();
    void notEditable_data();
    void notEditable();
    void lockHeldByAnotherProcess();
    void lockHeldInThisProcess();
    void secondModelConflict();
    void fileChangedBehind_data();
    void fileChangedBehind();
    void folderIsAFile();
    void failedCommit();
    void writtenLayout();
    void killDuringCommit();
    void defaultStorageFolder();
};

// An empty error text marks an accepted row, and stored is then the exact JSON object expected in
// the file. For refused rows stored is not looked at.
void tst_object_catalog_edits::addRules_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QJsonObject>("stored");

    const QVariantMap base = newBearing();
    const QJsonObject normal = bearing("NSK", "6205", 52, 25, 7.938, 9, 0);
    // Starts from the normal stored form and replaces one field, so a row states only what
    // differs.
    const auto stored = [&](const QString& key, const QJsonValue& value) {
        QJsonObject entry = normal;
        entry.insert(key, value);
        return entry;
    };
    const QString present =
        QStringLiteral("Подшипник с таким производителем, моделью и параметрами уже есть в каталоге.");
    const QString vendorRule =
        QStringLiteral("Укажите производителя: от 1 до 200 символов без переносов строк.");
    const QString nameRule = QStringLiteral("Укажите модель: от 1 до 200 символов без переносов строк.");
    // A shipped entry, the FAG 7206 B, used as the base for the duplicate rows.
    const QVariantMap fag = values(rollingEntries().at(3).toObject());

    QTest::newRow("numbers") << base << QString() << normal;
    // Trimming covers the no-break space and the tab as well as the ordinary blank.
    QTest::newRow("texts trimmed") << with(with(base, "vendor", " NSK\u00a0"), "name", "\t6205 ") << QString()
                                   << normal;
    // The double blank is stored as typed. The duplicate check further down ignores such runs, so
    // what is compared differs from what is kept.
    QTest::newRow("inner blank runs kept")
        << with(base, "name", "62  05") << QString() << stored("name", "62  05");
    // A decimal comma is accepted, and 12.0 is a whole number, so it is stored as 12.
    QTest::newRow("count 12,0 as text")
        << with(base, "rollcount", "12,0") << QString() << stored("rollcount", 12);
    // Texts with surrounding blanks become JSON numbers, and 90 is still inside the angle range.
    QTest::newRow("numbers as texts") << with(with(base, "outerD", " 52.5 "), "angle", "90") << QString()
                                      << withField(stored("outerD", 52.5), "angle", 90);
    QTest::newRow("angle 0 and count 10000")
        << with(base, "rollcount", 10000) << QString() << stored("rollcount", 10000);
    // The limit counts UTF-16 units, not bytes: this text has 200 units but takes 400 bytes in
    // UTF-8.
    QTest::newRow("200 units") << with(base, "name", QString(200, u'я')) << QString()
                               << stored("name", QString(200, u'я'));

    // Case and blanks are evened out before comparing: "  7206   b " and "7206 B" count as the
    // same model, as do "fag" and "FAG".
    QTest::newRow("same in other case and blanks")
        << with(with(fag, "vendor", "fag"), "name", "  7206   b ") << present << QJsonObject();
    // The comparison uses parsed numbers, so "9,525" equals the stored 9.525.
    QTest::newRow("same numbers as texts") << with(fag, "rollerD", "9,525") << present << QJsonObject();
    // This entry exists in the shipped list but breaks the number rules. The numeric text shows
    // that the rules are applied before the duplicate check.
    QTest::newRow("same as a shipped zero row")
        << values(rollingEntries().at(4).toObject()) << numericRule << QJsonObject();

    QTest::newRow("count 12.5") << with(base, "rollcount", 12.5) << numericRule << QJsonObject();
    // One above the upper bound; 10000 itself is accepted above.
    QTest::newRow("count 10001") << with(base, "rollcount", 10001) << numericRule << QJsonObject();
    QTest::newRow("count 0") << with(base, "rollcount", "0") << numericRule << QJsonObject();
    QTest::newRow("angle 90.5") << with(base, "angle", 90.5) << numericRule << QJsonObject();
    QTest::newRow("angle -1") << with(base, "angle", -1) << numericRule << QJsonObject();
    QTest::newRow("outer 0") << with(base, "outerD", 0) << numericRule << QJsonObject();
    QTest::newRow("outer a word") << with(base, "outerD", "abc") << numericRule << QJsonObject();
    // Text parsing turns "inf" into a real infinity, which is positive and would pass a plain
    // check for values above zero.
    QTest::newRow("outer infinite") << with(base, "outerD", "inf") << numericRule << QJsonObject();
    // A boolean would convert to 1, and the reply would then be about the inner diameter. The
    // numeric text shows that the type itself is refused.
    QTest::newRow("outer true") << with(base, "outerD", true) << numericRule << QJsonObject();
    QTest::newRow("outer absent") << with(base, "outerD", QVariant()) << numericRule << QJsonObject();
    QTest::newRow("roller empty text") << with(base, "rollerD", "") << numericRule << QJsonObject();
    // Equal diameters are refused too, so the comparison is strict.
    QTest::newRow("inner = outer") << with(base, "internalD", 52)
                                   << QStringLiteral("Наружный диаметр должен быть больше внутреннего.")
                                   << QJsonObject();
    // The text "52" is compared as a number with the outer diameter of 52.
    QTest::newRow("roller = outer") << with(base, "rollerD", "52")
                                    << QStringLiteral(
                                           "Диаметр тела качения должен быть меньше наружного диаметра.")
                                    << QJsonObject();

    QTest::newRow("vendor empty") << with(base, "vendor", "") << vendorRule << QJsonObject();
    QTest::newRow("vendor blank") << with(base, "vendor", "   ") << vendorRule << QJsonObject();
    // The number 5 would convert to a valid text, so the refusal rests on the value's type.
    QTest::newRow("vendor a number") << with(base, "vendor", 5) << vendorRule << QJsonObject();
    QTest::newRow("vendor absent") << with(base, "vendor", QVariant()) << vendorRule << QJsonObject();
    // Two fields are wrong here; the expected text fixes the order, vendor before numbers.
    QTest::newRow("vendor decides first")
        << with(with(base, "vendor", ""), "outerD", 0) << vendorRule << QJsonObject();
    QTest::newRow("name with a line break") << with(base, "name", "62\n05") << nameRule << QJsonObject();
    QTest::newRow("name with a tab") << with(base, "name", "62\t05") << nameRule << QJsonObject();
    // The zero-width space is invisible, so two names that look the same could otherwise differ.
    QTest::newRow("name with a format character")
        << with(base, "name", "62\u200b05") << nameRule << QJsonObject();
    // Two digits and one surrogate pair make only four units, so the character is the reason for
    // the refusal and not the length.
    QTest::newRow("name outside the BMP")
        << with(base, "name", QString::fromUtf8("62\xF0\x9F\x94\xA9")) << nameRule << QJsonObject();
    QTest::newRow("name of 201 units") << with(base, "name", QString(201, u'x')) << nameRule << QJsonObject();
}

// The entry rules and the duplicate check; an accepted entry is stored in
// normalised form and shown.
void tst_object_catalog_edits::addRules()
{
    QFETCH(QVariantMap, values);
    QFETCH(QString, error);
    QFETCH(QJsonObject, stored);
    Fixture fixture;
    auto model = fixture.loaded();
    const QVariantMap reply = model->addEntry(values);
    if (!error.isEmpty()) {
        QCOMPARE(reply, (QVariantMap{{"success", false}, {"error", error}}));
        // The shipped entries need no change file, so its absence shows that a refused entry
        // caused no write at all.
        QVERIFY(!QFileInfo::exists(fixture.changePath()));
        QCOMPARE(model->totalCount(), rollingEntries().size());
        return;
    }
    // The fetched variable named error hides the helper function, hence the leading colons.
    QVERIFY2(succeeded(reply), qPrintable(::error(reply)));
    const QJsonArray added = records(fixture.changes(), "added");
    QCOMPARE(added.size(), 1);
    QCOMPARE(added[0].toObject().value("entry").toObject(), stored);
    const QString id = added[0].toObject().value("id").toString();
    QVERIFY(id.startsWith("user:"));
    // "user:" has 5 characters and a UUID without braces has 36.
    QCOMPARE(id.size(), 5 + 36);
    QCOMPARE(id, id.toLower());
    QVERIFY(!QUuid::fromString(id.mid(5)).isNull());
    // The row belongs to the list as shown after the edit, so it can be passed straight to
    // entry().
    const int row = reply.value("row").toInt();
    QCOMPARE(model->entry(row).value("catalogId").toString(), id);
    QCOMPARE(model->totalCount(), rollingEntries().size() + 1);
}

void tst_object_catalog_edits::addRefusedAfterRemoval()
{
    Fixture fixture;
    auto model = fixture.loaded();
    QVERIFY(succeeded(model->removeEntry(entryNamed(*model, "7206 B"), "7206 B")));
    const QByteArray bytes = fixture.changeBytes();
    QVariantMap again = values(rollingEntries().at(3).toObject());
    // Two blanks and a small letter still match the removed "7206 B", so changing the spelling
    // does not get past the removal record.
    again.insert("name", "7206  b");
    QCOMPARE(error(model->addEntry(again)),
             QStringLiteral("Такая запись была удалена. Используйте «Восстановить удалённое»."));
    QCOMPARE(fixture.changeBytes(), bytes);
}

// The first addition creates the folders and the file; its row is the one
// under the current sort, with the filter cleared.
void tst_object_catalog_edits::addedRowUnderSort()
{
    Fixture fixture;
    // Neither folder level exists yet, so the first write has to create both.
    const QString storage = fixture.path("deep/er");
    auto model = fixture.model(storage);
    model->loadCatalog(rolling);
    model->sort(2, Qt::DescendingOrder);
    // The filter matches three SKF rows, and the new NSK bearing would stay hidden under it. That
    // is why an addition clears the filter before it reports a row.
    QVERIFY(succeeded(model->applyFilters({{"vendor", "SKF"}})));
    QCOMPARE(model->filteredCount(), 3);
    QSignalSpy changed(model.get(), &ObjectCatalogModel::catalogChanged);
    QSignalSpy sorted(model.get(), &ObjectCatalogModel::sortChanged);

    const QVariantMap reply = model->addEntry(newBearing());
    QVERIFY2(succeeded(reply), qPrintable(error(reply)));
    QVERIFY(QFileInfo::exists(storage + "/rolling-changes.json"));
    // In the descending order three entries come before 6205, so its index is 3.
    QCOMPARE(reply.value("row").toInt(), 3);
    QCOMPARE(names(*model), (QStringList{"207948", "48215-51215", "7206 B", "6205", "941/25", "Z-0"}));
    QCOMPARE(model->filteredCount(), model->totalCount());
    QCOMPARE(model->sortColumn(), 2);
    QCOMPARE(model->sortOrder(), Qt::DescendingOrder);
    // One change signal covers the whole edit, including the cleared filter. The sort stays as it
    // was and is not announced.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(sorted.count(), 0);
    QVERIFY(model->editable());
    QVERIFY(!model->canRestoreRemoved());
}

void tst_object_catalog_edits::confirmation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("removed");

    QTest::newRow("exact") << "7206 B"
                           << "7206 B" << true;
    QTest::newRow("other case") << "7206 B"
                                << "7206 b" << false;
    // Unlike the fields of a new entry, the typed confirmation is not trimmed and its case
    // matters.
    QTest::newRow("trailing blank") << "941/25"
                                    << "941/25 " << false;
    QTest::newRow("leading blank") << "941/25"
                                   << " 941/25" << false;
    QTest::newRow("empty") << "941/25"
                           << "" << false;
}

void tst_object_catalog_edits::confirmation()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(bool, removed);
    Fixture fixture;
    auto model = fixture.loaded();
    const QVariantMap reply = model->removeEntry(entryNamed(*model, name), typed);
    if (!removed) {
        QCOMPARE(reply,
                 (QVariantMap{{"success", false},
                              {"error", QStringLiteral("Для удаления введите точное обозначение модели.")}}));
        QVERIFY(!QFileInfo::exists(fixture.changePath()));
        return;
    }
    // A removal reply carries no row, since the entry has left the list.
    QCOMPARE(reply, (QVariantMap{{"success", true}}));
    QCOMPARE(rowOfName(*model, name), -1);
    QVERIFY(model->canRestoreRemoved());
    // The name offered for restoring is vendor, one blank, then model.
    QCOMPARE(model->lastRemovedName(), QStringLiteral("FAG 7206 B"));
}

// Each value picks a branch in the slot that makes the selection outdated in its own way.
void tst_object_catalog_edits::staleSelection_data()
{
    QTest::addColumn<QString>("change");

    // The chosen entry itself stays the same; only the catalogue has moved to a newer revision
    // since it was selected.
    QTest::newRow("another change since") << "add";
    QTest::newRow("another kind") << "kind";
    QTest::newRow("unknown id") << "id";
    // Ids are compared exactly, while the vendor and model texts are compared loosely.
    QTest::newRow("id in other case") << "case";
    QTest::newRow("fields changed") << "fields";
    QTest::newRow("no revision") << "revision";
    QTest::newRow("removed meanwhile") << "removed";
}

// A selection map that no longer describes the shown entry is refused
// before the confirmation is looked at.
void tst_object_catalog_edits::staleSelection()
{
    QFETCH(QString, change);
    Fixture fixture;
    auto model = fixture.loaded();
    QVariantMap selection = entryNamed(*model, "941/25");
    if (change == "add")
        QVERIFY(succeeded(model->addEntry(newBearing())));
    else if (change == "kind")
        selection.insert("catalogKind", "ballscrew");
    else if (change == "id")
        selection.insert("catalogId", "bundled:0:0");
    else if (change == "case")
        selection.insert("catalogId", selection.value("catalogId").toString().toUpper());
    else if (change == "fields")
        selection.insert("outerD", 33);
    else if (change == "revision")
        selection.remove("catalogRevision");
    else if (change == "removed")
        QVERIFY(succeeded(model->removeEntry(QVariantMap(selection), "941/25")));
    const QByteArray bytes = fixture.changeBytes();
    // The typed text "wrong" does not match the model either, so getting the stale text and not
    // the confirmation text shows which check runs first.
    QCOMPARE(error(model->removeEntry(selection, "wrong")), stale);
    QCOMPARE(fixture.changeBytes(), bytes);

    if (change == "fields") {
        // 32 is the entry's real value and " skf " equals "SKF" once normalised, so the fields are
        // compared in normalised form. The refusal above did not move the revision, or this
        // removal would fail as well.
        selection.insert("outerD", 32);
        selection.insert("vendor", " skf ");
        QVERIFY(succeeded(model->removeEntry(selection, "941/25")));
    }
}

void tst_object_catalog_edits::removeAndRestore_data()
{
    QTest::addColumn<bool>("userEntry");
    QTest::newRow("user entry") << true;
    QTest::newRow("shipped entry") << false;
}

// A removed entry comes back with its old id; the removal record goes and an
// added record stays.
void tst_object_catalog_edits::removeAndRestore()
{
    QFETCH(bool, userEntry);
    Fixture fixture;
    auto model = fixture.loaded();
    // A user entry has to be added first; the shipped one is there from the start.
    if (userEntry)
        QVERIFY(succeeded(model->addEntry(newBearing())));
    const QString name = userEntry ? QStringLiteral("6205") : QStringLiteral("941/25");
    const QVariantMap selection = entryNamed(*model, name);
    const QString id = selection.value("catalogId").toString();
    QVERIFY(id.startsWith(userEntry ? "user:" : "bundled:"));

    QVERIFY(succeeded(model->removeEntry(selection, name)));
    QCOMPARE(rowOfName(*model, name), -1);
    QVERIFY(model->canRestoreRemoved());
    QCOMPARE(model->lastRemovedName(), userEntry ? QStringLiteral("NSK 6205") : QStringLiteral("SKF 941/25"));
    const QJsonArray removed = records(fixture.changes(), "removed");
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed[0].toObject().value("id").toString(), id);
    // Removing a user entry leaves its added record in place and puts a removal record over it.
    // Restoring therefore just drops the removal record, and the entry returns with its old id.
    QCOMPARE(records(fixture.changes(), "added").size(), userEntry ? 1 : 0);

    const QVariantMap reply = model->restoreLastRemoved();
    QVERIFY2(succeeded(reply), qPrintable(error(reply)));
    QCOMPARE(model->entry(reply.value("row").toInt()).value("catalogId").toString(), id);
    QCOMPARE(rowOfName(*model, name), reply.value("row").toInt());
    QVERIFY(!model->canRestoreRemoved());
    QCOMPARE(model->lastRemovedName(), QString());
    QCOMPARE(records(fixture.changes(), "removed").size(), 0);
    QCOMPARE(records(fixture.changes(), "added").size(), userEntry ? 1 : 0);

    // A second model built from the files alone must show the same ids, so memory and disk agree
    // after the edits.
    auto reloaded = fixture.loaded();
    QCOMPARE(ids(*reloaded), ids(*model));
}

// Restoring undoes the latest removal first.
void tst_object_catalog_edits::restoreOrder()
{
    Fixture fixture;
    auto model = fixture.loaded();
    QVERIFY(succeeded(model->removeEntry(entryNamed(*model, "941/25"), "941/25")));
    QVERIFY(succeeded(model->removeEntry(entryNamed(*model, "Z-0"), "Z-0")));
    QCOMPARE(model->lastRemovedName(), QStringLiteral("NTN Z-0"));
    // Sorts by model name, so the row returned by each restore depends on what is already back.
    model->toggleSort(1);
    // Three entries are shown: 207948, 48215-51215 and 7206 B. Z-0 comes after them, at index 3.
    QCOMPARE(model->restoreLastRemoved().value("row").toInt(), 3);
    QCOMPARE(model->lastRemovedName(), QStringLiteral("SKF 941/25"));
    // 941/25 sorts before Z-0, so it takes index 3 and moves Z-0 to 4.
    QCOMPARE(model->restoreLastRemoved().value("row").toInt(), 3);
    QCOMPARE(error(model->restoreLastRemoved()), nothingToRestore);
    QCOMPARE(names(*model), (QStringList{"207948", "48215-51215", "7206 B", "941/25", "Z-0"}));
}

void tst_object_catalog_edits::restoreVanishedShipped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");

    QTest::newRow("values pass the rules") << "7206 B" << QString();
    // Shipped data may hold a zero that the entry rules refuse. Such an entry can be shown and
    // removed, but cannot be turned into a user entry. The reply includes the rule that was
    // broken.
    QTest::newRow("zero outer diameter")
        << "Z-0"
        << QStringLiteral(
               "Исходная запись отсутствует в новой версии каталога, а сохранённые параметры требуют "
               "проверки: %1")
               .arg(numericRule);
}

// A removed shipped entry that the new shipped file no longer has comes back
// as a user entry, or not at all when its values fail the entry rules.
void tst_object_catalog_edits::restoreVanishedShipped()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    Fixture fixture;
    auto model = fixture.loaded();
    const QVariantMap selection = entryNamed(*model, name);
    QVERIFY(succeeded(model->removeEntry(selection, name)));

    QJsonArray shipped = rollingEntries();
    // Takes the removed entry out of the shipped list as well: index 4 is Z-0, index 3 is 7206 B.
    shipped.removeAt(name == "Z-0" ? 4 : 3);
    QVERIFY(fixture.writeShipped(rolling, shipped));
    model->setCatalogFolder(fixture.shippedFolder());
    model->loadCatalog(rolling);
    QCOMPARE(model->errorString(), QString());
    // The removal record keeps the entry's values as well as its id, so it can still be offered
    // although the shipped file no longer has the entry.
    QVERIFY(model->canRestoreRemoved());
    const QByteArray bytes = fixture.changeBytes();

    const QVariantMap reply = model->restoreLastRemoved();
    if (!error.isEmpty()) {
        QCOMPARE(reply, (QVariantMap{{"success", false}, {"error", error}}));
        // A refused restore leaves the removal record in the file, so it is still available
        // afterwards.
        QCOMPARE(fixture.changeBytes(), bytes);
        QVERIFY(model->canRestoreRemoved());
        return;
    }
    QVERIFY2(succeeded(reply), qPrintable(::error(reply)));
    const QVariantMap restored = model->entry(reply.value("row").toInt());
    QCOMPARE(restored.value("name").toString(), name);
    const QString id = restored.value("catalogId").toString();
    // The old id refers to a shipped entry that is gone, so the restored one gets a new user id.
    QVERIFY(id.startsWith("user:"));
    const QJsonArray added = records(fixture.changes(), "added");
    QCOMPARE(added.size(), 1);
    QCOMPARE(added[0].toObject().value("id").toString(), id);
    // Index 3 is fixed because only the 7206 B row gets this far; the Z-0 row returned above.
    QCOMPARE(added[0].toObject().value("entry").toObject(), rollingEntries().at(3).toObject());
    QCOMPARE(records(fixture.changes(), "removed").size(), 0);
    QCOMPARE(fixture.loaded()->errorString(), QString());
}

void tst_object_catalog_edits::notEditable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("ball screws") << "ballscrew";
    // The kind is matched with its case, so "Rolling" is not the rolling catalogue.
    QTest::newRow("unknown kind") << "Rolling";
    QTest::newRow("nothing loaded") << "";
}

void tst_object_catalog_edits::notEditable()
{
    QFETCH(QString, kind);
    Fixture fixture;
    auto model = fixture.model();
    if (!kind.isEmpty())
        model->loadCatalog(kind);
    QVERIFY(!model->editable());
    QCOMPARE(error(model->addEntry(newBearing())),
             QStringLiteral("Добавление доступно только в исправном каталоге подшипников."));
    // The confirmation matches the entry's own name, so the refusal cannot come from a mistyped
    // model.
    QCOMPARE(error(model->removeEntry(model->entry(0), model->entry(0).value("name").toString())),
             QStringLiteral("Удаление доступно только в исправном каталоге подшипников."));
    QCOMPARE(error(model->restoreLastRemoved()), nothingToRestore);
    // The refusal comes before the storage folder is created, so a catalogue that cannot be edited
    // leaves no trace on disk.
    QVERIFY(!QFileInfo::exists(fixture.storageFolder()));
}

// Another running program instance holds the lock: refused at once, and
// possible again once it lets go.
void tst_object_catalog_edits::lockHeldByAnotherProcess()
{
    Fixture fixture;
    // A lock file cannot be created in a missing folder, and the child takes its lock before the
    // model has written anything.
    QVERIFY(QDir().mkpath(fixture.storageFolder()));
    auto model = fixture.loaded();
    Child child({"--hold-lock", fixture.changePath() + ".lock"});
    QVERIFY(child.waitForLine("locked"));

    // The child holds the lock until it is told to let go, below: an edit that
    // waited for the lock would never come back.
    QCOMPARE(error(model->addEntry(newBearing())), lockBusy);
    QCOMPARE(error(model->removeEntry(entryNamed(*model, "Z-0"), "Z-0")), lockBusy);
    QVERIFY(!QFileInfo::exists(fixture.changePath()));

    // Ends the child's read loop, so it leaves normally and releases the lock itself.
    child.process().closeWriteChannel();
    QVERIFY(child.process().waitForFinished(30000));
    QCOMPARE(child.process().exitCode(), 0);
    QVERIFY(succeeded(model->addEntry(newBearing())));
    // The model removes its own lock once the edit is done.
    QVERIFY(!QFileInfo::exists(fixture.changePath() + ".lock"));
}

void tst_object_catalog_edits::lockHeldInThisProcess()
{
    Fixture fixture;
    QVERIFY(QDir().mkpath(fixture.storageFolder()));
    auto model = fixture.loaded();
    // The holder has the same process id as the model. The lock must still count as taken and not
    // as this process's own.
    QLockFile other(fixture.changePath() + ".lock");
    QVERIFY(other.tryLock(0));
    QCOMPARE(error(model->addEntry(newBearing())), lockBusy);
    other.unlock();
    QVERIFY(succeeded(model->addEntry(newBearing())));
}

// Two windows over one change file: the one that saw an older file is
// refused until it reloads.
void tst_object_catalog_edits::secondModelConflict()
{
    Fixture fixture;
    auto first = fixture.loaded();
    auto second = fixture.loaded();
    // Both models loaded when no change file existed, so for the second one the mere appearance of
    // the file is the conflict.
    QVERIFY(succeeded(first->removeEntry(entryNamed(*first, "Z-0"), "Z-0")));
    const QByteArray bytes = fixture.changeBytes();
    const int shown = second->totalCount();

    QCOMPARE(error(second->addEntry(newBearing())), conflict);
    QCOMPARE(error(second->removeEntry(entryNamed(*second, "941/25"), "941/25")), conflict);
    QCOMPARE(fixture.changeBytes(), bytes);
    // A refused edit does not reload by itself: the second window keeps its rows and learns of the
    // removal only after loading again.
    QCOMPARE(second->totalCount(), shown);
    QVERIFY(!second->canRestoreRemoved());

    second->loadCatalog(rolling);
    QVERIFY(second->canRestoreRemoved());
    QVERIFY(succeeded(second->addEntry(newBearing())));
    // The roles are now reversed, as the first model has not seen the addition made by the second.
    QCOMPARE(error(first->restoreLastRemoved()), conflict);
    // One removal and one addition show that the second writer kept the first one's change.
    QCOMPARE(records(fixture.changes(), "removed").size(), 1);
    QCOMPARE(records(fixture.changes(), "added").size(), 1);
}

void tst_object_catalog_edits::fileChangedBehind_data()
{
    QTest::addColumn<bool>("existsAtLoad");
    QTest::addColumn<QByteArray>("behind"); // empty: deleted

    const QByteArray valid = indented(changeSet({}, {}));
    QTest::newRow("deleted") << true << QByteArray();
    QTest::newRow("created") << false << valid;
    // The same data in another layout still counts as changed, so the check is on the file's bytes
    // and not on its meaning.
    QTest::newRow("same content, other layout")
        << true << QJsonDocument(changeSet({}, {})).toJson(QJsonDocument::Compact);
}

void tst_object_catalog_edits::fileChangedBehind()
{
    QFETCH(bool, existsAtLoad);
    QFETCH(QByteArray, behind);
    Fixture fixture;
    if (existsAtLoad)
        QVERIFY(fixture.writeChanges(changeSet({}, {})));
    auto model = fixture.loaded();
    QVERIFY(model->editable());
    if (behind.isEmpty())
        QVERIFY(QFile::remove(fixture.changePath()));
    else
        QVERIFY(fixture.writeChanges(behind));
    QCOMPARE(error(model->addEntry(newBearing())), conflict);
    QCOMPARE(fixture.changeBytes(), behind);
    // An empty result from reading could mean an empty file or none; this check tells them apart
    // and shows that a refused edit did not recreate a deleted file.
    QCOMPARE(QFileInfo::exists(fixture.changePath()), !behind.isEmpty());
}

void tst_object_catalog_edits::folderIsAFile()
{
    Fixture fixture;
    // A plain file takes the folder's path, so the folder cannot be created.
    QVERIFY(writeBytes(fixture.storageFolder(), "a file"));
    auto model = fixture.loaded();
    QCOMPARE(model->errorString(), QString());
    // A storage path that is unusable counts at load as having no changes, so the problem appears
    // only when an edit needs the folder.
    QVERIFY(model->editable());
    QCOMPARE(error(model->addEntry(newBearing())),
             QStringLiteral("Не удалось создать папку пользовательского каталога."));
    QCOMPARE(readBytes(fixture.storageFolder()), QByteArray("a file"));
}

// A commit that fails changes nothing on disk or in memory.
void tst_object_catalog_edits::failedCommit()
{
    Fixture fixture;
    auto model = fixture.loaded();
    // Creates the change file first, so there is old content that must survive and a removal to
    // try restoring.
    QVERIFY(succeeded(model->removeEntry(entryNamed(*model, "Z-0"), "Z-0")));
    const QByteArray bytes = fixture.changeBytes();
    const QVariantMap selection = model->entry(0);
    const QStringList shown = ids(*model);

    // Both replaced functions now refuse the change file, so the commit fails whether it links or
    // renames.
    commitMode = CommitMode::fail;
    const QString failure = error(model->addEntry(newBearing()));
    QVERIFY2(failure.startsWith(QStringLiteral("Не удалось сохранить каталог: ")), qPrintable(failure));
    QVERIFY(failure.endsWith(QStringLiteral(". Данные не изменены.")));
    QVERIFY(error(model->restoreLastRemoved()).startsWith(QStringLiteral("Не удалось сохранить каталог: ")));
    commitMode = CommitMode::pass;

    QCOMPARE(fixture.changeBytes(), bytes);
    QCOMPARE(ids(*model), shown);
    QVERIFY(model->canRestoreRemoved());
    // With the change file alone in the folder, neither a temporary file nor the lock was left
    // behind.
    QCOMPARE(QDir(fixture.storageFolder()).entryList(QDir::Files), QStringList{"rolling-changes.json"});
    // The selection was taken before the failed attempts and is still accepted, so they did not
    // move the revision.
    QVERIFY(succeeded(model->removeEntry(selection, selection.value("name").toString())));
}

// Four-space indentation, keys in ascending order, and the members the
// program does not know carried over.
void tst_object_catalog_edits::writtenLayout()
{
    Fixture fixture;
    // The top-level zNote and the why inside a record are members the model has no use for, and
    // the removed id matches no shipped entry. All must survive the rewrite.
    QVERIFY(fixture.writeChanges(QByteArray(R"({"version": 1, "zNote": {"by": "x"}, "added": [], )"
                                            R"("removed": [{"id": "bundled:gone:0", "why": [1], "entry": )"
                                            R"({"vendor": "A", "name": "B", "outerD": 3, "internalD": 1, )"
                                            R"("rollerD": 1, "rollcount": 7, "angle": 0}}]})")));
    auto model = fixture.loaded();
    QVERIFY(model->editable());
    const QVariantMap reply = model->addEntry(with(newBearing(), "rollerD", "7,5"));
    QVERIFY2(succeeded(reply), qPrintable(error(reply)));
    const QString id = model->entry(reply.value("row").toInt()).value("catalogId").toString();
    // The whole file is compared, including the final line break. The new id is random and is the
    // one part filled in from the model.
    const QString expected = QStringLiteral(R"({
    "added": [
        {
            "entry": {
                "angle": 0,
                "internalD": 25,
                "name": "6205",
                "outerD": 52,
                "rollcount": 9,
                "rollerD": 7.5,
                "vendor": "NSK"
            },
            "id": "%1"
        }
    ],
    "removed": [
        {
            "entry": {
                "angle": 0,
                "internalD": 1,
                "name": "B",
                "outerD": 3,
                "rollcount": 7,
                "rollerD": 1,
                "vendor": "A"
            },
            "id": "bundled:gone:0",
            "why": [
                1
            ]
        }
    ],
    "version": 1,
    "zNote": {
        "by": "x"
    }
}
)")
                                 .arg(id);
    QCOMPARE(QString::fromUtf8(fixture.changeBytes()), expected);
}

// A writer killed inside its commit leaves the old change file whole, and
// its lock is taken over.
void tst_object_catalog_edits::killDuringCommit()
{
    Fixture fixture;
    auto model = fixture.loaded();
    QVERIFY(succeeded(model->removeEntry(entryNamed(*model, "Z-0"), "Z-0")));
    const QByteArray bytes = fixture.changeBytes();
    {
        // The inner scope ends the child before the checks. It loads the same folders, so it
        // competes for the same change file.
        Child child({"--hang-in-commit", fixture.shippedFolder(), fixture.storageFolder()});
        // Once this marker arrives, the child holds the lock and has its new content ready, with
        // only the rename left to do.
        QVERIFY(child.waitForLine("committing"));
        QVERIFY(QFileInfo::exists(fixture.changePath() + ".lock"));
        // A kill runs no destructors, so the lock file stays on disk with the id of a dead
        // process.
        child.process().kill();
        QVERIFY(child.process().waitForFinished(30000));
    }
    QCOMPARE(fixture.changeBytes(), bytes);
    auto reloaded = fixture.loaded();
    QCOMPARE(reloaded->errorString(), QString());
    QCOMPARE(reloaded->totalCount(), rollingEntries().size() - 1);
    // The older model can still write: the file has the bytes it last wrote, so there is no
    // conflict, and a lock whose owner is dead does not stop it.
    QVERIFY(succeeded(model->addEntry(newBearing())));
}

// Without a storage folder the change file lives in "catalogs/" of the
// application's local data folder (the test location here).
void tst_object_catalog_edits::defaultStorageFolder()
{
    // Must come before the location is asked for, or the test would remove and write the user's
    // own change file.
    QStandardPaths::setTestModeEnabled(true);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QVERIFY(!folder.isEmpty());
    const QString path = folder + QStringLiteral("/catalogs/rolling-changes.json");
    // A run that stopped early may have left this file. The result is ignored because the file is
    // usually absent.
    QFile::remove(path);
    Fixture fixture;
    ObjectCatalogModel model;
    model.setCatalogFolder(fixture.shippedFolder());
    model.loadCatalog(rolling);
    QVERIFY(succeeded(model.addEntry(newBearing())));
    QCOMPARE(records(QJsonDocument::fromJson(readBytes(path)).object(), "added").size(), 1);
    // Checks that the file is at the expected place and clears it for the next run.
    QVERIFY(QFile::remove(path));
}

int main(int argc, char** argv)
{
    // The child scenarios are chosen before Qt Test sees the arguments, which it would not
    // recognise. The count includes the program name: switch and lock path make 3, switch and two
    // folders make 4.
    if (argc == 3 && qstrcmp(argv[1], "--hold-lock") == 0) {
        QCoreApplication app(argc, argv);
        return holdLock(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 4 && qstrcmp(argv[1], "--hang-in-commit") == 0) {
        QCoreApplication app(argc, argv);
        return hangInCommit(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QGuiApplication app(argc, argv);
    tst_object_catalog_edits test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_object_catalog_edits.moc"
