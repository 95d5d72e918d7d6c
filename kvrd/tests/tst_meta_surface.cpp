// What the device, channel, file, storage and tree classes expose to signal
// connections, dynamic invocation and QML.
#include "points_test_support.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/recordModels/files_item.h>
#include <kvrd/data/recordModels/files_model.h>
#include <kvrd/data/recordModels/files_props.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>
#include <kvrd/data/signalModels/devices_signals_item.h>
#include <kvrd/data/signalModels/devices_signals_model.h>
#include <kvrd/hardware/hardware_device.h>
#include <kvrd/storage/local_storage.h>

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

using namespace kvrd::data::signalModels;
using kvrd::data::mainModel::main_model_item;

namespace {

// Each access level has its own case and there is no default, so the compiler can warn if the
// enumeration grows. Public leaves the switch and takes the final return.
QString accessOf(const QMetaMethod& method)
{
    switch (method.access()) {
    case QMetaMethod::Private:
        return QStringLiteral("private");
    case QMetaMethod::Protected:
        return QStringLiteral("protected");
    case QMetaMethod::Public:
        break;
    }
    return QStringLiteral("public");
}

// Qt reports a function marked Q_INVOKABLE as the plain type Method, which is called "invokable"
// here to set it apart from signals and slots.
QString kindOf(const QMetaMethod& method)
{
    switch (method.methodType()) {
    case QMetaMethod::Signal:
        return QStringLiteral("signal");
    case QMetaMethod::Slot:
        return QStringLiteral("slot");
    case QMetaMethod::Constructor:
        return QStringLiteral("constructor");
    case QMetaMethod::Method:
        break;
    }
    return QStringLiteral("invokable");
}

// The class's own members, in index order: "base X", then one line per
// method ("public signal void name(Type arg)") and per property
// ("property Type name read write notify signal constant").
QStringList describe(const QMetaObject& meta)
{
    // Needs a class that has a base: for QObject itself superClass() is null and this line would
    // dereference it. The rows in surface_data() all describe derived classes.
    QStringList lines{QStringLiteral("base ") + QString::fromLatin1(meta.superClass()->className())};
    // Method indexes run on from those of the base class, so starting at the offset skips
    // everything inherited, such as the destroyed() signal of QObject. A method added to the class
    // itself still appears.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        QStringList arguments;
        for (int a = 0; a < method.parameterCount(); ++a) {
            QString argument = QString::fromLatin1(method.parameterTypeName(a));
            // value() gives an empty name when the list is too short, and an unnamed parameter has
            // an empty name as well. In both cases only the type is printed, without a trailing
            // space.
            const QByteArray name = method.parameterNames().value(a);
            if (!name.isEmpty())
                argument += QLatin1Char(' ') + QString::fromLatin1(name);
            arguments.append(argument);
        }
        lines.append(QStringLiteral("%1 %2 %3 %4(%5)")
                         .arg(accessOf(method), kindOf(method), QString::fromLatin1(method.typeName()),
                              QString::fromLatin1(method.name()), arguments.join(QStringLiteral(", "))));
    }
    // Properties are numbered apart from methods but follow the same offset rule, so objectName
    // from QObject is not listed.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        QString line =
            QStringLiteral("property %1 %2")
                .arg(QString::fromLatin1(property.typeName()), QString::fromLatin1(property.name()));
        if (property.isReadable())
            line += QStringLiteral(" read");
        if (property.isWritable())
            line += QStringLiteral(" write");
        // The signal's name is part of the line, so tying a property to a different notify signal
        // changes the text as much as losing it would.
        if (property.hasNotifySignal())
            line += QStringLiteral(" notify ") + QString::fromLatin1(property.notifySignal().name());
        if (property.isConstant())
            line += QStringLiteral(" constant");
        lines.append(line);
    }
    return lines;
}

} // namespace

// Pins the names that string-based connections, dynamic calls and QML look up while the program
// runs. The compiler does not check those, so a renamed member would otherwise fail only when
// used.
class tst_meta_surface : public QObject
{
    Q_OBJECT

private slots:
    void surface_data();
    void surface();
    void deviceSignalsQueued();
    void nodeCastsToItem();
    void treeCollectionsSkipMissingPoints();
};

// Each list must match describe() line by line and in order: the base, then signals, slots and
// invokables as moc numbers them, then properties. Adding, renaming or reordering such a member
// means changing its row too, parameter names included.
void tst_meta_surface::surface_data()
{
    QTest::addColumn<const QMetaObject*>("meta");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QStringList>("members");

    // The type name is fully qualified because moc records a parameter type as it is spelled in
    // the declaration, and a connection made from text has to match that spelling.
    const QString item = "kvrd::data::signalModels::devices_item*";
    QTest::newRow("devices_item") << &devices_item::staticMetaObject
                                  << "kvrd::data::signalModels::devices_item"
                                  << QStringList{"base QObject", "public signal void dataChanged()"};
    QTest::newRow("devices_model") << &devices_model::staticMetaObject
                                   << "kvrd::data::signalModels::devices_model"
                                   << QStringList{"base QAbstractTableModel",
                                                  "public signal void itemReplaced(" + item +
                                                      " targetItem, " + item + " newItem)",
                                                  "public signal void itemRemoved(" + item + " removedItem)",
                                                  "public signal void modelChanged()"};
    QTest::newRow("devices_signals_item")
        << &devices_signals_item::staticMetaObject << "kvrd::data::signalModels::devices_signals_item"
        << QStringList{"base QObject"};
    QTest::newRow("devices_signals_model")
        << &devices_signals_model::staticMetaObject << "kvrd::data::signalModels::devices_signals_model"
        << QStringList{"base QAbstractTableModel", "public signal void colMoved(int row)",
                       "public signal void modelChanged()"};
    QTest::newRow("files_props") << &kvrd::data::recordModels::files_props::staticMetaObject
                                 << "kvrd::data::recordModels::files_props" << QStringList{"base QObject"};
    // The base is files_props, not QObject. Members of files_props would be listed in its own row,
    // not here, because describe() leaves out what is inherited.
    QTest::newRow("files_item") << &kvrd::data::recordModels::files_item::staticMetaObject
                                << "kvrd::data::recordModels::files_item"
                                << QStringList{"base kvrd::data::recordModels::files_props"};
    QTest::newRow("files_model") << &kvrd::data::recordModels::files_model::staticMetaObject
                                 << "kvrd::data::recordModels::files_model"
                                 << QStringList{"base QAbstractTableModel"};
    // Private slots are in the meta-object too, so _statusChanged() is part of the expected list
    // although C++ code outside the class cannot call it directly.
    QTest::newRow("hardware_device")
        << &kvrd::hardware::hardware_device::staticMetaObject << "kvrd::hardware::hardware_device"
        << QStringList{"base QObject", "public signal void statusChanged(kvrd::customTypes::ADCState state)",
                       "private slot void _statusChanged()"};
    // These are slots with a return value: a dynamic call by name can fetch the QJsonArray,
    // provided it passes a QJsonObject.
    QTest::newRow("local_storage") << &kvrd::storage::local_storage::staticMetaObject
                                   << "kvrd::storage::local_storage"
                                   << QStringList{
                                          "base QObject",
                                          "public slot QJsonArray selectLastObjectResults(QJsonObject args)",
                                          "public slot QJsonArray selectLastPointResults(QJsonObject args)"};
    QTest::newRow("main_model") << &kvrd::data::mainModel::main_model::staticMetaObject
                                << "kvrd::data::mainModel::main_model"
                                << QStringList{"base QStandardItemModel", "public signal void modified()",
                                               "public signal void expendMe(QModelIndex index)",
                                               "public signal void expendAll()",
                                               "public slot void refreshModel()"};
    // isPoint tells a point node from a group or an object without children,
    // which the views would otherwise take for a point.
    QTest::newRow("main_model_item")
        << &main_model_item::staticMetaObject << "kvrd::data::mainModel::main_model_item"
        << QStringList{"base QObject",
                       "public signal void nameChanged()",
                       "public signal void scheme3DPointPlacementsChanged()",
                       "public invokable void set3DSchemePointPlacements(QVariantList value)",
                       "property QString name read notify nameChanged",
                       "property QUuid uuid read constant",
                       "property QJsonObject options read constant",
                       "property QObject* parent read constant",
                       "property QList<QObject*> children read constant",
                       "property bool isPoint read constant",
                       "property QString model3DName read constant",
                       "property bool scheme3DActive read constant",
                       "property QVariantList scheme3DPointPlacements read write notify "
                       "scheme3DPointPlacementsChanged"};
}

// The class name is compared first, so a row that points to the wrong meta-object fails there and
// not with a long difference between member lists.
void tst_meta_surface::surface()
{
    QFETCH(const QMetaObject*, meta);
    QFETCH(QString, className);
    QFETCH(QStringList, members);
    QCOMPARE(QString::fromLatin1(meta->className()), className);
    QCOMPARE(describe(*meta), members);
    // No class info, enumerations or constructors of their own.
    QCOMPARE(meta->classInfoCount(), meta->classInfoOffset());
    // Count and offset are equal when the class adds nothing to what it inherits. Constructors are
    // not inherited in a meta-object, so their count is compared with zero directly.
    QCOMPARE(meta->enumeratorCount(), meta->enumeratorOffset());
    QCOMPARE(meta->constructorCount(), 0);
}

// The device pointers of the two signals cross a queued connection.
void tst_meta_surface::deviceSignalsQueued()
{
    // The items are never added to the model; the test emits the signals itself and only compares
    // addresses, so plain locals are enough.
    devices_model model;
    devices_item first;
    devices_item second;
    QCOMPARE(QMetaType::fromType<devices_item*>().name(), "kvrd::data::signalModels::devices_item*");
    // Looking up a type by name works only once it is registered, and it has to lead to the same
    // type as the template form. A mismatch would mean that the text and the compiled type no
    // longer agree.
    QCOMPARE(QMetaType::fromName("kvrd::data::signalModels::devices_item*"),
             QMetaType::fromType<devices_item*>());

    QList<std::pair<devices_item*, devices_item*>> replaced;
    QList<devices_item*> removed;
    // Gives the lambdas a context object, which a queued connection to a function needs. It is
    // declared after the two lists they write to, so it is destroyed before them and takes
    // undelivered calls with it.
    QObject receiver;
    QVERIFY(connect(
        &model, &devices_model::itemReplaced, &receiver,
        [&](devices_item* target, devices_item* item) { replaced.append(std::make_pair(target, item)); },
        Qt::QueuedConnection));
    QVERIFY(connect(
        &model, &devices_model::itemRemoved, &receiver, [&](devices_item* item) { removed.append(item); },
        Qt::QueuedConnection));
    // And through the string form of a connection, which needs the registered name.
    QSignalSpy spy(&model, SIGNAL(itemRemoved(kvrd::data::signalModels::devices_item*)));
    // The spy is invalid if the signature in the text does not match a signal of the model, so a
    // wrong spelling is reported here and not as a missing signal later.
    QVERIFY(spy.isValid());

    emit model.itemReplaced(&first, &second);
    emit model.itemRemoved(&second);
    // Queued calls wait for the event loop, so nothing may have arrived yet. A direct connection
    // would already have filled both lists, and the pointers would not have been stored as queued
    // arguments at all.
    QVERIFY(replaced.isEmpty() && removed.isEmpty());
    // Runs the event loop until the call arrives. itemRemoved was emitted last and both calls go
    // to the same receiver in order, so once it is in, the replaced pair has arrived too and can
    // be compared without waiting.
    QTRY_COMPARE(removed.size(), 1);
    QCOMPARE(replaced, (QList<std::pair<devices_item*, devices_item*>>{{&first, &second}}));
    QCOMPARE(removed.first(), &second);
    QCOMPARE(spy.size(), 1);
    // The spy keeps each argument as a QVariant, so getting the pointer back also shows that the
    // registered type can be stored and read in that form.
    QCOMPARE(spy.first().first().value<devices_item*>(), &second);
}

// A node is both a QObject and a QStandardItem, so its two base parts can lie at different
// addresses within one object.
void tst_meta_surface::nodeCastsToItem()
{
    points_test::project p;
    main_model_item* node = new main_model_item("Station", kvrd::customTypes::nodeType(0), p.storage());
    // This implicit conversion moves the pointer to the item part where needed, which makes it the
    // reference address for the cast by name below.
    QStandardItem* asItem = node;
    // qt_metacast() returns a void pointer, which the caller turns straight into the named type.
    // It must therefore hold the address of that base part; the address of the whole node would be
    // read as the wrong object.
    QCOMPARE(node->qt_metacast("QStandardItem"), static_cast<void*>(asItem));
    QCOMPARE(node->qt_metacast("QObject"), static_cast<void*>(static_cast<QObject*>(node)));
    QCOMPARE(node->qt_metacast("kvrd::data::mainModel::main_model_item"), static_cast<void*>(node));
    // A class the node does not derive from gives null, which is what callers test for.
    QCOMPARE(node->qt_metacast("QAbstractItemModel"), nullptr);
    // A node without rows and parent: empty children, null parent.
    QCOMPARE(node->property("children").value<QObjectList>(), QObjectList());
    QCOMPARE(node->property("parent").value<QObject*>(), nullptr);
    QCOMPARE(node->property("name").toString(), QString("Station"));
    // Destroyed as a whole through its item base.
    delete asItem;
}

// Point nodes whose point the points model does not hold add nothing; the
// rest of the subtree is still collected.
void tst_meta_surface::treeCollectionsSkipMissingPoints()
{
    using kvrd::data::pointModels::points_item;
    points_test::project p;
    kvrd::data::pointModels::points_model points(p.path(), &p.devices, p.storage());
    devices_item* device = points_test::addDevice(p.devices, {0});
    // The one point that the model will hold. Its uuid is used again below for the tree node that
    // must be found.
    auto* known = new points_item(p.path(), points_test::pointJson("known", QUuid::createUuid(), device, {0}),
                                  &p.devices, p.storage());
    points.addPoint(known);
    // A point node refers to its point by uuid alone. Node type 2 stands for a point here, as 1
    // does for the object and 0 for the group in the trees built below.
    const auto pointNode = [](const QUuid& uuid) {
        return QJsonObject{
            {"name", "p"}, {"nodeType", 2}, {"uuid", uuid.toString()}, {"items", QJsonArray{}}};
    };
    // The node without a point comes before the known one on purpose: collecting that stopped at
    // the first missing point would return an empty set.
    const QJsonObject object{{"name", "O"},
                             {"nodeType", 1},
                             {"uuid", QUuid::createUuid().toString()},
                             {"items", QJsonArray{pointNode(QUuid::createUuid()), pointNode(known->uuid)}}};
    // Read without the points model, so the node of the missing point stays.
    main_model_item group(QJsonObject{{"name", "G"},
                                      {"nodeType", 0},
                                      {"uuid", QUuid::createUuid().toString()},
                                      {"items", QJsonArray{object}}},
                          p.storage());
    // Makes sure both nodes were really read. If the unknown one had been dropped while reading,
    // the checks below would pass without ever meeting a missing point.
    QCOMPARE(group.child(0)->rowCount(), 2);

    // The exact comparison also rules out a null pointer: had the missing point been inserted as
    // null, the set would hold two entries instead of one.
    QSet<points_item*> all;
    group.getAllPoints(&all, &points);
    QCOMPARE(all, QSet<points_item*>{known});
    QSet<points_item*> route;
    // The known point was built with this device, so it belongs in the result; the missing point
    // must be skipped here as well, before its device is looked at.
    group.getRoutePoints(&route, &points, device);
    QCOMPARE(route, QSet<points_item*>{known});
}

// Provides main() with an application object, on which the event loop used by
// deviceSignalsQueued() depends.
QTEST_MAIN(tst_meta_surface)
#include "tst_meta_surface.moc"
