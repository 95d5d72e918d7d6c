// Routes per device over a real object tree: nested route starters giving
// overlapping routes, a mobile device and unused devices without routes, the
// route constructors and queries, the node constructor's failure line, and
// that the container frees its lists, routes and entries.
#include "points_test_support.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/routesModel/routes_container.h>
#include <kvrd/data/routesModel/routes_item.h>
#include <kvrd/data/routesModel/routes_model.h>

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QtTest>

#include <algorithm>
#include <memory>

using kvrd::data::mainModel::main_model;
using kvrd::data::mainModel::main_model_item;
using kvrd::data::pointModels::points_item;
using kvrd::data::pointModels::points_model;
using kvrd::data::routesModel::routes_container;
using kvrd::data::routesModel::routes_item;
using kvrd::data::routesModel::routes_model;
using kvrd::data::signalModels::devices_item;
using namespace points_test;
namespace types = kvrd::customTypes;

namespace {

// Devices Stand and Bench, the mobile Walker and the unused Spare; the tree
//   B (group, starter) > A (object, starter) > p1 (Stand), p2 (Stand), pm (Walker)
//                      > C (object)          > p3 (Stand), p4 (Bench)
//   F (object, starter) > pm (Walker)
struct fixture
{
    fixture() : points(p.path(), &p.devices, p.storage()), tree(&points, p.storage())
    {
        stand = addDevice(p.devices, {0}, "Stand");
        bench = addDevice(p.devices, {0}, "Bench");
        walker = addDevice(p.devices, {0}, "Walker", true);
        spare = addDevice(p.devices, {0}, "Spare");
        p1 = addPoint("p1", stand);
        p2 = addPoint("p2", stand);
        p3 = addPoint("p3", stand);
        p4 = addPoint("p4", bench);
        pm = addPoint("pm", walker);

        b = node("B", types::group, nullptr);
        b->isRouteStarter = true;
        a = node("A", types::object, b);
        a->isRouteStarter = true;
        c = node("C", types::object, b);
        f = node("F", types::object, nullptr);
        f->isRouteStarter = true;
        n1 = pointNode(p1, a);
        n2 = pointNode(p2, a);
        pointNode(pm, a);
        n3 = pointNode(p3, c);
        n4 = pointNode(p4, c);
        pointNode(pm, f);
    }

    points_item* addPoint(const QString& label, const devices_item* device)
    {
        auto* point = new points_item(p.path(), pointJson(label, QUuid::createUuid(), device, {0}),
                                      &p.devices, p.storage());
        points.addPoint(point);
        return point;
    }

    main_model_item* node(const QString& name, types::nodeType type, main_model_item* parent)
    {
        auto* item = new main_model_item(name, type, p.storage());
        if (parent)
            parent->appendRow(item);
        else
            tree.appendRow(item);
        return item;
    }

    main_model_item* pointNode(const points_item* point, main_model_item* parent)
    {
        main_model_item* item = node(point->label, types::point, parent);
        item->uuid = point->uuid;
        return item;
    }

    project p;
    points_model points;
    main_model tree;
    devices_item* stand = nullptr;
    devices_item* bench = nullptr;
    devices_item* walker = nullptr;
    devices_item* spare = nullptr;
    points_item *p1 = nullptr, *p2 = nullptr, *p3 = nullptr, *p4 = nullptr, *pm = nullptr;
    main_model_item *a = nullptr, *b = nullptr, *c = nullptr, *f = nullptr;
    main_model_item *n1 = nullptr, *n2 = nullptr, *n3 = nullptr, *n4 = nullptr;
};

QList<main_model_item*> nodesOf(const routes_model* route)
{
    QList<main_model_item*> nodes;
    for (const routes_item* item : route->items)
        nodes.append(item->node);
    return nodes;
}

} // namespace

class tst_routes_container : public QObject
{
    Q_OBJECT

private slots:
    void routesPerDevice();
    void devicesWithoutRoutes();
    void containerFreesEverything();
    void nodeListRoute();
    void otherConstructors();
    void nodeConstructorFailure_data();
    void nodeConstructorFailure();
};

void tst_routes_container::routesPerDevice()
{
    fixture fx;
    QCOMPARE(fx.tree.getAllRouteStarters(), (QList<main_model_item*>{fx.a, fx.b, fx.f}));
    routes_container container(&fx.tree, &fx.points);

    // Ordered by the device object's address; the mobile device has none.
    QList<devices_item*> devices{fx.stand, fx.bench};
    std::sort(devices.begin(), devices.end());
    QCOMPARE(container.getAllDevices(), devices);

    // Stand: A's route first, then B's, which holds A's points again.
    QList<routes_model*>* stand = container.getRoutesByDeviceItem(fx.stand);
    QCOMPARE(stand->size(), 2);
    QCOMPARE(container.getRoutesByDeviceItem(fx.stand), stand);
    QCOMPARE(container.getRouteStartersByDevice(fx.stand), (QList<main_model_item*>{fx.a, fx.b}));
    const routes_model* first = stand->at(0);
    const routes_model* second = stand->at(1);
    QCOMPARE(first->routeStarter, fx.a);
    QCOMPARE(first->device, fx.stand);
    QCOMPARE(nodesOf(first), (QList<main_model_item*>{fx.n1, fx.n2}));
    QCOMPARE(first->getPoints(), (QList<points_item*>{fx.p1, fx.p2}));
    QCOMPARE(nodesOf(second), (QList<main_model_item*>{fx.n1, fx.n2, fx.n3}));
    QCOMPARE(second->getAllObjects(), (QSet<main_model_item*>{fx.a, fx.c}));

    // Bench: only B covers its point.
    QCOMPARE(container.getRouteStartersByDevice(fx.bench), QList<main_model_item*>{fx.b});
    QCOMPARE(nodesOf(container.getRoutesByDeviceItem(fx.bench)->first()), QList<main_model_item*>{fx.n4});

    // A route is a table in form only.
    routes_model* route = stand->at(1);
    QAbstractItemModelTester tester(route, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(route->rowCount(), 0);
    QCOMPARE(route->columnCount(), 0);
    QVERIFY(!route->data(route->index(0, 0)).isValid());
    QVERIFY(!route->data(QModelIndex(), Qt::DisplayRole).isValid());
}

void tst_routes_container::devicesWithoutRoutes()
{
    fixture fx;
    routes_container container(&fx.tree, &fx.points);
    for (devices_item* device : {fx.walker, fx.spare, static_cast<devices_item*>(nullptr)}) {
        QList<routes_model*>* routes = container.getRoutesByDeviceItem(device);
        QVERIFY(routes);
        QVERIFY(routes->isEmpty());
        QVERIFY(container.getRouteStartersByDevice(device).isEmpty());
        // A new list each time; not added to the map.
        QVERIFY(container.getRoutesByDeviceItem(device) != routes);
    }
    QCOMPARE(container.getAllDevices().size(), 2);
    // pm is on the mobile device: in no route of any device.
    for (devices_item* device : container.getAllDevices()) {
        for (const routes_model* route : *container.getRoutesByDeviceItem(device))
            QVERIFY(!route->getPoints().contains(fx.pm));
    }

    // A tree without route starters, and no tree at all.
    fx.a->isRouteStarter = fx.b->isRouteStarter = fx.f->isRouteStarter = false;
    routes_container none(&fx.tree, &fx.points);
    QCOMPARE(none.getAllDevices().size(), 2);
    QVERIFY(none.getRoutesByDeviceItem(fx.stand)->isEmpty());
    routes_container empty(nullptr, &fx.points);
    QVERIFY(empty.getAllDevices().isEmpty());
}

void tst_routes_container::containerFreesEverything()
{
    fixture fx;
    QList<QPointer<QObject>> made;
    {
        routes_container container(&fx.tree, &fx.points);
        for (devices_item* device : container.getAllDevices()) {
            for (routes_model* route : *container.getRoutesByDeviceItem(device)) {
                made.append(route);
                for (routes_item* item : route->items)
                    made.append(item);
            }
        }
        container.getRoutesByDeviceItem(fx.walker);
        // The caller's list of entries; the entries stay the route's.
        routes_model* route = container.getRoutesByDeviceItem(fx.stand)->at(1);
        std::unique_ptr<QList<routes_item*>> byPoint(route->getItemsByPoint(fx.p2));
        QCOMPARE(byPoint->size(), 1);
        QCOMPARE(byPoint->first()->node, fx.n2);
    }
    QCOMPARE(made.size(), 2 + 5 + 1 + 1);
    QVERIFY(std::all_of(made.begin(), made.end(), [](const QPointer<QObject>& object) { return !object; }));
    // The tree and the points are borrowed: still there.
    QCOMPARE(fx.points.getPointByUuid(fx.p1->uuid), fx.p1);
    QCOMPARE(fx.a->rowCount(), 3);
}

void tst_routes_container::nodeListRoute()
{
    fixture fx;
    // p1 placed a second time, under C, and a node whose point is unknown.
    main_model_item* again = fx.pointNode(fx.p1, fx.c);
    auto* stray = new main_model_item(QStringLiteral("gone"), types::point, fx.p.storage());
    QList<main_model_item*> nodes{fx.n1, fx.n2, again, stray};
    routes_model route(&nodes, fx.stand, &fx.points);
    QCOMPARE(route.device, fx.stand);
    QVERIFY(!route.routeStarter);
    QCOMPARE(nodesOf(&route), nodes);
    QVERIFY(!route.items.at(3)->point);

    // Each point once, at its first position; the unknown one as null.
    QCOMPARE(route.getPoints(), (QList<points_item*>{fx.p1, fx.p2, nullptr}));
    std::unique_ptr<QList<routes_item*>> ofP1(route.getItemsByPoint(fx.p1));
    QCOMPARE(ofP1->size(), 2);
    QCOMPARE(ofP1->at(0), route.items.at(0));
    QCOMPARE(ofP1->at(1), route.items.at(2));
    std::unique_ptr<QList<routes_item*>> ofP4(route.getItemsByPoint(fx.p4));
    QVERIFY(ofP4->isEmpty());
    // The stray node has no parent node: it contributes null.
    QCOMPARE(route.getAllObjects(), (QSet<main_model_item*>{fx.a, fx.c, nullptr}));

    QSet<main_model_item*> set{fx.n1, fx.n3};
    routes_model fromSet(&set, fx.stand, &fx.points);
    const QList<main_model_item*> fromSetNodes = nodesOf(&fromSet);
    QCOMPARE(fromSetNodes.size(), 2);
    QCOMPARE(QSet<main_model_item*>(fromSetNodes.begin(), fromSetNodes.end()), set);
    delete stray;
}

void tst_routes_container::otherConstructors()
{
    fixture fx;
    routes_model bare(fx.bench);
    QCOMPARE(bare.device, fx.bench);
    QVERIFY(bare.items.isEmpty());

    // The points of a device in the points model's order, without nodes.
    routes_model byDevice(&fx.points, fx.stand);
    QCOMPARE(byDevice.getPoints(), (QList<points_item*>{fx.p1, fx.p2, fx.p3}));
    QCOMPARE(nodesOf(&byDevice), (QList<main_model_item*>{nullptr, nullptr, nullptr}));
    QCOMPARE(byDevice.getAllObjects(), QSet<main_model_item*>{});

    QSet<points_item*> set{fx.p3, fx.p4};
    routes_model fromPoints(&set, fx.spare);
    QCOMPARE(fromPoints.device, fx.spare);
    const QList<points_item*> listed = fromPoints.getPoints();
    QCOMPARE(QSet<points_item*>(listed.begin(), listed.end()), set);

    routes_model single(fx.p4);
    QCOMPARE(single.device, fx.bench);
    QCOMPARE(single.getPoints(), QList<points_item*>{fx.p4});

    // The node constructor takes the point's device pointer, whatever its
    // flag: a point without a device refers to an empty device of its own.
    routes_model fromNode(fx.n3, &fx.points);
    QCOMPARE(fromNode.device, fx.stand);
    QCOMPARE(nodesOf(&fromNode), QList<main_model_item*>{fx.n3});
    points_item* loose = fx.addPoint("loose", nullptr);
    QVERIFY(!loose->getIsDeviceSelected());
    main_model_item* looseNode = fx.pointNode(loose, fx.c);
    routes_model unselected(looseNode, &fx.points);
    QCOMPARE(unselected.device, loose->deviceItem);
    QCOMPARE(unselected.getPoints(), QList<points_item*>{loose});
}

void tst_routes_container::nodeConstructorFailure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("point unknown to the point model") << "unknown";
    QTest::newRow("point whose device is lost") << "lost";
    QTest::newRow("no node") << "null";
}

void tst_routes_container::nodeConstructorFailure()
{
    QFETCH(QString, kind);
    fixture fx;
    std::unique_ptr<main_model_item> stray;
    main_model_item* node = nullptr;
    if (kind == "unknown") {
        stray = std::make_unique<main_model_item>(QStringLiteral("gone"), types::point, fx.p.storage());
        node = stray.get();
    } else if (kind == "lost") {
        fx.p3->setDeviceItem(nullptr);
        node = fx.n3;
    }
    storage_test::log_capture log;
    routes_model route(node, &fx.points);
    QVERIFY(route.items.isEmpty());
    QVERIFY(!route.device);
    QCOMPARE(log.matching(QtDebugMsg, QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[routes_model\\] "
                                                     "Error creating route with unknown device$"))
                 .size(),
             1);
}

QTEST_MAIN(tst_routes_container)
#include "tst_routes_container.moc"
