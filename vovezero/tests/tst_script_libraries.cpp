// The UI module's script libraries are one instance per engine: components of
// one engine share their state, a second engine starts its own.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QTest>

#include <memory>

#include "vovezero/startup/startup.h"

// Links the statically built QML plugin into the test, so that the import in counterSource can
// find the module.
Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)

namespace {

// The object keeps no state of its own: both functions go to IdUtils, so any count seen through
// two objects is shared by way of the library.
const char* const counterSource = "import QtQml\n"
                                  "import Kvrd.Vovezero\n"
                                  "QtObject {\n"
                                  "    function make() { return IdUtils.createUuid('band') }\n"
                                  "    function sequence() { return IdUtils.sequence }\n"
                                  "}\n";

// The component dies on return but the object lives on, owned by the caller. It must be destroyed
// before its engine.
std::unique_ptr<QObject> createCounter(QQmlEngine& engine)
{
    QQmlComponent component(&engine);
    component.setData(counterSource, QUrl(QStringLiteral("qrc:/counter.qml")));
    std::unique_ptr<QObject> object(component.create());
    if (!object)
        qWarning("%s", qPrintable(component.errorString()));
    return object;
}

// QML functions called from C++ hand back a QVariant, whatever they return.
int call(QObject* object, const char* method)
{
    QVariant result;
    QMetaObject::invokeMethod(object, method, Q_RETURN_ARG(QVariant, result));
    return result.toInt();
}

} // namespace

class tst_script_libraries : public QObject
{
    Q_OBJECT

private slots:
    void oneCounterPerEngine()
    {
        // Declared before the objects, so that the engines are destroyed after them.
        QQmlEngine first;
        QQmlEngine second;
        vovezero::startup::addModuleImportPath(first);
        vovezero::startup::addModuleImportPath(second);
        auto a = createCounter(first);
        auto b = createCounter(first);
        auto c = createCounter(second);
        QVERIFY(a && b && c);

        QVariant id;
        QMetaObject::invokeMethod(a.get(), "make", Q_RETURN_ARG(QVariant, id));
        // 32 hex digits and 4 hyphens, without braces.
        QCOMPARE(id.toString().size(), 36);
        QMetaObject::invokeMethod(b.get(), "make", Q_RETURN_ARG(QVariant, id));
        // One call through a and one through b add up to 2 for both; c, in the other engine, still
        // reads 0.
        QCOMPARE(call(a.get(), "sequence"), 2);
        QCOMPARE(call(b.get(), "sequence"), 2);
        QCOMPARE(call(c.get(), "sequence"), 0);
        QMetaObject::invokeMethod(c.get(), "make", Q_RETURN_ARG(QVariant, id));
        QCOMPARE(call(c.get(), "sequence"), 1);
        QCOMPARE(call(a.get(), "sequence"), 2);
    }
};

// Starts a GUI application before the tests, unlike the guiless main.
QTEST_MAIN(tst_script_libraries)
#include "tst_script_libraries.moc"
