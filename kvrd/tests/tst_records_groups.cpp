// Recordings grouped by their channel description: shared and separate rows,
// the row order of the fingerprints, the texts, and lookups outside the rows.
#include <kvrd/data/recordModels/records_groups_item.h>
#include <kvrd/data/recordModels/records_groups_model.h>
#include <kvrd/data/recordModels/records_item.h>

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>
#include <vector>

using kvrd::data::recordModels::records_groups_item;
using kvrd::data::recordModels::records_groups_model;
using kvrd::data::recordModels::records_item;

namespace {

// Only the name and the channels are filled in. The caller must keep the returned item alive while
// a model uses it, because the groups hold plain pointers to it. Channel text that is not a JSON
// array gives a recording without channels.
std::unique_ptr<records_item> recording(const char* name, const char* channels)
{
    auto item = std::make_unique<records_item>();
    item->recordFileName = QString::fromLatin1(name);
    for (const QJsonValue& channel : QJsonDocument::fromJson(channels).array())
        item->channelsInfo.append(channel.toObject());
    return item;
}

// Channel descriptions and the MD5 of their indented JSON text (computed
// apart from the library, from the text Qt writes):
const char* const red = R"([{"name": "A1", "color": -65536}])";      // 27d479dc...
// The keys stand in another order than in red, but QJsonObject sorts them, so only the colour
// (0xff00ff00 instead of 0xffff0000) separates the two groups.
const char* const green = R"([{"color": -16711936, "name": "A1"}])"; // 942247a6...
const char* const pair =
    R"([{"name": "B1", "color": -65536}, {"name": "B2", "color": -65536}])"; // 2aae14e5...
const char* const plain = R"([{"name": "X"}])";                              // 82cbbdd1...

} // namespace

class tst_records_groups : public QObject
{
    Q_OBJECT

private slots:
    void emptyModel();
    void groupsFollowTheFingerprints();
    void rowsOutsideTheGroups();
    void headersAndAlignment();
};

void tst_records_groups::emptyModel()
{
    records_groups_model model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    // The columns are fixed and do not depend on rows. With no rows, index(0, column) is an
    // invalid index, and data() has to answer it with an empty variant.
    QCOMPARE(model.columnCount(), 5);
    for (int column = 0; column < 5; ++column) {
        for (int role : {int(Qt::DisplayRole), int(Qt::TextAlignmentRole)})
            QVERIFY(!model.data(model.index(0, column), role).isValid());
    }
    QCOMPARE(model.at(0), nullptr);
}

void tst_records_groups::groupsFollowTheFingerprints()
{
    std::vector<std::unique_ptr<records_item>> recordings;
    recordings.push_back(recording("first.wav", red));
    recordings.push_back(recording("second.wav", red));
    recordings.push_back(recording("recoloured.wav", green));
    recordings.push_back(recording("pair.wav", pair));
    recordings.push_back(recording("plain.wav", plain));

    records_groups_model model;
    // Attached before the first append, so the tester also checks the signals the model sends as
    // rows are inserted.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const auto& item : recordings)
        model.append(item.get());
    // A null recording is ignored: the five real ones make four groups, and no row is added for
    // this one.
    model.append(nullptr);

    QCOMPARE(model.rowCount(), 4);
    // Rows in the text order of the fingerprints, not in the order of appending.
    const QStringList names{"first.wav", "pair.wav", "plain.wav", "recoloured.wav"};
    // first.wav and second.wav share one description and make one row, which shows the name of the
    // recording appended first. The fingerprints start with 27, 2a, 82 and 94; as text "27" comes
    // before "2a", since digits sort before letters.
    const QList<int> counts{2, 1, 1, 1};
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(model.data(model.index(row, 2)).toString(), names.at(row));
        QCOMPARE(model.data(model.index(row, 3)), QVariant(counts.at(row)));
        QCOMPARE(model.data(model.index(row, 4)).toString(), QStringLiteral("Rule is not defined"));
        QVERIFY(!model.data(model.index(row, 0)).isValid());
        QVERIFY(!model.data(model.index(row, 1)).isValid());
    }
    records_groups_item* shared = model.at(0);
    // The group holds the very same objects, in the order they were appended.
    QCOMPARE(shared->records, (QList<records_item*>{recordings[0].get(), recordings[1].get()}));
    QVERIFY(shared->selected);
    QVERIFY(!shared->ruleDefined);
    shared->ruleDefined = true;
    // The text is worked out from the group on each request, so the changed flag shows at once.
    // The result is an empty string, not an invalid variant.
    QCOMPARE(model.data(model.index(0, 4)), QVariant(QString()));
    // Any column leads to the group of its row; row 3 is the recoloured recording, whose
    // fingerprint sorts last.
    const QModelIndex index = model.index(3, 1);
    QCOMPARE(model.itemFromIndex(&index)->records.first(), recordings[2].get());
}

void tst_records_groups::rowsOutsideTheGroups()
{
    const auto only = recording("a.wav", plain);
    records_groups_model model;
    model.append(only.get());
    QCOMPARE(model.at(-1), nullptr);
    QCOMPARE(model.at(1), nullptr);
    QVERIFY(model.at(0));
    const QModelIndex invalid;
    QCOMPARE(model.itemFromIndex(&invalid), nullptr);
    QCOMPARE(model.itemFromIndex(nullptr), nullptr);
    // An index of another model whose row lies beyond the groups.
    records_groups_model wider;
    // The red description sorts before the plain one, so "a.wav" moves to row 1 of the wider
    // model. The other model has only row 0, and the index taken from row 1 must not reach past
    // its groups.
    const auto more = recording("b.wav", red);
    wider.append(only.get());
    wider.append(more.get());
    const QModelIndex beyond = wider.index(1, 0);
    QCOMPARE(model.itemFromIndex(&beyond), nullptr);
    QVERIFY(!model.data(beyond).isValid());
}

void tst_records_groups::headersAndAlignment()
{
    const auto only = recording("a.wav", plain);
    records_groups_model model;
    model.append(only.get());
    // The last column has an empty title, which is still a valid variant, while section 5, past
    // the columns, gives an invalid one. The break inside "Cou\nnt" is part of the expected title.
    const QStringList titles{"Select", "Import as link?", "First file name", "Cou\nnt", ""};
    for (int section = 0; section < 5; ++section)
        QCOMPARE(model.headerData(section, Qt::Horizontal), QVariant(titles.at(section)));
    QVERIFY(!model.headerData(5, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    // The two text columns, file name and rule, are aligned left; the others are centred.
    const QList<int> alignments{int(Qt::AlignCenter), int(Qt::AlignCenter),
                                int(Qt::AlignLeft | Qt::AlignVCenter), int(Qt::AlignCenter),
                                int(Qt::AlignLeft | Qt::AlignVCenter)};
    for (int column = 0; column < 5; ++column)
        QCOMPARE(model.data(model.index(0, column), Qt::TextAlignmentRole).toInt(), alignments.at(column));
    QVERIFY(!model.data(model.index(0, 2), Qt::ToolTipRole).isValid());
    // The first column can be edited although data() gives it no display text.
    QCOMPARE(model.flags(model.index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
}

QTEST_MAIN(tst_records_groups)
#include "tst_records_groups.moc"
