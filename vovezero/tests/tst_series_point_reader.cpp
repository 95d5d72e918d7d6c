// The point lists that SeriesPointReader makes: their storage is sized by the
// list read, not by the limit, so that a short spectrum read under a large
// limit holds no storage for points it never has (each such list stayed in
// the script heap at the limit's size, for every record of a run); the points
// themselves and the limit are kept, past the first reservation too.

#include "vovezero/results/series_point_reader.h"

#include <QJSEngine>
#include <QtTest>

#include <private/qjsvalue_p.h>
#include <private/qv4object_p.h>
#include <private/qv4scopedvalue_p.h>

using vovezero::SeriesPointReader;

class tst_series_point_reader : public QObject
{
    Q_OBJECT

private:
    QJSEngine m_engine;

    // The elements the list's storage has room for.
    uint capacity(const QJSValue& list)
    {
        QV4::Scope scope(m_engine.handle());
        QV4::ScopedObject object(scope, QJSValuePrivate::asReturnedValue(&list));
        return object && object->arrayData() ? object->arrayData()->values.alloc : 0;
    }

    // "x:y x:y ..." of the first `count` points.
    static QString firstPoints(const QJSValue& points, int count)
    {
        QStringList out;
        for (int i = 0; i < count; ++i) {
            const QJSValue point = points.property(quint32(i));
            out << point.property(QStringLiteral("x")).toString() + u':' +
                       point.property(QStringLiteral("y")).toString();
        }
        return out.join(u' ');
    }

private slots:
    void storage_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("length");
        QTest::addColumn<double>("limit");
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("first");
        QTest::newRow("values, short") << "values" << 3 << 65536.0 << 3 << "0:1 0.5:2 1:3";
        QTest::newRow("elements, short") << "elements" << 3 << 65536.0 << 3 << "0:1 1:2 2:3";
        QTest::newRow("values, under the limit") << "values" << 1000 << 200.0 << 200 << "0:1 0.5:2";
        QTest::newRow("values, past the first room") << "values" << 70000 << 1e9 << 70000 << "0:1 0.5:2";
        QTest::newRow("elements, past the first room") << "elements" << 70000 << 1e9 << 70000 << "0:1 1:2";
    }

    void storage()
    {
        QFETCH(QString, road);
        QFETCH(int, length);
        QFETCH(double, limit);
        QFETCH(int, points);
        QFETCH(QString, first);
        const QString make = road == QLatin1String("values")
                                 ? QStringLiteral("(function (n) { const l = []; for (let i = 0; i < n; ++i) "
                                                  "l.push(i + 1); return l })")
                                 : QStringLiteral("(function (n) { const l = []; for (let i = 0; i < n; ++i) "
                                                  "l.push({ x: i, y: i + 1 }); return l })");
        const QJSValue list = m_engine.evaluate(make).call({length});
        SeriesPointReader reader(&m_engine);
        const QJSValue made = road == QLatin1String("values") ? reader.valuePoints(list, 0.5, limit)
                                                              : reader.elementPoints(list, limit);
        QCOMPARE(made.property(QStringLiteral("length")).toInt(), points);
        QCOMPARE(firstPoints(made, int(first.count(u' ')) + 1), first);
        // Room for what the list holds, with the slack of one doubling at most.
        QVERIFY2(capacity(made) <= uint(std::max(16, 2 * points)),
                 qPrintable(QString::number(capacity(made))));
    }
};

QTEST_GUILESS_MAIN(tst_series_point_reader)
#include "tst_series_point_reader.moc"
