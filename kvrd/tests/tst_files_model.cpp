// The table of the distinct recording files of a project.
#include "project_test_support.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/recordModels/files_item.h>
#include <kvrd/data/recordModels/files_model.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using kvrd::data::project;
using kvrd::data::pointModels::points_item;
using kvrd::data::recordModels::files_model;
using kvrd::data::recordModels::records_item;
using namespace project_test;

namespace {

// A link to a file of another folder, so that its path is kept as given.
void addLink(points_item* point, const QString& folder, const QString& name, const QDateTime& time,
             bool used = false, int channels = 2, int seconds = 10, qint64 size = 3071,
             const QString& comment = QString())
{
    records_item record;
    record.recordType = kvrd::customTypes::link;
    record.recordPath = folder;
    record.recordFileName = name;
    record.timestamp = time;
    record.isUseForDiagn = used;
    record.playerChannelsCount = channels;
    record.playerTime = seconds;
    record.recordFileSize = size;
    record.playerComment = comment;
    point->recordsModel->addItem(&record);
}

// Days in March 2025, local time; the tests need only the order of the times and, in one place,
// their text.
QDateTime at(int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, minute, second));
}

// A project with two points, loaded from a temporary folder. A failed check leaves the constructor
// at once, with `a` and `b` still null.
struct fixture
{
    fixture()
    {
        const content c(2);
        QVERIFY(c.write(folder(), "pump", QJsonDocument(props()).toJson()));
        p = std::make_unique<project>(folder(), "pump");
        QVERIFY(p->loadProject());
        a = p->pointsModel->getPointByUuid(c.pointUuids.at(0));
        b = p->pointsModel->getPointByUuid(c.pointUuids.at(1));
    }
    QString folder() const { return dir.path() + "/"; }

    // Declared before the project, hence destroyed after it: the folder is removed only when the
    // project is gone.
    QTemporaryDir dir;
    std::unique_ptr<project> p;
    // Both points are found through the project's own model, so these pointers are of use only
    // while `p` exists.
    points_item* a = nullptr;
    points_item* b = nullptr;
};

// Display texts from the top row down; a cell without display data gives an empty string.
QStringList column(const files_model& model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.index(row, column).data().toString());
    return texts;
}

} // namespace

class tst_files_model : public QObject
{
    Q_OBJECT

private slots:
    void sharedFilesAndOrder();
    void texts();
    void followsThePoints();
};

// Two points naming one file make one row counting both; newest first, equal
// times in path order.
void tst_files_model::sharedFilesAndOrder()
{
    fixture f;
    addLink(f.a, "/data/", "shared.wav", at(5, 9), true);
    addLink(f.b, "/data/", "shared.wav", at(5, 9));
    addLink(f.a, "/data/", "older.wav", at(1, 8));
    addLink(f.b, "/data/", "newest.wav", at(9, 8));
    addLink(f.b, "/data/b/", "same-time.wav", at(5, 9));

    // The links exist before the model does, so this covers the table built on construction;
    // followsThePoints covers later changes. The model is declared after the fixture and so goes
    // before the project it reads.
    files_model model(f.p.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 4);
    // The default size of 3071 bytes is one short of 3 * 1024, so "2 kBytes" shows that the
    // division truncates. Of the two files with equal times, "/data/b/..." precedes
    // "/data/shared.wav" because "b" sorts before "s".
    QCOMPARE(column(model, 5), (QStringList{"/data/newest.wav\n2 kBytes", "/data/b/same-time.wav\n2 kBytes",
                                            "/data/shared.wav\n2 kBytes", "/data/older.wav\n2 kBytes"}));
    // Links used for diagnosis, then all links. The shared file was added with the flag for one
    // point and without it for the other, giving "1/2".
    QCOMPARE(column(model, 2), (QStringList{"0/1", "0/1", "1/2", "0/1"}));
    QCOMPARE(model.itemAt(2)->records.size(), 2);
    // The recordings themselves, one of each point.
    for (const points_item* point : {f.a, f.b}) {
        const auto& items = point->recordsModel->items();
        QCOMPARE(std::count_if(items.cbegin(), items.cend(),
                               [&](records_item* r) { return model.itemAt(2)->records.contains(r); }),
                 1);
    }
    // Row 4 is the first one past the end; a row out of range on either side gives null.
    QCOMPARE(model.itemAt(4), nullptr);
    QCOMPARE(model.itemAt(-1), nullptr);
}

void tst_files_model::texts()
{
    fixture f;
    addLink(f.a, "/data/", "one.wav", at(5, 9, 7, 2), false, 4, 125, 1048575, "run-up");
    files_model model(f.p.get());
    QCOMPARE(model.columnCount(), 7);
    QStringList headers;
    for (int section = 0; section < 7; ++section)
        headers.append(model.headerData(section, Qt::Horizontal).toString());
    QCOMPARE(headers, (QStringList{"Use", "Timestamp", "Links", "Channels", "Long", "File", "Comment"}));
    QVERIFY(!model.headerData(7, Qt::Horizontal).isValid());
    // Row numbers start at 1 for the user, while the model's rows start at 0.
    QCOMPARE(model.headerData(0, Qt::Vertical).toInt(), 1);
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    // The "Use" column has no display text, not even an empty string.
    QVERIFY(!model.index(0, 0).data().isValid());
    // Day, month, hour, minute and second appear without leading zeros: 09:07:02 is shown as
    // "9:7:2".
    QCOMPARE(model.index(0, 1).data().toString(), QString("5/3/2025\n9:7:2"));
    QCOMPARE(model.index(0, 2).data().toString(), QString("0/1"));
    QCOMPARE(model.index(0, 3).data().toString(), QString("4 pcs"));
    QCOMPARE(model.index(0, 4).data().toString(), QString("125 secs"));
    // 1023.999 KiB are shown truncated.
    QCOMPARE(model.index(0, 5).data().toString(), QString("/data/one.wav\n1023 kBytes"));
    QCOMPARE(model.index(0, 6).data().toString(), QString("run-up"));
    QList<int> alignments;
    for (int c = 0; c < 7; ++c)
        alignments.append(model.index(0, c).data(Qt::TextAlignmentRole).toInt());
    // 128 is Qt::AlignVCenter and 132 adds Qt::AlignHCenter (4): the first column and the last two
    // are centred only vertically.
    QCOMPARE(alignments, (QList<int>{128, 132, 132, 132, 132, 128, 128}));
    QVERIFY(!model.index(0, 6).data(Qt::ToolTipRole).isValid());
    QCOMPARE(model.flags(model.index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

void tst_files_model::followsThePoints()
{
    fixture f;
    files_model model(f.p.get());
    // Watches the model through the changes below and reports a broken model rule, such as a wrong
    // reset sequence, as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    QSignalSpy reset(&model, &files_model::modelReset);

    addLink(f.a, "/data/", "x.wav", at(2, 10));
    QCOMPARE(model.rowCount(), 1);
    // At least one reset, as the number of them for a single added link is not part of what is
    // tested.
    QVERIFY(reset.size() >= 1);
    // The same file from the second point adds no row; it raises the link count, and its flag the
    // used count.
    addLink(f.b, "/data/", "x.wav", at(2, 10), true);
    QCOMPARE(column(model, 2), QStringList{"1/2"});
    addLink(f.b, "/data/", "y.wav", at(3, 10));
    QCOMPARE(model.rowCount(), 2);

    // A flag change repaints "Links", then "Use", down to the last row.
    QSignalSpy changed(&model, &files_model::dataChanged);
    // The signal is emitted by hand with no flag changed, so just the repaint is tested. The
    // arguments recorded for each signal are the top left index, the bottom right index and the
    // roles.
    emit f.p->pointsModel->useForDiagnChanged();
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0, 2));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(1, 2));
    QCOMPARE(changed.at(1).at(0).toModelIndex(), model.index(0, 0));
    QCOMPARE(changed.at(1).at(1).toModelIndex(), model.index(1, 0));
    QCOMPARE(changed.at(1).at(2).value<QList<int>>(), QList<int>{Qt::DisplayRole});

    // Deleting a recording rebuilds the table.
    QVERIFY(f.b->recordsModel->deleteItem(f.b->recordsModel->index(0, 0)));
    // Row 0 of the second point was its link to x.wav. The first point still names that file, so
    // its row stays and its count falls from "1/2" to "0/1"; y.wav, a day newer, remains on top.
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(column(model, 2), (QStringList{"0/1", "0/1"}));
    QCOMPARE(column(model, 5), (QStringList{"/data/y.wav\n2 kBytes", "/data/x.wav\n2 kBytes"}));
}

QTEST_MAIN(tst_files_model)
#include "tst_files_model.moc"
