// Mobile recorder folders among the volumes, the route of a mobile device and
// its export as a Windows-1251 route file.

#include "editor/device_folder.h"
#include "project_editor_test_support.h"

#include <QtTest>

using namespace editor_test;

namespace {

// Fixed ids rather than random ones, since the device list and the points must name the same
// device. `stand` is listed further down without `isMobile`, which makes it the stationary case.
const QUuid mobile{QStringLiteral("{1f000000-0000-4000-8000-000000000001}")};
const QUuid otherMobile{QStringLiteral("{1f000000-0000-4000-8000-000000000002}")};
const QUuid stand{QStringLiteral("{1f000000-0000-4000-8000-000000000003}")};

// Pads the number with zeros to the 12 digits of the last UUID group, so 7 gives
// `{1a000000-0000-4000-8000-000000000007}`. A point and the nodes placing it derive the same id
// from the same number, and expected values can be built from it too.
QUuid pointId(int n)
{
    return QUuid(QStringLiteral("{1a000000-0000-4000-8000-%1}").arg(n, 12, 10, QLatin1Char('0')));
}

// With a null device both device keys stay absent instead of being written as false or empty,
// which is how point 4 becomes a point without a device.
QJsonObject point(int n, const QString& label, const QUuid& device = QUuid())
{
    QJsonObject json{{"label", label}, {"uuid", pointId(n).toString()}};
    if (!device.isNull()) {
        json.insert("isDeviceSelected", true);
        json.insert("deviceUuid", device.toString());
    }
    return json;
}

// The node carries the id of the point itself, so two nodes made with the same number place one
// point twice. The flag is written even when false.
QJsonObject pointNode(int n, bool starter = false)
{
    return node(QStringLiteral("p%1").arg(n), 2, pointId(n), {}, {{"isRouteStarter", starter}});
}

// Extra keys for a group or object node that begins a route; the points below it then count as
// route points without a flag of their own.
QJsonObject starter()
{
    return QJsonObject{{"isRouteStarter", true}};
}

// Route order: 1, 2, 10, 8, 7, 9. Point 2 is placed twice, 3 measures with
// another device, 4 has none, 5 sits under a group, 6 lies outside every
// route, 7 starts a route by itself.
struct RouteFixture : Fixture
{
    // Traced for `mobile`: Станция gives 1 and 2 from Насос 1, then 10 from ТПО гпа-2, as 2 was
    // already taken, then 8 from Мотор, where 1 is a repeat. Вне has no starter, so of its two
    // points only 7 counts. Вентилятор is an object at the root and a starter itself, giving 9.
    // Tree order matters: moving a node changes the expected order in the tests below.
    RouteFixture()
        : Fixture(
              QJsonArray{QJsonObject{{"uuid", mobile.toString()}, {"alias", "M"}, {"isMobile", true}},
                         QJsonObject{{"uuid", otherMobile.toString()}, {"alias", "O"}, {"isMobile", true}},
                         QJsonObject{{"uuid", stand.toString()}, {"alias", "S"}}},
              QJsonArray{point(1, "Вход; 1", mobile), point(2, "B中", mobile), point(3, "C", otherMobile),
                         point(4, "D"), point(5, "E", mobile), point(6, "F", mobile), point(7, "G", mobile),
                         point(8, "H", mobile), point(9, "I", mobile), point(10, "J", mobile),
                         point(11, "K", stand)},
              QJsonArray{
                  node("Станция", 0, QUuid::createUuid(),
                       {node("КС 5 (резерв)", 0, QUuid::createUuid(),
                             {node("НЧ-диапазон 1", 0, QUuid::createUuid(),
                                   {node("Насос 1 (резерв)", 1, QUuid::createUuid(),
                                         {pointNode(1), pointNode(2), pointNode(3), pointNode(4),
                                          pointNode(11)})})}),
                        node("КСУ", 0, QUuid::createUuid(),
                             {node("ТПО гпа-2", 1, QUuid::createUuid(), {pointNode(2), pointNode(10)})}),
                        node("Цех", 0, QUuid::createUuid(), {pointNode(5)}),
                        node("Мотор", 1, QUuid::createUuid(), {pointNode(8), pointNode(1)})},
                       starter()),
                  node("Вне", 0, QUuid::createUuid(),
                       {node("Объект", 1, QUuid::createUuid(), {pointNode(6), pointNode(7, true)})}),
                  node("Вентилятор", 1, QUuid::createUuid(), {pointNode(9)}, starter())})
    {
    }
};

// Builds one expected row: groups, object, label and the id in braces, closed by CR LF. Nothing is
// escaped or cleaned here, so callers pass the texts as they should appear in the file.
QString line(const QString& groups, const QString& object, const QString& label, int n)
{
    return groups + u';' + object + u';' + label + u';' + pointId(n).toString() + QStringLiteral("\r\n");
}

// The selection as the export takes it: ids without braces, in the given order. Tests pass the
// numbers out of route order on purpose to show that this order has no effect.
QVariantList uuids(std::initializer_list<int> numbers)
{
    QVariantList list;
    for (int n : numbers)
        list.append(pointId(n).toString(QUuid::WithoutBraces));
    return list;
}

} // namespace

// Qt Test runs the slots in the order declared here. A slot ending in `_data` is not a test of its
// own: it fills the table for the slot of the same name, which then runs once per row.
class TestProjectEditorExchangeRoute : public QObject
{
    Q_OBJECT

private slots:
    void cleanRouteNodeName_data();
    void cleanRouteNodeName();
    void deviceTargetsReadsRootsOnce();
    void routeWalk();
    void routeOfOtherDevices();
    void exportWritesRouteOrderInCp1251();
    void exportRouteNames_data();
    void exportRouteNames();
    void exportFailures();
    void exportToFileReplacesWhole();
};

void TestProjectEditorExchangeRoute::cleanRouteNodeName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("bracket at end") << "Насос 1 (резерв)"
                                    << "Насос 1";
    // Only the bracketed part goes, so the spaces on both sides of it remain and the result has
    // two in a row.
    QTest::newRow("bracket inside") << "Насос (резерв) 2"
                                    << "Насос  2";
    // With no closing bracket the text is cut from the opening one to the end, and the outer
    // spaces are trimmed.
    QTest::newRow("unclosed") << " Насос (резерв"
                              << "Насос";
    // A closing bracket ahead of the first opening one does not pair with it, so this is cut like
    // the unclosed case and `a)` stays.
    QTest::newRow("close before open") << "a) (b"
                                       << "a)";
    // The cut runs from the first opening bracket to the last closing one, which takes the `y`
    // between the two pairs as well.
    QTest::newRow("outer brackets") << "x (a) y (b) z"
                                    << "x  z";
    // A range name collapses to its two letters, and the number behind it is lost too.
    QTest::newRow("low range") << "НЧ-диапазон 1"
                               << "НЧ";
    // Matching ignores case and accepts a space in place of the hyphen, while the result is in
    // capitals.
    QTest::newRow("high range any case") << "вч Диапазон"
                                         << "ВЧ";
    // The two letters have to come before the range word; in the reverse order the name is left as
    // it is.
    QTest::newRow("range word alone") << "Диапазон НЧ"
                                      << "Диапазон НЧ";
    // The middle word is dropped together with the space before it, in lower case too, and the
    // number stays attached by its hyphen.
    QTest::newRow("turbo unit") << "ТПО гпа-2"
                                << "ТПО-2";
    // These characters would break a row of the route file: a semicolon becomes a comma, and CR
    // and LF become one space each, hence the two spaces.
    QTest::newRow("separators") << "a;b\r\nc"
                                << "a,b  c";
}

void TestProjectEditorExchangeRoute::cleanRouteNodeName()
{
    QFETCH(QString, name);
    QFETCH(QString, cleaned);
    QCOMPARE(vovezero::exchange::cleanRouteNodeName(name), cleaned);
}

void TestProjectEditorExchangeRoute::deviceTargetsReadsRootsOnce()
{
    QTemporaryDir dir;
    // Makes a folder below the temporary one and returns its path. A null array means a folder
    // without `device.json`, which differs from a file holding `{}`. A failed write aborts the
    // run, because later checks would otherwise fail for a misleading reason.
    const auto folder = [&](const QString& name, const QByteArray& json) {
        QDir(dir.path()).mkpath(name);
        if (!json.isNull() &&
            !session_test::writeFile(dir.filePath(name + QStringLiteral("/device.json")), json))
            qFatal("cannot write device.json");
        return dir.filePath(name);
    };
    const QString empty = folder("empty", "{}");
    const QString named = folder("named", R"({"model": "Р-100", "sn": 42, "other": 1})");
    const QString broken = folder("broken", "{\"model\": ");
    const QString array = folder("array", "[]");
    const QString none = folder("none", QByteArray());

    Fixture f;
    // The callback captures local strings by reference, so they are declared before the fixture
    // and outlive it. Of the seven roots two remain: `empty` with a trailing slash is a repeat,
    // and the folders without a file, with broken JSON, with an array at the top and the missing
    // one are passed over.
    f.editor()->setTestVolumeRoots([&] {
        return QStringList{empty,
                           none,
                           empty + QStringLiteral("/"),
                           broken,
                           named + QStringLiteral("/./"),
                           array,
                           dir.filePath("missing")};
    });
    const QVariantList targets = f.editor()->deviceTargets();
    QCOMPARE(targets.size(), 2);
    const QVariantMap first = targets.at(0).toMap();
    // An empty JSON object still marks a device; the model and serial number then get placeholder
    // texts. Targets come in the order of the roots.
    QCOMPARE(first.value("model").toString(), QStringLiteral("unknownDevice"));
    QCOMPARE(first.value("serial").toString(), QStringLiteral("w/o SN"));
    QCOMPARE(first.value("label").toString(), QStringLiteral("unknownDevice [sn: w/o SN]"));
    QCOMPARE(first.value("rootPath").toString(), empty);
    QCOMPARE(first.value("url").toUrl(), QUrl::fromLocalFile(empty));
    const QVariantMap second = targets.at(1).toMap();
    // `sn` is the number 42 in the file, and a value that is not a string counts as absent.
    QCOMPARE(second.value("label").toString(), QStringLiteral("Р-100 [sn: w/o SN]"));
    // The root was given with `/./` at its end, and the reported path is the cleaned one.
    QCOMPARE(second.value("rootPath").toString(), named);

    // Without a project the listing works the same.
    f.session->closeProject();
    QCOMPARE(f.editor()->deviceTargets().size(), 2);
}

void TestProjectEditorExchangeRoute::routeWalk()
{
    RouteFixture f;
    // The id is passed without braces here and with them in the next test; both forms must be
    // accepted.
    const QVariantList rows = f.editor()->mobileRoute(mobile.toString(QUuid::WithoutBraces));
    const QList<int> order{1, 2, 10, 8, 7, 9};
    QCOMPARE(rows.size(), order.size());
    // Paths hold cleaned names and leave out some levels: Станция and КС 5 (резерв) do not appear
    // above НЧ, while КСУ is kept. Мотор, directly below the station, has no group part at all.
    const QStringList paths{"НЧ / Насос 1", "НЧ / Насос 1", "КСУ / ТПО-2", "Мотор", "Объект", "Вентилятор"};
    const QStringList lines{line("НЧ", "Насос 1", "Вход, 1", 1), line("НЧ", "Насос 1", "B中", 2),
                            line("КСУ", "ТПО-2", "J", 10),       line("", "Мотор", "H", 8),
                            line("", "Объект", "G", 7),          line("", "Вентилятор", "I", 9)};
    // The size comparison above ends the test on a mismatch, so indexing the expected lists by row
    // stays in range.
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantMap row = rows.at(i).toMap();
        QCOMPARE(row.value("uuid").toString(), pointId(order.at(i)).toString(QUuid::WithoutBraces));
        QCOMPARE(row.value("order").toLongLong(), qint64(i + 1));
        QCOMPARE(row.value("path").toString(), paths.at(i));
        QCOMPARE(row.value("csvLine").toString(), lines.at(i));
    }
    // The row keeps the label as stored, semicolon included; only the text in `csvLine` has it
    // replaced by a comma.
    QCOMPARE(rows.at(0).toMap().value("label").toString(), QStringLiteral("Вход; 1"));
}

void TestProjectEditorExchangeRoute::routeOfOtherDevices()
{
    RouteFixture f;
    // The other mobile device has its one point; a stationary device, an
    // unknown one and a closed project have no route.
    const QVariantList other = f.editor()->mobileRoute(otherMobile.toString());
    QCOMPARE(other.size(), 1);
    QCOMPARE(other.at(0).toMap().value("uuid").toString(), pointId(3).toString(QUuid::WithoutBraces));
    QVERIFY(f.editor()->mobileRoute(stand.toString()).isEmpty());
    QVERIFY(f.editor()->mobileRoute(QUuid::createUuid().toString()).isEmpty());
    QVERIFY(f.editor()->mobileRoute(QStringLiteral("not a uuid")).isEmpty());
    f.session->closeProject();
    QVERIFY(f.editor()->mobileRoute(mobile.toString()).isEmpty());
}

void TestProjectEditorExchangeRoute::exportWritesRouteOrderInCp1251()
{
    RouteFixture f;
    QTemporaryDir device;
    // An export works while an exchange runs: it does not edit the project.
    f.editor()->setTestExchangeBusy(true);
    // Given as 9, 2, 3 with an unreadable id in front. The unreadable one is skipped and 3 belongs
    // to the other device, so the count is 2 and the file lists 2 before 9.
    QVariantList selected = uuids({9, 2, 3});
    selected.prepend(QStringLiteral("garbage"));
    // The last argument chooses the meaning of the URL: true takes it as a device root and writes
    // to `routes` below it, creating that folder; false takes it as the target file. The spaces
    // around the name are trimmed.
    const QVariantMap reply = f.editor()->exportMobileRoute(
        mobile.toString(), selected, QUrl::fromLocalFile(device.path()), " маршрут ", true);
    QVERIFY2(reply.value("success").toBool(), qPrintable(reply.value("error").toString()));
    QCOMPARE(reply.value("count").toInt(), 2);
    const QString path = device.filePath(QStringLiteral("routes/маршрут.csv"));
    QCOMPARE(reply.value("path").toString(), QDir::toNativeSeparators(path));
    // Route order, Windows-1251, "?" for a character outside the code page, CR LF, no BOM.
    const QByteArray expected =
        QByteArray("\xCD\xD7;\xCD\xE0\xF1\xEE\xF1 1;B?;") + pointId(2).toString().toLatin1() +
        "\r\n;\xC2\xE5\xED\xF2\xE8\xEB\xFF\xF2\xEE\xF0;I;" + pointId(9).toString().toLatin1() + "\r\n";
    QCOMPARE(session_test::readFile(path), expected);
}

void TestProjectEditorExchangeRoute::exportRouteNames_data()
{
    QTest::addColumn<QString>("routeName");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("suffix added") << "маршрут"
                                  << "маршрут.csv";
    QTest::newRow("suffix kept") << "Маршрут.CSV"
                                 << "Маршрут.CSV";
    QTest::newRow("folder part dropped") << "../x"
                                         << "x.csv";
    QTest::newRow("nested folder part") << "a/b/ c "
                                        << "c.csv";
}

void TestProjectEditorExchangeRoute::exportRouteNames()
{
    QFETCH(QString, routeName);
    QFETCH(QString, fileName);
    RouteFixture f;
    QTemporaryDir parent;
    // The device folder sits one level down, so that a name such as `../x` has a parent folder it
    // could reach and the final check can look there.
    const QString root = parent.filePath("device");
    QVERIFY(QDir().mkpath(root));
    const QVariantMap reply = f.editor()->exportMobileRoute(mobile.toString(), uuids({8}),
                                                            QUrl::fromLocalFile(root), routeName, true);
    QVERIFY2(reply.value("success").toBool(), qPrintable(reply.value("error").toString()));
    // The listing must hold exactly this one file, so a second file under another spelling of the
    // name would fail too.
    QCOMPARE(QDir(root + "/routes").entryList(QDir::Files), QStringList{fileName});
    QCOMPARE(session_test::readFile(root + "/routes/" + fileName),
             QByteArray(";\xCC\xEE\xF2\xEE\xF0;H;") + pointId(8).toString().toLatin1() + "\r\n");
    // Only files are listed, so the `device` folder itself does not count and the expected list is
    // empty.
    QCOMPARE(QDir(parent.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

void TestProjectEditorExchangeRoute::exportFailures()
{
    RouteFixture f;
    QTemporaryDir device;
    const QUrl root = QUrl::fromLocalFile(device.path());
    ProjectEditor* editor = f.editor();
    // Reduces a reply to one string. An unexpected success yields a marker that matches none of
    // the messages, so the comparison fails visibly.
    const auto error = [](const QVariantMap& reply) {
        return reply.value("success").toBool() ? QStringLiteral("<success>")
                                               : reply.value("error").toString();
    };
    const QString m = mobile.toString();
    QCOMPARE(error(editor->exportMobileRoute(stand.toString(), uuids({11}), root, "r", true)),
             QStringLiteral("Для выбранного мобильного устройства нет точек в активных маршрутах."));
    // Ids that cannot be parsed are dropped first, which leaves an empty selection. That is a
    // different message from valid ids outside the route.
    QCOMPARE(error(editor->exportMobileRoute(m, {QStringLiteral("x"), QString()}, root, "r", true)),
             QStringLiteral("Выберите хотя бы одну точку маршрута."));
    // Three reasons for not being in the route: 3 is measured with another device, 5 has no object
    // above it, and 6 has no starter above it.
    QCOMPARE(error(editor->exportMobileRoute(m, uuids({3, 5, 6}), root, "r", true)),
             QStringLiteral("Выбранные точки не входят в маршрут устройства."));
    QCOMPARE(error(editor->exportMobileRoute(m, uuids({1}), QUrl::fromLocalFile(device.filePath("gone")), "r",
                                             true)),
             QStringLiteral("Папка устройства недоступна."));
    QCOMPARE(error(editor->exportMobileRoute(m, uuids({1}), QUrl(), "r", true)),
             QStringLiteral("Папка устройства недоступна."));
    QCOMPARE(error(editor->exportMobileRoute(m, uuids({1}), root, "   ", true)),
             QStringLiteral("Введите имя маршрута."));
    // The name is what follows the last slash, here nothing, so it is treated like a blank one.
    QCOMPARE(error(editor->exportMobileRoute(m, uuids({1}), root, "abc/", true)),
             QStringLiteral("Введите имя маршрута."));
    // The same empty URL as above, but in file mode it means that no file was chosen.
    QCOMPARE(error(editor->exportMobileRoute(m, uuids({1}), QUrl(), "r", false)),
             QStringLiteral("Выберите файл для экспорта."));
    // The refused calls must leave nothing behind, not even an empty `routes` folder. This has to
    // stay ahead of the folder made below for the failed save.
    QVERIFY(QDir(device.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    // "routes" as a plain file on the device.
    QTemporaryDir blocked;
    QVERIFY(session_test::writeFile(blocked.filePath("routes"), "x"));
    QCOMPARE(error(editor->exportMobileRoute(m, uuids({1}), QUrl::fromLocalFile(blocked.path()), "r", true)),
             QStringLiteral("Не удалось создать папку routes на устройстве."));
    // A target that cannot be saved (a folder of that name).
    QVERIFY(QDir().mkpath(device.filePath("routes/r.csv")));
    // Only the beginning is compared, as the rest of the message depends on the cause of the
    // failed write.
    QVERIFY(error(editor->exportMobileRoute(m, uuids({1}), root, "r", true))
                .startsWith(QStringLiteral("Не удалось записать маршрут: ")));

    // Comes last because the cases above need the open project. The arguments are otherwise valid,
    // so the message can only come from the closed project.
    f.session->closeProject();
    QCOMPARE(error(editor->exportMobileRoute(m, uuids({1}), root, "r", true)),
             QStringLiteral("Нет открытого проекта."));
}

void TestProjectEditorExchangeRoute::exportToFileReplacesWhole()
{
    RouteFixture f;
    QTemporaryDir dir;
    const QString file = dir.filePath("out.CSV");
    // The old content is much longer than the one new row, so any remainder of it would show in
    // the comparison below.
    QVERIFY(session_test::writeFile(file, QByteArray(1000, 'x')));
    // In file mode the route name plays no part: the file keeps its own name, and an empty name is
    // accepted in the second call. The capital `.CSV` counts as the suffix, so none is added.
    const QVariantMap reply = f.editor()->exportMobileRoute(mobile.toString(), uuids({7}),
                                                            QUrl::fromLocalFile(file), "ignored", false);
    QVERIFY2(reply.value("success").toBool(), qPrintable(reply.value("error").toString()));
    QCOMPARE(reply.value("count").toInt(), 1);
    QCOMPARE(session_test::readFile(file),
             QByteArray(";\xCE\xE1\xFA\xE5\xEA\xF2;G;") + pointId(7).toString().toLatin1() + "\r\n");
    // Without the suffix it is added.
    const QVariantMap plain = f.editor()->exportMobileRoute(
        mobile.toString(), uuids({7}), QUrl::fromLocalFile(dir.filePath("b")), "", false);
    QCOMPARE(plain.value("path").toString(), QDir::toNativeSeparators(dir.filePath("b.csv")));
    QVERIFY(QFileInfo::exists(dir.filePath("b.csv")));
}

// Runs the tests with a core application and no GUI. The include below is needed because the
// `Q_OBJECT` class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestProjectEditorExchangeRoute)
#include "tst_project_editor_exchange_route.moc"
