// The transposed channel tables of a device and of a recording: layout and
// cells, the column drop ("signals/index") with its refused payloads, and the
// ownership of channels that are replaced or taken out.
#include <kvrd/data/signalModels/devices_signals_item.h>
#include <kvrd/data/signalModels/devices_signals_model.h>
#include <kvrd/data/signalModels/records_signals_item.h>
#include <kvrd/data/signalModels/records_signals_model.h>

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QDataStream>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <climits>
#include <memory>

using kvrd::data::signalModels::devices_signals_item;
using kvrd::data::signalModels::devices_signals_model;
using kvrd::data::signalModels::records_signals_item;
using kvrd::data::signalModels::records_signals_model;

namespace {

// Failures reach Qt Test as ordinary test failures instead of aborting the program. The checks run
// for as long as the returned pointer is held, so a caller has to keep it in a local variable;
// dropping the result would end the checking at once.
std::unique_ptr<QAbstractItemModelTester> tester(QAbstractItemModel* model)
{
    return std::make_unique<QAbstractItemModelTester>(model,
                                                      QAbstractItemModelTester::FailureReportingMode::QtTest);
}

// Each character becomes one channel and the ports count up from 0, so "ABC" gives A on port 0, B
// on 1 and C on 2. Distinct ports keep the shared-port colouring out of these tests. The items are
// handed to the model and are not deleted here.
template <class Model, class Item>
void fill(Model& model, const QString& names)
{
    int port = 0;
    for (const QChar name : names) {
        auto* item = new Item;
        item->name = name;
        item->portNumber = port++;
        model.append(item);
    }
}

// With the one-letter names that fill gives, the whole channel order can be compared as one string
// such as "BACD". A channel without a name leaves no trace in it, so a test that has such channels
// must check the count as well.
template <class Model>
QString order(const Model& model)
{
    QString names;
    for (const auto* item : model.items())
        names += item->name;
    return names;
}

// QDataStream writes big-endian by default, so column 2 becomes the four bytes 00 00 00 02. The
// parameter is a qint32 because the width of the streamed type decides the length of the payload.
QByteArray payload(qint32 column)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << column;
    return bytes;
}

// Text that does not parse gives an empty array and no error, so a typing mistake in a test's JSON
// shows up as a model without channels.
QJsonArray parseArray(const char* json)
{
    return QJsonDocument::fromJson(json).array();
}

// How a drop case names its payload and its target.
enum class drag
{
    // The payload comes from the model's own mimeData, as in a real drag, so the source has to be
    // a column the model can index.
    byModel,
    // The bytes are built by hand, which allows source columns such as -1 or 7 that no index of
    // the model could supply.
    rawPayload,
    // A well-formed column number under another MIME type: the format alone has to cause the
    // refusal.
    noFormat,
    emptyPayload,
    // Just the last two of the four bytes are sent. A qint32 read that runs out of data yields 0,
    // which is a valid column, so a range check alone cannot refuse this payload.
    shortPayload
};
enum class kind
{
    devices,
    records
};

// The defaults describe a refusal without side effects. Both signals write into the one events
// list, so their order relative to each other is recorded too.
struct dropOutcome
{
    bool accepted = false;
    QString order;
    QStringList events;
};

// Runs one drop on a fresh table of A to D and reports the result instead of asserting, because a
// failed QCOMPARE in a helper would return from the helper alone. The model type is a template
// parameter so that both tables go through identical steps.
template <class Model, class Item>
dropOutcome dropOnto(drag how, int source, int target)
{
    Model model;
    fill<Model, Item>(model, QStringLiteral("ABCD"));
    // Attached after the filling, so the tester watches the drop itself and checks that the model
    // announces its changes consistently.
    auto check = tester(&model);
    dropOutcome outcome;
    // Connected after the filling as well: the four appends leave no entries, and what is in the
    // list afterwards comes from the drop.
    QObject::connect(&model, &Model::modelChanged, [&] { outcome.events << "changed"; });
    QObject::connect(&model, &Model::colMoved,
                     [&](int column) { outcome.events << QString::number(column); });

    std::unique_ptr<QMimeData> data;
    switch (how) {
    case drag::byModel:
        // mimeData returns a new object that belongs to the caller, hence the unique_ptr.
        data.reset(model.mimeData({model.index(0, source)}));
        break;
    case drag::rawPayload:
        data = std::make_unique<QMimeData>();
        data->setData(QStringLiteral("signals/index"), payload(source));
        break;
    case drag::noFormat:
        data = std::make_unique<QMimeData>();
        data->setData(QStringLiteral("text/plain"), payload(source));
        break;
    case drag::emptyPayload:
        data = std::make_unique<QMimeData>();
        data->setData(QStringLiteral("signals/index"), QByteArray());
        break;
    case drag::shortPayload:
        data = std::make_unique<QMimeData>();
        data->setData(QStringLiteral("signals/index"), payload(source).right(2));
        break;
    }
    // A column beyond the table comes only from an index of another model.
    QStandardItemModel wide(1, 8);
    // Three kinds of target come out of this line. With four channels, 0 to 4 are real indexes and
    // 4 is the spare column. For -1 the model returns an invalid index. For 6, index() would be
    // invalid as well, so the wider model supplies a valid index whose column is out of range
    // here.
    const QModelIndex parent = target > model.count() ? wide.index(0, target) : model.index(0, target);

    // Row and column -1 are Qt's way of saying that the drop landed on the parent index itself.
    // The question is put before the drop, since the drop changes the order it is asked about.
    const bool canDrop = model.canDropMimeData(data.get(), Qt::MoveAction, -1, -1, parent);
    outcome.accepted = model.dropMimeData(data.get(), Qt::MoveAction, -1, -1, parent);
    // The check goes one way. Accepting a drop that canDropMimeData ruled out adds an event that
    // no data row expects, and the row fails; a drop that was allowed first and then refused
    // passes unnoticed.
    if (outcome.accepted && !canDrop)
        outcome.events << "accepted without canDropMimeData";
    outcome.order = order(model);
    return outcome;
}

} // namespace

// Lets the two enums travel through the QVariant based columns of the drop table. The macro
// specialises a Qt template, so it stands outside the anonymous namespace and after the enum
// definitions.
Q_DECLARE_METATYPE(drag)
Q_DECLARE_METATYPE(kind)

class tst_channel_models : public QObject
{
    Q_OBJECT

private slots:
    void deviceChannelTable();
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row it added.
    void deviceChannelMode_data();
    void deviceChannelMode();
    void sharedPortsShowRed();
    void nextChannelAndColour_data();
    void nextChannelAndColour();
    void recordChannelTable();
    void scaleFactorText_data();
    void scaleFactorText();

    void mimeDataCarriesTheFirstColumn();
    void drops_data();
    void drops();

    void replaceAndDeleteReleaseDeferred();
    void recordChannelJson_data();
    void recordChannelJson();
    void jsonToModelReplacesTheList();
    void sharedBaseAddsNoMetaObject();
};

// Two channels give three columns, because the table keeps one spare column behind the last
// channel as a drop target. The rows are the properties of a channel.
void tst_channel_models::deviceChannelTable()
{
    devices_signals_model model;
    auto check = tester(&model);
    auto* item = new devices_signals_item;
    item->name = QStringLiteral("DE vertical");
    item->portNumber = 4;
    // One third has no finite decimal form, so the expected text shows the limit of 12 significant
    // digits. The offset of 1e20 covers the switch to exponent notation.
    item->sensitivity = 1.0 / 3;
    item->units = QStringLiteral("g");
    item->offset = 1e20;
    item->gain = 100;
    item->reference = 1e-6;
    item->inverse = true;
    item->setColor(0xff00ff00u);
    model.append(item);
    model.append(new devices_signals_item);

    QCOMPARE(model.rowCount(), 11);
    QCOMPARE(model.columnCount(), 3);
    // Row order, text format and value type together: numbers with a fraction arrive as text, the
    // port as an int and the inverse flag as a bool. "AC" follows from the item's defaults, as
    // neither iepe nor coupling was set.
    const QVariant shown[] = {"DE vertical", 4, "0.333333333333", "g", "1e+20", "100", "1e-06", true, "AC"};
    for (int row = 0; row < 9; ++row)
        QCOMPARE(model.data(model.index(row, 0)), shown[row]);
    // Row 9 carries the colour as its background and no text. Row 10 has neither a text nor a
    // header, but it still answers for the alignment.
    QVERIFY(!model.data(model.index(9, 0)).isValid());
    QVERIFY(!model.data(model.index(10, 0)).isValid());
    QCOMPARE(model.data(model.index(9, 0), Qt::BackgroundRole).value<QBrush>(), QBrush(QColor(Qt::green)));
    // An invalid variant also converts to a default QBrush, so this line accepts both "no value"
    // and "an empty brush".
    QCOMPARE(model.data(model.index(3, 0), Qt::BackgroundRole).value<QBrush>(), QBrush());
    QCOMPARE(model.data(model.index(10, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QVERIFY(!model.data(model.index(0, 0), Qt::ToolTipRole).isValid());

    // The spare column holds nothing.
    for (int role : {Qt::DisplayRole, Qt::BackgroundRole, Qt::TextAlignmentRole})
        QVERIFY(!model.data(model.index(0, 2), role).isValid());
    QCOMPARE(model.headerData(1, Qt::Horizontal), QVariant(1));
    QVERIFY(!model.headerData(2, Qt::Horizontal).isValid());
    const char* headers[] = {"Channel name", "Port number", "Sensitivity", "Units", "Offset",
                             "Gain",         "Reference",   "Inverse",     "MODE",  "Color"};
    for (int row = 0; row < 10; ++row)
        QCOMPARE(model.headerData(row, Qt::Vertical), QVariant(headers[row]));
    QVERIFY(!model.headerData(10, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical, Qt::ToolTipRole).isValid());

    // 45 is 1 + 4 + 8 + 32: selectable, drag enabled, drop enabled and enabled. The editable bit,
    // 2, is missing. The spare column needs the drop bit, or a channel could not be dragged to the
    // end.
    QCOMPARE(int(model.flags(model.index(0, 2))), 45);
    QCOMPARE(model.supportedDropActions(), Qt::MoveAction);
    QCOMPARE(model.supportedDragActions(), Qt::MoveAction);
    QCOMPARE(model.mimeTypes(), QStringList{"signals/index"});
    QCOMPARE(model.itemFromIndex(model.index(0, 0)), item);
    // The spare column has a valid index but no item behind it, so callers of itemFromIndex have
    // to expect null for it just as for an invalid index.
    QVERIFY(!model.itemFromIndex(model.index(0, 2)));
    QVERIFY(!model.itemFromIndex(QModelIndex()));
}

// IEPE wins over the coupling, which is why it is tried with both values; the coupling decides
// between "AC" and "AC/DC" only when IEPE is off.
void tst_channel_models::deviceChannelMode_data()
{
    QTest::addColumn<bool>("iepe");
    QTest::addColumn<bool>("coupling");
    QTest::addColumn<QString>("mode");
    QTest::newRow("IEPE over AC") << true << true << "IEPE";
    QTest::newRow("IEPE over DC") << true << false << "IEPE";
    QTest::newRow("AC") << false << true << "AC";
    QTest::newRow("AC/DC") << false << false << "AC/DC";
}

void tst_channel_models::deviceChannelMode()
{
    QFETCH(bool, iepe);
    QFETCH(bool, coupling);
    devices_signals_model model;
    auto* item = new devices_signals_item;
    item->iepe = iepe;
    item->coupling = coupling;
    model.append(item);
    QTEST(model.data(model.index(8, 0)).toString(), "mode");
}

// The outer two channels share port 2. Both of them turn red, not just the later one, and only in
// the port row; the channel on port 0 and the name row keep an empty brush.
void tst_channel_models::sharedPortsShowRed()
{
    devices_signals_model model;
    auto check = tester(&model);
    for (int port : {2, 0, 2}) {
        auto* item = new devices_signals_item;
        item->portNumber = port;
        model.append(item);
    }
    const QBrush red(Qt::red);
    QCOMPARE(model.data(model.index(1, 0), Qt::BackgroundRole).value<QBrush>(), red);
    QCOMPARE(model.data(model.index(1, 1), Qt::BackgroundRole).value<QBrush>(), QBrush());
    QCOMPARE(model.data(model.index(1, 2), Qt::BackgroundRole).value<QBrush>(), red);
    QCOMPARE(model.data(model.index(0, 0), Qt::BackgroundRole).value<QBrush>(), QBrush());
}

// The next channel is the largest port plus one, neither the count nor the first gap: ports 0, 3
// and 1 give 4, although 2 is free. Negative ports count as none, so -5 gives 0 and not -4.
void tst_channel_models::nextChannelAndColour_data()
{
    QTest::addColumn<QList<int>>("ports");
    QTest::addColumn<int>("next");
    QTest::addColumn<QString>("colour");
    QTest::newRow("none") << QList<int>{} << 0 << "#0074ff";
    QTest::newRow("0 3 1") << QList<int>{0, 3, 1} << 4 << "brown";
    QTest::newRow("negative") << QList<int>{-5} << 0 << "#0074ff";
    // The colour follows the next channel number around a palette of nine. Port 8 gives channel 9,
    // and 9 modulo 9 is 0, the same colour as for an empty table. INT_MAX leaves a remainder of 1.
    QTest::newRow("wraps the palette") << QList<int>{8} << 9 << "#0074ff";
    QTest::newRow("last of the palette") << QList<int>{7} << 8 << "cornflowerblue";
    // The largest port does not overflow.
    QTest::newRow("INT_MAX") << QList<int>{INT_MAX} << INT_MAX << "green";
}

void tst_channel_models::nextChannelAndColour()
{
    QFETCH(QList<int>, ports);
    QFETCH(QString, colour);
    devices_signals_model model;
    for (int port : ports) {
        auto* item = new devices_signals_item;
        item->portNumber = port;
        model.append(item);
    }
    QTEST(model.getNextChannel(), "next");
    // The data column holds the colour as text, so it is parsed first. Names and hex notation both
    // work, and a failure message shows readable text.
    QCOMPARE(model.getNextColor(), QColor::fromString(colour));
}

// B and C leave out most keys, so the constructor has to fill in defaults. Three channels again
// give one more column than there are channels, here column 3.
void tst_channel_models::recordChannelTable()
{
    records_signals_model model(
        parseArray(R"([{"name": "A", "portNumber": 2, "units": "g", "scaleFactor": 0.5},
        {"name": "B"}, {"name": "C"}])"));
    auto check = tester(&model);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.columnCount(), 4);
    QCOMPARE(model.data(model.index(0, 0)), QVariant("A"));
    QCOMPARE(model.data(model.index(1, 0)), QVariant(2));
    QCOMPARE(model.data(model.index(2, 0)), QVariant("0.5"));
    QCOMPARE(model.data(model.index(3, 0)), QVariant("g"));
    QCOMPARE(model.data(model.index(0, 1), Qt::BackgroundRole).value<QBrush>(), QBrush());
    // 132 is 4 + 128, horizontally and vertically centred, which is Qt::AlignCenter.
    QCOMPARE(model.data(model.index(0, 1), Qt::TextAlignmentRole), QVariant(uint(132)));
    QVERIFY(!model.data(model.index(0, 1), Qt::ToolTipRole).isValid());
    // Column 3 is the spare one. It has to stay empty for each role that a view asks for when
    // painting.
    for (int row = 0; row < 4; ++row)
        for (int role : {Qt::DisplayRole, Qt::BackgroundRole, Qt::TextAlignmentRole})
            QVERIFY(!model.data(model.index(row, 3), role).isValid());
    QCOMPARE(model.headerData(2, Qt::Horizontal), QVariant(2));
    QVERIFY(!model.headerData(3, Qt::Horizontal).isValid());
    const char* headers[] = {"Channel", "Port", "Scale factor", "Units"};
    for (int row = 0; row < 4; ++row)
        QCOMPARE(model.headerData(row, Qt::Vertical), QVariant(headers[row]));
    QVERIFY(!model.headerData(4, Qt::Vertical).isValid());
    QCOMPARE(int(model.flags(model.index(3, 3))), 45);
    QCOMPARE(model.mimeTypes(), QStringList{"signals/index"});
}

// The same 12 significant digits as in the device table. A whole number loses its decimal point
// and zeros, and a small one gets a two-digit exponent.
void tst_channel_models::scaleFactorText_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("text");
    QTest::newRow("one third") << 1.0 / 3 << "0.333333333333";
    QTest::newRow("1e20") << 1e20 << "1e+20";
    QTest::newRow("one") << 1.0 << "1";
    QTest::newRow("negative small") << -2.5e-7 << "-2.5e-07";
}

void tst_channel_models::scaleFactorText()
{
    QFETCH(double, scale);
    records_signals_model model;
    auto* item = new records_signals_item;
    item->scaleFactor = scale;
    model.append(item);
    QTEST(model.data(model.index(2, 0)).toString(), "text");
}

// A drag carries one column number and nothing else. With several cells selected the first index
// of the list decides, not the leftmost: the list here starts with column 2, so 2 is sent although
// column 0 is selected too. The row plays no part.
void tst_channel_models::mimeDataCarriesTheFirstColumn()
{
    records_signals_model model;
    fill<records_signals_model, records_signals_item>(model, QStringLiteral("ABC"));
    std::unique_ptr<QMimeData> data(model.mimeData({model.index(1, 2), model.index(0, 0)}));
    QCOMPARE(data->data("signals/index"), QByteArray::fromHex("00000002"));
    // An empty selection still yields an object that can be dereferenced, but it lacks the format,
    // so a drop of it is refused.
    std::unique_ptr<QMimeData> none(model.mimeData({}));
    QVERIFY(!none->hasFormat("signals/index"));

    // A device channel drag reads as a channel position here too.
    devices_signals_model devices;
    fill<devices_signals_model, devices_signals_item>(devices, QStringLiteral("XYZ"));
    std::unique_ptr<QMimeData> fromDevice(devices.mimeData({devices.index(0, 1)}));
    // Only the position crosses over. Column 1 of the devices is Y, but the recording table moves
    // its own column 1, B, in front of A.
    QVERIFY(model.dropMimeData(fromDevice.get(), Qt::MoveAction, -1, -1, model.index(0, 0)));
    QCOMPARE(order(model), QStringLiteral("BAC"));
}

// A channel lands in front of the target, except that the last channel and the spare column both
// mean the end. The events are "changed" followed by the channel's new column. A onto C removes A,
// finds C at 1 and inserts there: "BACD" and "1". A refused drop leaves the order alone and sends
// no signal.
void tst_channel_models::drops_data()
{
    QTest::addColumn<kind>("model");
    QTest::addColumn<drag>("how");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QStringList>("events");

    const QStringList none;
    for (kind k : {kind::devices, kind::records}) {
        const QString m = k == kind::devices ? QStringLiteral("devices: ") : QStringLiteral("records: ");
        // Returns the row so that the caller can go on streaming values into it. The prefix keeps
        // the row names unique, since both models run through the same list.
        auto row = [&](const QString& name) -> QTestData& {
            return QTest::newRow(qPrintable(m + name)) << k;
        };
        row("A onto C") << drag::byModel << 0 << 2 << true << "BACD" << QStringList{"changed", "1"};
        row("D onto A") << drag::byModel << 3 << 0 << true << "DABC" << QStringList{"changed", "0"};
        row("D onto B") << drag::byModel << 3 << 1 << true << "ADBC" << QStringList{"changed", "1"};
        row("B onto D") << drag::byModel << 1 << 3 << true << "ACDB" << QStringList{"changed", "3"};
        row("A onto D") << drag::byModel << 0 << 3 << true << "BCDA" << QStringList{"changed", "3"};
        row("B onto spare") << drag::byModel << 1 << 4 << true << "ACDB" << QStringList{"changed", "3"};
        // The order stays as it was, yet both signals are sent: an accepted drop is announced even
        // when nothing moved.
        row("D onto D") << drag::byModel << 3 << 3 << true << "ABCD" << QStringList{"changed", "3"};
        row("payload 7") << drag::rawPayload << 7 << 1 << false << "ABCD" << none;
        // 4 is the number of channels and thus the spare column: a valid target, but not a valid
        // source.
        row("payload 4") << drag::rawPayload << 4 << 1 << false << "ABCD" << none;
        row("payload -1") << drag::rawPayload << -1 << 1 << false << "ABCD" << none;
        row("column -1") << drag::byModel << 1 << -1 << false << "ABCD" << none;
        row("column beyond the table") << drag::byModel << 1 << 6 << false << "ABCD" << none;
        row("no format") << drag::noFormat << 1 << 2 << false << "ABCD" << none;
        row("empty payload") << drag::emptyPayload << 1 << 2 << false << "ABCD" << none;
        row("short payload") << drag::shortPayload << 0 << 2 << false << "ABCD" << none;
    }
    // Onto its own column a device channel moves one place left, the first one stays.
    QTest::newRow("devices: A onto A")
        << kind::devices << drag::byModel << 0 << 0 << true << "ABCD" << QStringList{"changed", "0"};
    // C lands at 2 - 1 = 1, so it changes places with B.
    QTest::newRow("devices: C onto C")
        << kind::devices << drag::byModel << 2 << 2 << true << "ACBD" << QStringList{"changed", "1"};
    // A recording channel other than the last is refused.
    QTest::newRow("records: A onto A") << kind::records << drag::byModel << 0 << 0 << false << "ABCD" << none;
    QTest::newRow("records: C onto C") << kind::records << drag::byModel << 2 << 2 << false << "ABCD" << none;
}

void tst_channel_models::drops()
{
    QFETCH(kind, model);
    QFETCH(drag, how);
    QFETCH(int, source);
    QFETCH(int, target);
    const dropOutcome outcome =
        model == kind::devices ? dropOnto<devices_signals_model, devices_signals_item>(how, source, target)
                               : dropOnto<records_signals_model, records_signals_item>(how, source, target);
    QTEST(outcome.accepted, "accepted");
    QTEST(outcome.order, "order");
    QTEST(outcome.events, "events");
}

// Runs the same ownership checks for both tables. It is a free function template because moc does
// not support template slots.
template <class Model, class Item>
static void replaceAndDelete()
{
    Model model;
    fill<Model, Item>(model, QStringLiteral("ABC"));
    auto check = tester(&model);
    // The spies start after the filling. From here on a replacement and a deletion count as one
    // change and one reset each, which gives the 2 and 2 below.
    QSignalSpy changed(&model, &Model::modelChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    // QPointer turns null when its object is destroyed, which makes the moment of release visible
    // without touching freed memory.
    QPointer<Item> a = model.items().at(0);
    auto* x = new Item;
    x->name = QStringLiteral("X");
    model.replaceItem(model.index(0, 0), x);
    QCOMPARE(order(model), QStringLiteral("XBC"));
    QPointer<Item> b = model.items().at(1);
    model.deleteItem(model.index(0, 1));
    QCOMPARE(order(model), QStringLiteral("XC"));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(resets.count(), 2);
    // Both leave the list at once and are released when the turn ends.
    QVERIFY(!a.isNull());
    QVERIFY(!b.isNull());
    // Deferred deletions are not carried out while the test function runs unless they are asked
    // for by type, so the test sends exactly these events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(a.isNull());
    QVERIFY(b.isNull());

    // The spare column, an invalid index and a channel of the list change nothing.
    auto* stray = new Item;
    // A refused replacement leaves the new item with the caller. That is why stray can be offered
    // twice and is deleted by hand at the end.
    model.replaceItem(model.index(0, 2), stray);
    model.replaceItem(QModelIndex(), stray);
    // Accepting an item that is already listed would put one object into two columns. The next
    // line is worse: replacing X with itself would schedule the deletion of an item that stays in
    // the list. Reading X's name after the flush below shows that this did not happen.
    model.replaceItem(model.index(0, 0), model.items().at(1));
    model.replaceItem(model.index(0, 0), model.items().at(0));
    model.deleteItem(model.index(0, 2));
    model.deleteItem(QModelIndex());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(order(model), QStringLiteral("XC"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(model.items().at(0)->name, QStringLiteral("X"));
    delete stray;
}

void tst_channel_models::replaceAndDeleteReleaseDeferred()
{
    replaceAndDelete<devices_signals_model, devices_signals_item>();
    // A failed comparison returns from the helper only, so the second run has to be prevented
    // here.
    if (QTest::currentTestFailed())
        return;
    replaceAndDelete<records_signals_model, records_signals_item>();
}

// Each key falls back to its default by itself, with no conversion: the text "5" is not read as a
// port. 1.5 becomes 0 and is not cut to 1, and -3000000000 lies below the smallest int and becomes
// 0 too.
void tst_channel_models::recordChannelJson_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QJsonObject>("expected");
    const auto object = [](const char* json) {
        return QJsonDocument::fromJson(json).object();
    };
    const QJsonObject defaults = object(R"({"portNumber": 0, "units": "", "name": "", "scaleFactor": 1})");
    QTest::newRow("empty") << QJsonObject() << defaults;
    QTest::newRow("every key")
        << object(R"({"portNumber": 5, "units": "mm/s", "name": "x", "scaleFactor": 0.25})")
        << object(R"({"portNumber": 5, "units": "mm/s", "name": "x", "scaleFactor": 0.25})");
    QTest::newRow("wrong types")
        << object(R"({"portNumber": "5", "units": 3, "name": false, "scaleFactor": "2"})") << defaults;
    QTest::newRow("port not whole") << object(R"({"portNumber": 1.5})") << defaults;
    QTest::newRow("port beyond int") << object(R"({"portNumber": -3000000000})") << defaults;
    // A device channel's object: port, unit and name, scale 1.
    QTest::newRow("device channel")
        << devices_signals_item(object(R"({"portNumber": 3, "units": "g", "name": "DE", "sensitivity": 0.1,
            "gain": 10, "color": -65536})"))
               .itemToJson()
        << object(R"({"portNumber": 3, "units": "g", "name": "DE", "scaleFactor": 1})");
}

void tst_channel_models::recordChannelJson()
{
    QFETCH(QJsonObject, json);
    QFETCH(QJsonObject, expected);
    records_signals_item item(json);
    QCOMPARE(item.itemToJson(), expected);
    // A second pass must not change anything: what itemToJson writes is read back as exactly the
    // same channel.
    QCOMPARE(records_signals_item(item.itemToJson()).itemToJson(), expected);
}

void tst_channel_models::jsonToModelReplacesTheList()
{
    records_signals_model model;
    fill<records_signals_model, records_signals_item>(model, QStringLiteral("ABC"));
    QSignalSpy changed(&model, &records_signals_model::modelChanged);
    // An element that is not an object is not skipped. The 5 becomes a channel with default
    // values, so positions in the array and in the table stay the same.
    model.jsonToModel(parseArray(R"([{"name": "X"}, 5])"));
    // Loading a list does not count as a change by the user of the model, so listeners of
    // modelChanged hear nothing.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(model.count(), 2);
    QCOMPARE(
        model.items().at(0)->itemToJson(),
        QJsonDocument::fromJson(R"({"portNumber": 0, "units": "", "name": "X", "scaleFactor": 1})").object());
    QCOMPARE(model.items().at(1)->itemToJson(), records_signals_item().itemToJson());

    const QJsonArray written = model.modelToJson();
    records_signals_model copy(written);
    QCOMPARE(copy.modelToJson(), written);

    devices_signals_model devices(parseArray(R"([{"name": "P", "portNumber": 1}, {"name": "Q"}, []])"));
    // The empty array at the end has become a third channel without a name; order cannot show it,
    // the count can.
    QCOMPARE(order(devices), QStringLiteral("PQ"));
    QCOMPARE(devices.count(), 3);
    devices_signals_model devicesCopy(devices.modelToJson());
    QCOMPARE(devicesCopy.modelToJson(), devices.modelToJson());
}

void tst_channel_models::sharedBaseAddsNoMetaObject()
{
    // The shared table is no meta-object level of its own: both models derive
    // from QAbstractTableModel and add exactly their two signals.
    for (const QMetaObject* meta :
         {&devices_signals_model::staticMetaObject, &records_signals_model::staticMetaObject}) {
        QCOMPARE(meta->superClass(), &QAbstractTableModel::staticMetaObject);
        // methodOffset is where the inherited methods end, so the difference counts what the class
        // itself adds. The indexes follow the order of declaration: swapping the two signals in a
        // model would fail the lines below.
        QCOMPARE(meta->methodCount() - meta->methodOffset(), 2);
        QCOMPARE(meta->method(meta->methodOffset()).methodSignature(), QByteArray("colMoved(int)"));
        QCOMPARE(meta->method(meta->methodOffset() + 1).methodSignature(), QByteArray("modelChanged()"));
        QCOMPARE(meta->propertyCount(), meta->propertyOffset());
    }
}

QTEST_MAIN(tst_channel_models)
#include "tst_channel_models.moc"
