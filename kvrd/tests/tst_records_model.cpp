// The recordings of a point over a real project database: loading with the
// folder rule, plain and checked adds, replacing, deleting (also on a locked
// database), the bulk operations, the signals, the table texts, and the
// removals a crash interrupted, finished or undone by the next opening.
#include "records_test_support.h"
#include "storage_test_support.h"

#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/data/signalModels/records_signals_item.h>
#include <kvrd/data/signalModels/records_signals_model.h>
#include <kvrd/data/signalModels/tacho_options.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using kvrd::data::recordModels::records_item;
using kvrd::data::recordModels::records_model;
using namespace storage_test;
using namespace records_test;

namespace {

// The fixture's model opens this point. The second point gets rows of its own in several tests, to
// show that clearing, bulk replacing and importing touch only the rows and folder of the point
// concerned.
const QUuid point = QUuid::fromString(QStringLiteral("{3b0c9d2e-1f4a-4c5b-8d6e-7f8091a2b3c4}"));
const QUuid otherPoint = QUuid::fromString(QStringLiteral("{9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d}"));

// A recording JSON of the given file, start time and type.
QJsonObject recordingJson(const QString& name, qint64 seconds, int type = 0,
                          const QString& folder = QStringLiteral("/somewhere/else/"))
{
    // Each call draws a new uuid, so two calls with the same name give two different recordings; a
    // test that needs the same identity twice builds its second item from getOptions(). The
    // default folder lies outside the project, which makes it visible when the model rewrites
    // recordPath.
    return QJsonObject{
        {"recordFileName", name}, {"recordPath", folder},    {"recordType", type},
        {"recordFileSize", 2048}, {"timestamp", seconds},    {"playerChannelsCount", 1},
        {"playerRate", 25600},    {"playerDevice", "Vib-4"}, {"uuid", QUuid::createUuid().toString()}};
}

std::unique_ptr<records_item> makeRecording(const QString& name, qint64 seconds, int type = 0,
                                            const QString& folder = QStringLiteral("/somewhere/else/"))
{
    // The caller keeps the item. The model's add calls store a copy, so the unique_ptr may go out
    // of scope right after the call, as it does in the loops below.
    return std::make_unique<records_item>(recordingJson(name, seconds, type, folder));
}

QStringList fileNames(const records_model& model)
{
    // Keeps the order of the list, so one comparison checks both which recordings are there and
    // how they are sorted.
    QStringList names;
    for (const records_item* item : model.items())
        names << item->recordFileName;
    return names;
}

QStringList fileNames(const QList<records_item*>& items)
{
    QStringList names;
    for (const records_item* item : items)
        names << item->recordFileName;
    return names;
}

// Every signal of a model, counted.
struct spies
{
    // A spy counts from its construction on. Tests therefore create this after their preparing
    // adds, or the counts would include them. recordsChanged and modelReset are counted apart
    // because some operations give one without the other: replaceRecords resets the model but
    // sends no recordsChanged.
    explicit spies(records_model* model)
        : changed(model, &records_model::recordsChanged),
          useForDiagn(model, &records_model::useForDiagnChanged), reset(model, &records_model::modelReset),
          data(model, &records_model::dataChanged)
    {
    }
    QSignalSpy changed;
    QSignalSpy useForDiagn;
    QSignalSpy reset;
    QSignalSpy data;
};

// Built from local date and time, the same way the table shows it, so the expected text
// "05/03/2024\n07:08:09" does not depend on the time zone of the machine running the test.
const qint64 march2024 = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)).toSecsSinceEpoch();

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so a test starts
// with an empty temporary project, an open store and a model of the first point. Tests change the
// database through the model, through the store directly, or through a raw_connection standing for
// another program, and then compare the model's list with the rows and files.
class tst_records_model : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyPoint();
    void folderRule_data();
    void folderRule();
    void addItemReplacesAndKeepsTheCallersItem();
    void listsOldestFirstAndSortsNewestFirst();
    void addItemChecked_data();
    void addItemChecked();
    void addItemCheckedWhenTheReloadFails();
    void replaceItem();
    void replaceRecords();
    void replaceRecordsWithAnEmptyList();
    void deleteItem();
    void deleteItemOnALockedDatabase();
    void clearAndRefresh();
    void jsonToModel();
    void useForDiagnRelay();
    void revisionFollowsEveryChange_data();
    void revisionFollowsEveryChange();
    void tableTexts_data();
    void tableTexts();
    void headersAndAlignment();
    void interruptedRemovals();
    void interruptedRemovalsWithoutReadableRows();

private:
    // Also moves the tester to the model it makes: a model opened earlier is no longer watched. A
    // test that wants the fixture's model watched again has to create a new tester for it, as
    // clearAndRefresh does.
    std::unique_ptr<records_model> newModel(const QUuid& uuid = point);
    QString folder() const { return dir->path() + u'/'; }
    QString localFolder(const QUuid& uuid = point) const
    {
        // The braced uuid is the folder name, as it is the pointUUID of the rows. The trailing
        // slash matters: recordPath is compared with it, and file names are appended without a
        // separator.
        return folder() + QStringLiteral("records/") + uuid.toString() + u'/';
    }
    // Counts through a connection of its own, so it sees what was really committed and not what
    // the model or the store's connection believes.
    int storedRows(const QUuid& uuid = point) const;
    // A row of a recording of that file (its files are not made).
    void storeRow(const QString& name, qint64 seconds, int type = 0);
    // A file in the point's folder holding its own name.
    void writeFile(const QString& name);
    QStringList folderEntries() const;

    // Declared in order of dependence: the store's database lies in the folder, the model uses the
    // store, and the tester watches the model. Members are destroyed in reverse, which is the
    // order cleanup() follows too.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<log_capture> log;
    opened_store store;
    std::unique_ptr<records_model> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

void tst_records_model::init()
{
    dir = std::make_unique<QTemporaryDir>();
    // Capturing starts before the store is opened, so messages from the opening and from the first
    // load are in the log as well.
    log = std::make_unique<log_capture>();
    store = openStore(dir->path());
    model = newModel();
}

void tst_records_model::cleanup()
{
    // Users go before what they use. The tester must not outlive the model's last signals, the
    // model holds a plain pointer to the store, and the database has to be closed before its
    // folder is removed.
    tester.reset();
    model.reset();
    store = {};
    log.reset();
    dir.reset();
}

std::unique_ptr<records_model> tst_records_model::newModel(const QUuid& uuid)
{
    // The model gets a plain pointer; the fixture keeps ownership of the store, so a model made
    // here must be gone before cleanup() resets the store.
    auto made = std::make_unique<records_model>(folder(), uuid, store.store.get());
    tester = std::make_unique<QAbstractItemModelTester>(
        made.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    return made;
}

void tst_records_model::storeRow(const QString& name, qint64 seconds, int type)
{
    const QJsonObject json = recordingJson(name, seconds, type);
    // Goes past the model, so no folder rule is applied and no list is updated: the fixture's
    // model does not show the row until it reloads. The text comes from optionsText(), the same
    // form the model itself stores.
    store->insertRecord(point.toString(), json["uuid"].toString(), records_item::optionsText(json),
                        QDateTime::fromSecsSinceEpoch(seconds));
}

void tst_records_model::writeFile(const QString& name)
{
    // Only the point's own folder is created; a name with a subfolder, such as "x.removing/y.wav",
    // needs that subfolder made beforehand. A failed QVERIFY here leaves this helper but not the
    // calling test, which goes on with the failure recorded.
    QVERIFY(QDir().mkpath(localFolder()));
    QFile file(localFolder() + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(name.toUtf8()), name.toUtf8().size());
}

QStringList tst_records_model::folderEntries() const
{
    // Hidden and System are included so that nothing left behind escapes the comparison; System
    // also lists links whose target is gone. Sorting by name gives a fixed order to compare with.
    return QDir(localFolder())
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

int tst_records_model::storedRows(const QUuid& uuid) const
{
    raw_connection raw(databasePath(dir->path()));
    return raw.scalar("SELECT count(*) FROM records WHERE pointUUID=?", {uuid.toString()}).toInt();
}

void tst_records_model::emptyPoint()
{
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(model->columnCount(), 10);
    QVERIFY(model->getSortedRecords().isEmpty());
    QCOMPARE(model->modelToJson(), QJsonArray());
    // With no rows, index(0, 1) is an invalid index, so this checks that data() accepts one and
    // answers with an empty variant.
    QVERIFY(!model->data(model->index(0, 1)).isValid());
}

void tst_records_model::folderRule_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("moved");
    // Only type 0 has its folder replaced by the point's own. An unknown type is treated like a
    // link and keeps the stored folder, so a path the model cannot interpret is not lost.
    QTest::newRow("local file") << 0 << true;
    QTest::newRow("link") << 1 << false;
    QTest::newRow("unknown type") << 5 << false;
}

void tst_records_model::folderRule()
{
    QFETCH(int, type);
    QFETCH(bool, moved);
    const QJsonObject json = recordingJson("a.wav", march2024, type);
    // The fixture's model was loaded before this row existed, so the rule is checked on a model
    // opened afterwards.
    store->insertRecord(point.toString(), json["uuid"].toString(), records_item::optionsText(json),
                        QDateTime::fromSecsSinceEpoch(march2024));

    const auto loaded = newModel();
    QCOMPARE(loaded->rowCount(), 1);
    const QString expected = moved ? localFolder() : QStringLiteral("/somewhere/else/");
    QCOMPARE(loaded->items().first()->recordPath, expected);
    QCOMPARE(loaded->modelToJson().first()["recordPath"].toString(), expected);
    // In memory only: the row still says where the recording came from.
    raw_connection raw(databasePath(dir->path()));
    const QJsonObject stored =
        QJsonDocument::fromJson(raw.scalar("SELECT recordOptionsJSON FROM records").toString().toUtf8())
            .object();
    QCOMPARE(stored["recordPath"].toString(), QStringLiteral("/somewhere/else/"));
}

void tst_records_model::addItemReplacesAndKeepsTheCallersItem()
{
    spies s(model.get());
    // Type 1 keeps its folder. With type 0 the model's copy would get the point's folder as
    // recordPath, and the comparison of getOptions() further down would fail.
    const auto item = makeRecording("a.wav", march2024, 1);
    model->addItem(item.get());
    item->playerComment = QStringLiteral("second take");
    // Same uuid, other comment: the second add takes the place of the first, in the list and in
    // the table, instead of being refused or doubled. addItemChecked refuses exactly this case.
    model->addItem(item.get());

    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(storedRows(), 1);
    QCOMPARE(s.changed.count(), 2);
    QCOMPARE(s.reset.count(), 2);
    records_item* own = model->getRecordByUUID(item->uuid);
    QVERIFY(own);
    // The list holds a copy, so later edits of the caller's item do not reach the model without
    // another add.
    QVERIFY(own != item.get());
    QCOMPARE(own->playerComment, QStringLiteral("second take"));
    QCOMPARE(own->getOptions(), item->getOptions());
    QCOMPARE(model->getRecordByFilename("a.wav"), own);
    // The lookup by file name distinguishes upper and lower case, on whatever file system the test
    // runs.
    QCOMPARE(model->getRecordByFilename("A.wav"), nullptr);
    // The row is the recording's text and start time, under both braced identities.
    raw_connection raw(databasePath(dir->path()));
    QCOMPARE(raw.scalar("SELECT recordOptionsJSON FROM records").toString(), item->optionsText());
    QCOMPARE(raw.scalar("SELECT recordUUID FROM records").toString(), item->uuid.toString());
    QCOMPARE(raw.scalar("SELECT pointUUID FROM records").toString(), point.toString());
    QCOMPARE(raw.scalar("SELECT recordDate FROM records").toDateTime(), item->timestamp);
    model->addItem(nullptr);
    // A null recording is ignored without a signal; the count still stands at the two real adds.
    QCOMPARE(s.changed.count(), 2);
}

void tst_records_model::listsOldestFirstAndSortsNewestFirst()
{
    // Added as b, c, a with offsets 60, 120 and 0 seconds, so neither the order of adding nor its
    // reverse gives the expected list a, b, c.
    for (const auto& [name, offset] : {std::pair{"b.wav", 60}, {"c.wav", 120}, {"a.wav", 0}}) {
        const auto item = makeRecording(name, march2024 + offset);
        model->addItem(item.get());
    }
    // The 2038 boundary sorts as a date too.
    const auto late = makeRecording("z.wav", 4102444800LL);
    // 4102444800 seconds lie beyond the 32-bit limit of 2147483647. Cut to 32 bits the value would
    // become -192522496 and z.wav would be listed first instead of last.
    model->addItem(late.get());
    QCOMPARE(fileNames(*model), (QStringList{"a.wav", "b.wav", "c.wav", "z.wav"}));
    QCOMPARE(fileNames(model->getSortedRecords()), (QStringList{"z.wav", "c.wav", "b.wav", "a.wav"}));
    QCOMPARE(model->getRecordByUUID(late->uuid)->timestamp.toSecsSinceEpoch(), 4102444800LL);
    // A new model over the same rows reads the same list.
    QCOMPARE(fileNames(*newModel()), fileNames(*model));
}

void tst_records_model::addItemChecked_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("changed");
    QTest::addColumn<int>("rows");

    // The result is 0 for a newly stored row, 1 for a row that was already there with the same
    // content and 2 for a refusal. The row counts include the recording stored beforehand, hence 2
    // for "new". An identical recording still announces a change, a refused one does not.
    QTest::newRow("new") << "new" << 0 << "" << 1 << 2;
    QTest::newRow("identical row") << "identical" << 1 << "" << 1 << 1;
    QTest::newRow("same identity, other content")
        << "different" << 2 << "A different record already uses this identity." << 0 << 1;
    QTest::newRow("null point") << "null point" << 2 << "The record or its destination point is invalid." << 0
                                << 1;
    QTest::newRow("null recording") << "null item" << 2 << "The record or its destination point is invalid."
                                    << 0 << 1;
    QTest::newRow("no database") << "no database" << 2 << "The record or its destination point is invalid."
                                 << 0 << 1;
}

void tst_records_model::addItemChecked()
{
    QFETCH(QString, situation);
    QFETCH(int, result);
    QFETCH(QString, error);
    QFETCH(int, changed);
    QFETCH(int, rows);

    const auto stored = makeRecording("a.wav", march2024, 1);
    model->addItem(stored.get());
    // Taken out of the fixture so that one case can put a different model in its place; the checks
    // below then work the same for all cases.
    std::unique_ptr<records_model> target = std::move(model);
    std::unique_ptr<records_item> item = makeRecording("b.wav", march2024 + 5, 1);
    records_item* offered = item.get();
    if (situation == "identical") {
        // Built from the stored recording's options, so it has the same uuid and the same content
        // but is another object. The next case differs from it by one comment, which is enough to
        // turn result 1 into result 2.
        item = std::make_unique<records_item>(stored->getOptions());
        offered = item.get();
    } else if (situation == "different") {
        item = std::make_unique<records_item>(stored->getOptions());
        item->playerComment = QStringLiteral("edited");
        offered = item.get();
    } else if (situation == "null point") {
        // The row count expected for this case is still 1: the model goes on listing what it had
        // after its point became null, and only the add is refused.
        target->setPointUUID(QUuid());
    } else if (situation == "null item") {
        offered = nullptr;
    } else if (situation == "no database") {
        // The tester goes first because the next assignment destroys the model it watches.
        tester.reset();
        target = std::make_unique<records_model>(folder(), point, nullptr);
        // Without a store the plain add lists nothing, not even in memory. The case therefore
        // expects 0 rows, and the value from the data table is overridden.
        target->addItem(stored.get());
        QCOMPARE(target->rowCount(), 0);
        rows = 0;
    }
    tester = std::make_unique<QAbstractItemModelTester>(
        target.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    spies s(target.get());
    // Filled beforehand to show that addItemChecked sets the text in each case: success has to
    // leave it empty and not with the message of an earlier call.
    QString text = QStringLiteral("stale");
    QCOMPARE(target->addItemChecked(offered, text), result);
    QCOMPARE(text, error);
    QCOMPARE(s.changed.count(), changed);
    QCOMPARE(s.reset.count(), changed);
    QCOMPARE(target->rowCount(), rows);
    // Results 0 and 1 both promise that the recording is listed, and as the model's own copy, so
    // the caller may delete the one it offered.
    if (result < 2) {
        QVERIFY(target->getRecordByUUID(offered->uuid));
        QVERIFY(target->getRecordByUUID(offered->uuid) != offered);
    }
    // Given back so that cleanup() can take tester, model and store apart in its usual order.
    model = std::move(target);
}

void tst_records_model::addItemCheckedWhenTheReloadFails()
{
    const auto first = makeRecording("a.wav", march2024, 1);
    model->addItem(first.get());
    // A second connection leaves a row that is no JSON object.
    raw_connection raw(databasePath(dir->path()));
    // The text is valid JSON but an array, not an object. Dated 60 seconds before a.wav, the row
    // comes first in date order, so a load meets it before either readable recording.
    QVERIFY(raw.exec(
        "INSERT INTO records (pointUUID, recordUUID, recordOptionsJSON, recordDate) VALUES (?,?,?,?)",
        {point.toString(), QUuid::createUuid().toString(), "[1, 2]",
         QDateTime::fromSecsSinceEpoch(march2024 - 60)}));

    spies s(model.get());
    const auto item = makeRecording("b.wav", march2024 + 5, 1);
    QString error;
    // Result 0 together with an error text: the row was stored, and only the reading back failed.
    // Callers must judge by the result, since a text alone does not mean the recording was
    // refused.
    QCOMPARE(model->addItemChecked(item.get(), error), 0);
    QCOMPARE(error, QStringLiteral("A stored record contains invalid metadata."));
    QCOMPARE(s.changed.count(), 1);
    QCOMPARE(s.reset.count(), 1);
    // The accepted recording is visible, as a copy, beside what was listed.
    QCOMPARE(fileNames(*model), (QStringList{"a.wav", "b.wav"}));
    QVERIFY(model->getRecordByUUID(item->uuid) != item.get());
    // The two recordings and the unreadable row, which the failed reload leaves in the table.
    QCOMPARE(storedRows(), 3);

    // Offered again: the row is there (1); the listed copy is not doubled.
    QCOMPARE(model->addItemChecked(item.get(), error), 1);
    QCOMPARE(error, QStringLiteral("A stored record contains invalid metadata."));
    QCOMPARE(fileNames(*model), (QStringList{"a.wav", "b.wav"}));
    QCOMPARE(s.changed.count(), 2);
    // recordsChanged was sent again, but the view was not reset a second time, because the list
    // already held this recording.
    QCOMPARE(s.reset.count(), 1);
}

void tst_records_model::replaceItem()
{
    const auto item = makeRecording("a.wav", march2024, 1);
    model->addItem(item.get());
    spies s(model.get());

    // The options carry the uuid along, so this is an edit of the same recording, as a dialog
    // would hand back.
    auto edited = std::make_unique<records_item>(item->getOptions());
    edited->playerComment = QStringLiteral("edited");
    // Only the row of the index counts; column 3 is as good as any other.
    model->replaceItem(model->index(0, 3), edited.get());
    QCOMPARE(s.changed.count(), 1);
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->items().first()->playerComment, QStringLiteral("edited"));
    QVERIFY(model->items().first() != edited.get());

    // An index of no row stores nothing, but the recording's flag still reaches the model.
    const auto outside = makeRecording("b.wav", march2024, 1);
    model->replaceItem(QModelIndex(), outside.get());
    model->replaceItem(model->index(5, 0), outside.get());
    QCOMPARE(s.changed.count(), 1);
    QCOMPARE(storedRows(), 1);
    emit outside->useForDiagnChanged();
    // The caller's object is connected even though the model did not take it. The same holds for
    // the edited item below, whose listed counterpart is a copy: a flag changed on the caller's
    // object is relayed as well.
    QCOMPARE(s.useForDiagn.count(), 1);
    emit edited->useForDiagnChanged();
    QCOMPARE(s.useForDiagn.count(), 2);
    // Null is accepted and has no effect to compare; reaching the end of the test is the check.
    model->replaceItem(QModelIndex(), nullptr);
}

void tst_records_model::replaceRecords()
{
    const auto a = makeRecording("a.wav", march2024, 1);
    const auto b = makeRecording("b.wav", march2024 + 60, 1);
    model->addItem(a.get());
    model->addItem(b.get());
    spies s(model.get());

    // The list holds b again (edited: its row is not rewritten) and a new c.
    auto* again = new records_item(b->getOptions());
    again->playerComment = QStringLiteral("edited");
    // Stands for an owner that c had before. If the model left c its parent, this object would
    // delete c at the end of the test while the model still listed it.
    QObject formerOwner;
    auto* c = new records_item(&formerOwner);
    c->recordFileName = QStringLiteral("c.wav");
    QList<records_item*> list{c, again};
    // The result counts the rows newly inserted, not the length of the list: c is new, b has its
    // row already, so two recordings give 1. The row of a is removed because the list does not
    // name it.
    QCOMPARE(model->replaceRecords(&list), 1);

    QCOMPARE(s.changed.count(), 0);
    QCOMPARE(s.reset.count(), 1);
    // Unlike the add calls, this takes over the very objects it is given, in the order given; no
    // copies are made and no sorting by date takes place. The caller must not delete them
    // afterwards.
    QCOMPARE(model->items(), list);
    QCOMPARE(c->parent(), nullptr);
    QCOMPARE(c->recordPath, localFolder());
    QCOMPARE(storedRows(), 2);
    // Read from the rows again, b has no comment: an edit of a recording that is already stored
    // lives only in memory after replaceRecords.
    const auto reloaded = newModel();
    QVERIFY(!reloaded->getRecordByUUID(a->uuid));
    QCOMPARE(reloaded->getRecordByUUID(b->uuid)->playerComment, QString());
    QVERIFY(reloaded->getRecordByUUID(c->uuid));
    // The model owns them now: relayed as its own, deleted with it.
    emit c->useForDiagnChanged();
    QCOMPARE(s.useForDiagn.count(), 1);

    // A listed recording handed back, twice, is kept once and stays alive.
    QList<records_item*> held{c, c};
    // No new row, so 0. The model has to sort out what to keep before it deletes its former list;
    // deleting first would destroy c, which the new list still names. Reading its file name below
    // would then touch freed memory.
    QCOMPARE(model->replaceRecords(&held), 0);
    QCOMPARE(model->items(), QList<records_item*>{c});
    QCOMPARE(c->recordFileName, QStringLiteral("c.wav"));
    // b was not in the second list, so its row went as well and only that of c remains.
    QCOMPARE(storedRows(), 1);
}

void tst_records_model::replaceRecordsWithAnEmptyList()
{
    const auto a = makeRecording("a.wav", march2024, 1);
    model->addItem(a.get());
    const auto other = newModel(otherPoint);
    // The same recording, with the same uuid, now has a row under both points. Removing rows by
    // recordUUID alone would take the other point's row too, which the count for otherPoint would
    // show.
    other->addItem(a.get());
    spies s(model.get());
    QList<records_item*> empty;
    // An empty list is a valid request and empties the point, without recordsChanged. A null list
    // is a different matter: it is only shown to return 0.
    QCOMPARE(model->replaceRecords(&empty), 0);
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(storedRows(), 0);
    QCOMPARE(storedRows(otherPoint), 1);
    QCOMPARE(s.changed.count(), 0);
    QCOMPARE(model->replaceRecords(nullptr), 0);
}

void tst_records_model::deleteItem()
{
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        // The character code serves as an offset in seconds: 'a' is 97, 'b' 98 and 'c' 99, so the
        // recordings lie one second apart and are listed in that order.
        const auto item = makeRecording(name, march2024 + name[0], 1);
        model->addItem(item.get());
    }
    spies s(model.get());
    // Three rows are numbered 0 to 2, so -1 and 3 are the nearest values outside. These calls, and
    // those with an item the model does not list, must return false and send neither signal.
    QVERIFY(!model->deleteItem(-1));
    QVERIFY(!model->deleteItem(3));
    QVERIFY(!model->deleteItem(QModelIndex()));
    records_item stranger;
    QVERIFY(!model->deleteItem(&stranger));
    QVERIFY(!model->deleteItem(static_cast<records_item*>(nullptr)));
    QCOMPARE(s.changed.count(), 0);
    QCOMPARE(s.reset.count(), 0);

    // The three ways to name a recording, one after the other: row 1 removes b, the pointer
    // removes c as the last one, and the index removes a, whatever its column. Each success sends
    // one recordsChanged.
    QVERIFY(model->deleteItem(1));
    QCOMPARE(fileNames(*model), (QStringList{"a.wav", "c.wav"}));
    QVERIFY(model->deleteItem(model->items().last()));
    QVERIFY(model->deleteItem(model->index(0, 4)));
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(storedRows(), 0);
    QCOMPARE(s.changed.count(), 3);
}

void tst_records_model::deleteItemOnALockedDatabase()
{
    // The recording's WAV file stays where it is whatever happens to its row.
    const QString wav = record(dir->path(), QStringLiteral("rec"));
    QFile file(wav);
    records_item item(&file);
    model->addItem(&item);
    const QJsonArray before = model->modelToJson();

    // Another connection holds the write lock beyond the store's busy timeout
    // (shortened from 5 s for the test; the outcome is the same).
    QSqlQuery(store.database()).exec(QStringLiteral("PRAGMA busy_timeout=200"));
    raw_connection holder(databasePath(dir->path()));
    // IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first write.
    // The UPDATE sets each date to itself, so the holder has written something but changed
    // nothing.
    QVERIFY(holder.exec("BEGIN IMMEDIATE"));
    QVERIFY(holder.exec("UPDATE records SET recordDate=recordDate"));

    spies s(model.get());
    // The delete waits out the 200 ms and fails. The recording must then stay listed, because its
    // row is still there: dropping it from the list alone would make it reappear at the next load.
    QVERIFY(!model->deleteItem(0));
    QCOMPARE(model->modelToJson(), before);
    QVERIFY(model->getRecordByUUID(item.uuid));
    QVERIFY(!model->deleteItem(model->items().first()));

    QVERIFY(holder.exec("ROLLBACK"));
    // The failure left nothing behind that blocks a later attempt; the same call succeeds as soon
    // as the lock is gone.
    QVERIFY(model->deleteItem(0));
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(QFile::exists(wav));
    QVERIFY(QFile::exists(wav + ".info"));
}

void tst_records_model::clearAndRefresh()
{
    const auto a = makeRecording("a.wav", march2024, 1);
    const auto b = makeRecording("b.wav", march2024, 1);
    model->addItem(a.get());
    newModel(otherPoint)->addItem(b.get());
    // The line above moved the tester to a temporary model of the other point, which is already
    // destroyed. This one watches the fixture's model again for the rest of the test.
    tester = std::make_unique<QAbstractItemModelTester>(
        model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    // A second connection adds a row: the model sees it on refresh.
    const QJsonObject added = recordingJson("c.wav", march2024 + 1, 1);
    raw_connection raw(databasePath(dir->path()));
    QVERIFY(raw.exec(
        "INSERT INTO records (pointUUID, recordUUID, recordOptionsJSON, recordDate) VALUES (?,?,?,?)",
        {point.toString(), added["uuid"].toString(), records_item::optionsText(added),
         QDateTime::fromSecsSinceEpoch(march2024 + 1)}));
    spies s(model.get());
    model->refreshFromDB();
    QCOMPARE(fileNames(*model), (QStringList{"a.wav", "c.wav"}));
    QCOMPARE(s.changed.count(), 1);

    // Emptied so that the check at the end counts only what clear() itself logs.
    log->clear();
    model->clear();
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(storedRows(), 0);
    QCOMPARE(storedRows(otherPoint), 1);
    // One recordsChanged and one reset from the refresh, and one of each from clear().
    QCOMPARE(s.changed.count(), 2);
    QCOMPARE(s.reset.count(), 2);
    // The whole line is matched: time as hh:mm:ss, the category in brackets, then the text.
    // Exactly one such line is expected for one call.
    QCOMPARE(
        log->matching(QtDebugMsg, "^\\d\\d:\\d\\d:\\d\\d \\[records_model\\] records_model::clear\\(\\)$")
            .size(),
        1);
}

void tst_records_model::jsonToModel()
{
    const auto a = makeRecording("a.wav", march2024, 0);
    const auto b = makeRecording("b.wav", 4102444800LL, 1);
    // The later recording is added first, so the exported array and the imported list both owe
    // their order to the dates.
    model->addItem(b.get());
    model->addItem(a.get());
    const QJsonArray json = model->modelToJson();

    const auto other = newModel(otherPoint);
    spies s(other.get());
    // An import fills list and table without any signal, so a view on this model learns of it only
    // if the caller takes care of that. The revision does change, as revisionFollowsEveryChange
    // checks.
    other->jsonToModel(json);
    QCOMPARE(s.changed.count(), 0);
    QCOMPARE(s.reset.count(), 0);
    QCOMPARE(fileNames(*other), (QStringList{"a.wav", "b.wav"}));
    // The local file moves into the other point's folder, the link stays.
    QCOMPARE(other->items().first()->recordPath, localFolder(otherPoint));
    QCOMPARE(other->items().last()->recordPath, QStringLiteral("/somewhere/else/"));
    // Dated by "timestamp" read as 64-bit seconds.
    raw_connection raw(databasePath(dir->path()));
    // Both identities are needed in the query: the import kept the uuid of b, so there is a row of
    // it under each point.
    QCOMPARE(raw.scalar("SELECT recordDate FROM records WHERE pointUUID=? AND recordUUID=?",
                        {otherPoint.toString(), b->uuid.toString()})
                 .toDateTime(),
             QDateTime::fromSecsSinceEpoch(4102444800LL));
    // Elements that are no object are skipped.
    other->jsonToModel(QJsonArray{5, "text"});
    // An array without a usable element does not empty the point either: the two imported rows
    // remain.
    QCOMPARE(storedRows(otherPoint), 2);
}

void tst_records_model::useForDiagnRelay()
{
    for (const char* name : {"a.wav", "b.wav"}) {
        const auto item = makeRecording(name, march2024 + name[0], 1);
        model->addItem(item.get());
    }
    spies s(model.get());
    // The listed object itself, not a copy, because the model relays the signal of the objects it
    // owns.
    records_item* held = model->items().last();
    held->isUseForDiagn = false;
    emit held->useForDiagnChanged();
    QCOMPARE(s.useForDiagn.count(), 1);
    QCOMPARE(s.data.count(), 1);
    // The change is reported for column 0 over all rows, here 0 to 1, although only the second
    // recording sent it. Views repaint the whole "Use" column, and the list counts as unchanged.
    QCOMPARE(s.data.first().at(0).toModelIndex(), model->index(0, 0));
    QCOMPARE(s.data.first().at(1).toModelIndex(), model->index(1, 0));
    QCOMPARE(s.data.first().at(2).value<QList<int>>(), QList<int>{Qt::DisplayRole});
    QCOMPARE(s.changed.count(), 0);
}

void tst_records_model::revisionFollowsEveryChange_data()
{
    QTest::addColumn<QString>("change");
    for (const char* change :
         {"addItem", "addItemChecked", "replaceItem", "replaceRecords", "replaceRecordsEmpty", "deleteItem",
          "clear", "refreshFromDB", "jsonToModel", "useForDiagnChanged", "markChanged", "setPointUUID"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

// Whoever keeps copies of the listed recordings (the result bridge) trusts
// them while the revision stays: every change of the list or of a listed
// recording gives a revision never seen before, and reads give none.
void tst_records_model::revisionFollowsEveryChange()
{
    QFETCH(QString, change);
    const auto a = makeRecording("a.wav", march2024, 1);
    const auto b = makeRecording("b.wav", march2024 + 1, 1);
    model->addItem(a.get());
    const auto other = newModel(otherPoint);
    // Revisions differ between models as well, so someone who keeps copies and moves from one
    // model to another cannot take a number of the first for one of the second.
    QVERIFY(other->revision() != model->revision());

    const quint64 before = model->revision();
    model->getSortedRecords();
    model->modelToJson();
    model->getRecordByUUID(a->uuid);
    // Sorting, exporting and looking up are reads. If they raised the revision, copies would be
    // thrown away on each access.
    QCOMPARE(model->revision(), before);

    QString error;
    if (change == "addItem") {
        model->addItem(b.get());
    } else if (change == "addItemChecked") {
        QCOMPARE(model->addItemChecked(b.get(), error), 0);
    } else if (change == "replaceItem") {
        model->replaceItem(model->index(0, 0), b.get());
    } else if (change == "replaceRecords") {
        // The model takes over the recording released here, while the list object stays with the
        // caller, who deletes it after the call.
        auto* list = new QList<records_item*>{makeRecording("c.wav", march2024, 1).release()};
        model->replaceRecords(list);
        delete list;
    } else if (change == "replaceRecordsEmpty") {
        QList<records_item*> empty;
        model->replaceRecords(&empty);
    } else if (change == "deleteItem") {
        QVERIFY(model->deleteItem(0));
    } else if (change == "clear") {
        model->clear();
    } else if (change == "refreshFromDB") {
        model->refreshFromDB();
    } else if (change == "jsonToModel") {
        model->jsonToModel(QJsonArray{recordingJson("d.wav", march2024 + 2, 1)});
    } else if (change == "useForDiagnChanged") {
        emit model->items().first()->useForDiagnChanged();
    } else if (change == "markChanged") {
        // Setting a field sends no signal, so the model cannot notice the edit; markChanged() is
        // how the editor makes the revision follow.
        model->items().first()->playerComment = QStringLiteral("edited");
        model->markChanged();
    } else if (change == "setPointUUID") {
        model->setPointUUID(QUuid::createUuid());
    }
    QVERIFY(model->revision() != before);
    QVERIFY(model->revision() != other->revision());
    // A model opened later over the same point starts with a number of its own, so copies from the
    // old model do not pass for copies of the new one.
    QVERIFY(newModel()->revision() != model->revision());
}

void tst_records_model::tableTexts_data()
{
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("text");

    // The patch is laid over the standard recording, so an empty one shows its values: type 0,
    // 25600 Hz, device "Vib-4".
    const QByteArray none = "{}";
    // An invalid variant means that the cell has no display text at all, which differs from the
    // valid but empty text expected for a recording without signals.
    QTest::newRow("use") << none << 0 << QVariant();
    QTest::newRow("timestamp") << none << 1 << QVariant("05/03/2024\n07:08:09");
    // The year must come out as "100", not "0100": day and month are padded to two digits, the
    // year is not padded.
    const qint64 year100 = QDateTime(QDate(100, 1, 2), QTime(3, 4, 5)).toSecsSinceEpoch();
    QTest::newRow("timestamp, year without leading zeros")
        << "{\"timestamp\": " + QByteArray::number(year100) + '}' << 1 << QVariant("02/01/100\n03:04:05");
    QTest::newRow("type local") << none << 2 << QVariant("Local file");
    QTest::newRow("type link") << QByteArray(R"({"recordType": 1})") << 2 << QVariant("Link");
    QTest::newRow("type unknown") << QByteArray(R"({"recordType": 7})") << 2 << QVariant("Unknown");
    QTest::newRow("channels") << QByteArray(R"({"playerChannelsCount": 3})") << 3 << QVariant("3 pcs");
    QTest::newRow("long") << QByteArray(R"({"playerTime": 12})") << 4 << QVariant("12 secs");
    // 1024 × 1024 is 1048576, so this file is one byte larger than that and still shows as "1 M",
    // without a fraction.
    QTest::newRow("file") << QByteArray(R"({"recordFileSize": 1048577})") << 5 << QVariant("a.wav\n1 M");
    QTest::newRow("device") << none << 6 << QVariant("Vib-4\n25600 Hz");
    QTest::newRow("no signals") << none << 7 << QVariant("");
    QTest::newRow("six signals")
        << QByteArray(R"({"signalsModel": [{"name": "a", "portNumber": 0}, {"name": "b", "portNumber": 1},
             {"name": "c", "portNumber": 2}, {"name": "d", "portNumber": 3}, {"name": "e", "portNumber": 4},
             {"name": "f", "portNumber": 5}]})")
        << 7 << QVariant("0) a [ 0 ]\n1) b [ 1 ]\n2) c [ 2 ]\n3) d [ 3 ]\n4) e [ 4 ]\n5) f [ 5 ]");
    // Six signals are written out in full; from the seventh on a single "..." replaces the rest.
    // The row before this one shows that exactly six get no dots.
    QTest::newRow("seven signals")
        << QByteArray(R"({"signalsModel": [{"name": "a", "portNumber": 0}, {"name": "b", "portNumber": 1},
             {"name": "c", "portNumber": 2}, {"name": "d", "portNumber": 3}, {"name": "e", "portNumber": 4},
             {"name": "f", "portNumber": 5}, {"name": "g", "portNumber": 6}]})")
        << 7 << QVariant("0) a [ 0 ]\n1) b [ 1 ]\n2) c [ 2 ]\n3) d [ 3 ]\n4) e [ 4 ]\n5) f [ 5 ]\n...");
    // The number in front is the position in the list and the one in brackets the stored port.
    // They agree in the rows above; here position 0 with port 9 tells them apart.
    QTest::newRow("ports as stored") << QByteArray(R"({"signalsModel": [{"name": "x", "portNumber": 9}]})")
                                     << 7 << QVariant("0) x [ 9 ]");
    // The disabled flag is looked at first: the manual value of 25 is present but must not be
    // shown.
    QTest::newRow("tacho disabled")
        << QByteArray(R"({"tachoOptions": {"isTachoEnabled": false, "tachoState": 1, "tachoValue": 25}})")
        << 8 << QVariant("DISABLED");
    QTest::newRow("tacho from signal")
        << QByteArray(
               R"({"tachoOptions": {"isTachoEnabled": true, "tachoState": 0, "tachoChannel": 2,
                                    "tachoChannelName": "Tacho"}})")
        << 8 << QVariant("Tacho [ 2 ]");
    QTest::newRow("tacho manual")
        << QByteArray(R"({"tachoOptions": {"isTachoEnabled": true, "tachoState": 1, "tachoValue": 25}})") << 8
        << QVariant("MANUAL = 25 Hz");
    // Six significant digits, not six decimals: 24.1234567 becomes 24.1235.
    QTest::newRow("tacho manual, 6 digits")
        << QByteArray(
               R"({"tachoOptions": {"isTachoEnabled": true, "tachoState": 1, "tachoValue": 24.1234567}})")
        << 8 << QVariant("MANUAL = 24.1235 Hz");
    // The frequency comes from "extended", here 12.5. The stored tachoFromInfo of 99 is there to
    // show that it is not the value displayed.
    QTest::newRow("tacho from info")
        << QByteArray(R"({"tachoOptions": {"isTachoEnabled": true, "tachoState": 2, "tachoFromInfo": 99},
                          "extended": {"freq": 12.5}})")
        << 8 << QVariant("INFO = 12.5 Hz");
    // An unknown source gives an empty but valid text, unlike a column that does not exist, which
    // gives no value.
    QTest::newRow("tacho source unknown")
        << QByteArray(R"({"tachoOptions": {"isTachoEnabled": true, "tachoState": 7}})") << 8 << QVariant("");
    QTest::newRow("comment") << QByteArray(R"({"playerComment": "after repair"})") << 9
                             << QVariant("after repair");
    QTest::newRow("beyond the columns") << none << 10 << QVariant();
}

void tst_records_model::tableTexts()
{
    QFETCH(QByteArray, patch);
    QFETCH(int, column);
    QFETCH(QVariant, text);
    const QJsonObject json = patched(recordingJson("a.wav", march2024), parse(patch));
    records_item item(json);
    model->addItem(&item);
    const QVariant shown = model->data(model->index(0, column));
    // Validity is compared on its own because an invalid variant also converts to an empty string,
    // so comparing the texts alone would not tell a missing value from an empty one.
    QCOMPARE(shown.isValid(), text.isValid());
    if (text.isValid())
        QCOMPARE(shown.toString(), text.toString());
    QVERIFY(!model->data(model->index(0, column), Qt::ToolTipRole).isValid());
}

void tst_records_model::headersAndAlignment()
{
    const QStringList titles{"Use",  "Timestamp", "Type",    "Channels", "Long",
                             "File", "Device",    "Signals", "Tacho",    "Comment"};
    for (int section = 0; section < titles.size(); ++section)
        QCOMPARE(model->headerData(section, Qt::Horizontal).toString(), titles.at(section));
    QVERIFY(!model->headerData(10, Qt::Horizontal).isValid());
    QVERIFY(!model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    // Rows are numbered from 1 for the reader, so section 4 is headed 5.
    QCOMPARE(model->headerData(4, Qt::Vertical).toInt(), 5);

    const auto item = makeRecording("a.wav", march2024);
    model->addItem(item.get());
    for (int column = 0; column < 10; ++column) {
        // The short columns are centred in both directions; the others, among them file, signals
        // and comment, are centred only vertically and stay at the left edge.
        const bool centred = QList<int>{1, 2, 3, 4, 8}.contains(column);
        QCOMPARE(model->data(model->index(0, column), Qt::TextAlignmentRole).toInt(),
                 int(centred ? Qt::AlignCenter : Qt::AlignVCenter));
    }
    // Selectable and enabled, nothing more: the cells cannot be edited in place.
    QCOMPARE(model->flags(model->index(0, 3)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

// Retention sets a recording's files aside, deletes its row, then the files;
// a crash can leave files aside in either state. The next opening gives the
// files of recordings that still have their row back (the removal was not
// committed), deletes those no row names (committed), and leaves everything
// else: a name taken again, a recording of such a name, links, folders and
// other files. The rows stay as they were.
void tst_records_model::interruptedRemovals()
{
    // The model opened by init() is dropped first, so the model made further down, after files and
    // rows are prepared, stands for the next start of the program.
    model.reset();
    tester.reset();
    storeRow("a.wav", march2024);
    writeFile("a.wav.removing");
    writeFile("a.wav.info.removing");
    // Only the sidecar was set aside.
    storeRow("c.wav", march2024 + 1);
    writeFile("c.wav.info.removing");
    // Its name was taken again meanwhile.
    storeRow("d.wav", march2024 + 2);
    writeFile("d.wav");
    // Giving this file back would overwrite the newer d.wav, so it has to stay under its set-aside
    // name.
    writeFile("d.wav.removing");
    // A recording whose file has that very name.
    storeRow("e.removing", march2024 + 3);
    writeFile("e.removing");
    // A row that names a file of another folder is a name a row still holds.
    storeRow("l.wav", march2024 + 4, 1);
    writeFile("l.wav.removing");
    // Committed: no row names these.
    writeFile("b.wav.removing");
    writeFile("b.wav.info.removing");
    writeFile("notes.txt");
    // Made first, because writeFile creates only the point's folder. A folder whose name ends like
    // a set-aside file must be kept along with its contents.
    QVERIFY(QDir().mkpath(localFolder() + "x.removing"));
    writeFile("x.removing/y.wav");
    QVERIFY(QDir().mkpath(folder() + "outside"));
    QFile outside(folder() + "outside/s.wav");
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.close();
    // The link has a set-aside name and no row, like b.wav, but it is neither removed nor
    // followed: link and target are both checked below.
    QVERIFY(QFile::link(folder() + "outside/s.wav", localFolder() + "s.wav.removing"));

    model = newModel();
    // Both files of a are back, as is the sidecar of c and the file of l; the two files of b are
    // gone. There is no c.wav, since nothing was set aside under that name.
    QCOMPARE(folderEntries(),
             (QStringList{"a.wav", "a.wav.info", "c.wav.info", "d.wav", "d.wav.removing", "e.removing",
                          "l.wav", "notes.txt", "s.wav.removing", "x.removing"}));
    // The files given back are the files set aside.
    QFile restored(localFolder() + "a.wav");
    QVERIFY(restored.open(QIODevice::ReadOnly));
    // writeFile stored the name as content, so a.wav holding "a.wav.removing" proves that the file
    // was renamed and not made anew.
    QCOMPARE(restored.readAll(), QByteArray("a.wav.removing"));
    QFile kept(localFolder() + "d.wav");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("d.wav"));
    QVERIFY(QFile::exists(folder() + "outside/s.wav"));
    QVERIFY(QFile::exists(localFolder() + "x.removing/y.wav"));
    // c.wav is listed though its WAV file is absent: the list follows the rows, not the files in
    // the folder.
    QCOMPARE(fileNames(*model), (QStringList{"a.wav", "c.wav", "d.wav", "e.removing", "l.wav"}));
    QCOMPARE(storedRows(), 5);

    // Done once: a further opening changes nothing.
    const QStringList after = folderEntries();
    // d.wav.removing, e.removing and the others still end in ".removing", so a second opening
    // meets them again and must come to the same decision.
    model = newModel();
    QCOMPARE(folderEntries(), after);
}

// Without the rows nothing can be decided: every file stays as it is.
void tst_records_model::interruptedRemovalsWithoutReadableRows()
{
    model.reset();
    tester.reset();
    storeRow("a.wav", march2024);
    writeFile("a.wav.removing");
    writeFile("b.wav.removing");
    {
        // The inner block closes this connection before the model is opened.
        raw_connection raw(databasePath(dir->path()));
        // With the table renamed the database still opens, but the query for the rows fails.
        // Taking that for "no rows" would make both files look like committed removals, and a.wav,
        // whose row still exists, would lose its recording.
        QVERIFY(raw.exec("ALTER TABLE records RENAME TO records_elsewhere"));
    }
    model = newModel();
    QCOMPARE(folderEntries(), (QStringList{"a.wav.removing", "b.wav.removing"}));
    // One warning for the opening, not one per file.
    QCOMPARE(log->matching(QtWarningMsg, "Interrupted removals left as they are").size(), 1);
}

// The moc output is included after this because the Q_OBJECT class is defined in a source file and
// not in a header.
QTEST_MAIN(tst_records_model)
#include "tst_records_model.moc"
