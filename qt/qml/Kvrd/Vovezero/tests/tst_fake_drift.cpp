// Holds each QML fake of support/ against the meta-object of the class it
// stands for. Every member that the fake's documents declare must exist on
// the real class with the same kind (property, function or signal), a
// compatible type and, for a signal, the same argument names. Members named
// in the fake's `fakeOnly` list serve the tests alone and must not exist on
// the real class. Members the real class has and the fake lacks are fine.
#include "vovezero/bridge/kvrd_bridge.h"
#include "vovezero/common/background_tasks.h"
#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/editor/project_editor.h"
#include "vovezero/log/performance_diagnostics.h"
#include "vovezero/recorder/recorder_controller.h"
#include "vovezero/session/classifier_capture.h"
#include "vovezero/session/project_maintenance.h"
#include "vovezero/session/project_session.h"

#include <kvrd/data/mainModel/main_model_item.h>

#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSet>
#include <QtTest>

#include <memory>

namespace {

// Type families that a QML value crosses without loss of meaning.
enum class Family
{
    // Accepts whatever the real member is, but only on the fake's side: a real QVariant against a
    // fake int still counts as a mismatch.
    Any,
    Number,
    Text,
    Boolean,
    Url,
    Object,
    Structured,
    Other,
};

// The pointer and enum checks run before the switch, because such types carry ids given at run
// time that no case below names. The test for a trailing '*' also catches pointers whose type does
// not have the QObject flag set.
Family family(QMetaType type)
{
    if (type.flags().testFlag(QMetaType::PointerToQObject) || QByteArray(type.name()).endsWith('*'))
        return Family::Object;
    // Script sees enum values as plain numbers, so a fake may declare an int where the real class
    // has an enum.
    if (type.flags().testFlag(QMetaType::IsEnumeration))
        return Family::Number;
    switch (type.id()) {
    case QMetaType::QVariant:
        return Family::Any;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return Family::Number;
    case QMetaType::QString:
        return Family::Text;
    case QMetaType::Bool:
        return Family::Boolean;
    case QMetaType::QUrl:
        return Family::Url;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonValue:
        return Family::Structured;
    default:
        break;
    }
    // QJSValue comes from the QML library and has no built-in id to switch on, so it is compared
    // by type here.
    if (type == QMetaType::fromType<QJSValue>())
        return Family::Any;
    // Typed lists such as QList<int> are known only by their name; the common string and variant
    // lists were caught by the switch.
    if (QByteArray(type.name()).startsWith("QList<"))
        return Family::Structured;
    // Void and unlisted value types such as QDateTime end here, and compatible() then asks for the
    // very same type.
    return Family::Other;
}

// A `var` of the fake stands for any type; a structured real type needs one.
bool compatible(QMetaType fake, QMetaType real)
{
    // The fake's family is settled first, so a `var` passes before the real type is even looked
    // at.
    const Family f = family(fake);
    if (f == Family::Any)
        return true;
    const Family r = family(real);
    // Two structured types do not pass even when they are equal: a fake with a QStringList against
    // a real QStringList is reported, and only a `var` is accepted there.
    if (f != r || f == Family::Structured)
        return false;
    // Sharing the family Other says nothing about two types being alike, so QDateTime against
    // QSize fails while QDateTime against QDateTime passes.
    return f != Family::Other || fake == real;
}

// The real member that a fake's object-valued property stands for, by class
// and property name, so that nested fakes are held against their classes too.
const QMetaObject* nestedClass(const QMetaObject& real, const QByteArray& property)
{
    // The class is compared by the address of its meta-object, so only ProjectSession itself has
    // nested fakes. The classes returned below lead to nullptr when drift() asks again, which ends
    // its recursion one level down.
    if (&real != &ProjectSession::staticMetaObject)
        return nullptr;
    if (property == "editor")
        return &ProjectEditor::staticMetaObject;
    if (property == "diagnosticRunner")
        return &DiagnosticRunner::staticMetaObject;
    if (property == "recorder")
        return &RecorderController::staticMetaObject;
    if (property == "backgroundTasks")
        return &BackgroundTasks::staticMetaObject;
    if (property == "maintenance")
        return &ProjectMaintenance::staticMetaObject;
    if (property == "classifierCapture")
        return &ClassifierCapture::staticMetaObject;
    return nullptr;
}

// The QML engine puts these marks into the names of the classes it makes for QML documents and for
// objects that add members in place. A plain C++ class has neither, which is how drift() finds
// where the fake's own part ends.
bool declaredInQml(const QMetaObject* meta)
{
    const QByteArray name = meta->className();
    return name.contains("_QMLTYPE_") || name.contains("_QML_");
}

// The search starts at index 0, so inherited members count too, such as deleteLater from QObject.
// Every overload is returned, and so are the shorter forms that moc adds for default arguments.
// Private and protected slots are left out.
QList<QMetaMethod> realMethods(const QMetaObject& real, const QByteArray& name)
{
    QList<QMetaMethod> methods;
    for (int i = 0; i < real.methodCount(); ++i) {
        const QMetaMethod method = real.method(i);
        if (method.name() == name && method.access() == QMetaMethod::Public)
            methods.append(method);
    }
    return methods;
}

// Builds the text for messages, for example "moved(int from, int to)". An argument without a name
// leaves just its type and a space.
QString signature(const QMetaMethod& method)
{
    QStringList arguments;
    for (int i = 0; i < method.parameterCount(); ++i)
        arguments.append(QString::fromLatin1(method.parameterTypeName(i)) + u' ' +
                         QString::fromLatin1(method.parameterNames().value(i)));
    return QString::fromLatin1(method.name()) + u'(' + arguments.join(QStringLiteral(", ")) + u')';
}

// Argument names are compared besides the types, because a QML handler may use a signal's
// arguments by name; renaming one in the fake would let a handler pass here and fail on the real
// object.
bool sameSignal(const QMetaMethod& fake, const QMetaMethod& real)
{
    if (fake.parameterCount() != real.parameterCount() || fake.parameterNames() != real.parameterNames())
        return false;
    for (int i = 0; i < fake.parameterCount(); ++i) {
        if (!compatible(fake.parameterMetaType(i), real.parameterMetaType(i)))
            return false;
    }
    return true;
}

QStringList fakeOnlyNames(const QObject* fake)
{
    // A list in a `var` property can arrive wrapped as a QJSValue, which does not turn into a
    // string list by itself, so it is unwrapped first. A fake without the property gives an
    // invalid value and so an empty list.
    QVariant value = fake->property("fakeOnly");
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    return value.toStringList();
}

// The differences of the fake from the real class, one line each, every line
// starting with `path` and the member's name.
QStringList drift(const QObject* fake, const QMetaObject& real, const QString& path)
{
    QStringList problems;
    // Runs from the most derived class up to the first one not made by QML. A fake built on
    // another QML document is thus checked with the members of both, while those of its C++ base
    // are left alone.
    QList<const QMetaObject*> declared;
    for (const QMetaObject* meta = fake->metaObject(); meta && declaredInQml(meta); meta = meta->superClass())
        declared.append(meta);
    // Without this a plain C++ object, which has nothing to compare, would pass as a fake free of
    // differences.
    if (declared.isEmpty())
        return {path + QStringLiteral(": not an object declared in QML")};
    // wrongFakeIsReported() cuts each line at its first colon, so the path and the member name
    // must come before it and hold none themselves.
    const auto problem = [&](const QByteArray& name, const QString& text) {
        problems.append(path + u'.' + QString::fromLatin1(name) + QStringLiteral(": ") + text);
    };
    const auto realHas = [&](const QByteArray& name) {
        return real.indexOfProperty(name.constData()) >= 0 || !realMethods(real, name).isEmpty();
    };

    const QStringList fakeOnlyList = fakeOnlyNames(fake);
    // The list's own property is put in the set from the start, otherwise each fake that has one
    // would be reported for declaring `fakeOnly`.
    QSet<QByteArray> fakeOnly{"fakeOnly"};
    for (const QString& name : fakeOnlyList)
        fakeOnly.insert(name.toLatin1());

    // Filled before any member is skipped, fake-only ones included, so that the last loop can tell
    // a listed name that the fake does not declare.
    QSet<QByteArray> seen;
    // Holds absolute method indexes, comparable with `i` in the method loop. The property loop
    // must finish over all declared classes first, or change signals would be taken for
    // hand-written ones.
    QSet<int> notifySignals;
    for (const QMetaObject* meta : declared) {
        // Starting at the offset visits just the properties this class adds; the inherited ones
        // come up in their own turn of the outer loop.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            const QByteArray name = property.name();
            seen.insert(name);
            if (property.hasNotifySignal())
                notifySignals.insert(property.notifySignalIndex());
            if (fakeOnly.contains(name))
                continue;
            const int index = real.indexOfProperty(name.constData());
            // No property of that name exists, so the text tells apart a member that is missing
            // from one that exists as another kind.
            if (index < 0) {
                problem(name,
                        realMethods(real, name).isEmpty()
                            ? QStringLiteral("the real class has no such member")
                            : QStringLiteral("a property, but the real class has a function or signal"));
                continue;
            }
            const QMetaProperty counterpart = real.property(index);
            if (!compatible(property.metaType(), counterpart.metaType())) {
                problem(name, QStringLiteral("a property of type %1, the real one is %2")
                                  .arg(QString::fromLatin1(property.typeName()),
                                       QString::fromLatin1(counterpart.typeName())));
                // A property of the wrong type is not descended into, so its nested fake adds no
                // further lines.
                continue;
            }
            // The nested fake is held against its own class, and its lines carry the longer path,
            // such as "wrong.recorder.frob". A property that is null here gets the type check
            // alone.
            if (const QMetaObject* nested = nestedClass(real, name)) {
                if (QObject* child = property.read(fake).value<QObject*>())
                    problems += drift(child, *nested, path + u'.' + QString::fromLatin1(name));
            }
        }
    }
    for (const QMetaObject* meta : declared) {
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            const QByteArray name = method.name();
            seen.insert(name);
            // The change signal that QML gives each declared property, unless
            // the real class has a member of that name.
            if (notifySignals.contains(i) && realMethods(real, name).isEmpty())
                continue;
            if (fakeOnly.contains(name))
                continue;
            // Asked before the method lookup, so that a function standing in for a real property
            // is named as such and not as missing.
            if (real.indexOfProperty(name.constData()) >= 0) {
                problem(name, QStringLiteral("a function or signal, but the real class has a property"));
                continue;
            }
            const QList<QMetaMethod> candidates = realMethods(real, name);
            if (candidates.isEmpty()) {
                problem(name, QStringLiteral("the real class has no such member"));
                continue;
            }
            // There are two kinds only, signals and the rest: a real slot and a real invokable
            // method both match a function of the fake.
            const bool fakeSignal = method.methodType() == QMetaMethod::Signal;
            QList<QMetaMethod> sameKind;
            for (const QMetaMethod& candidate : candidates) {
                if ((candidate.methodType() == QMetaMethod::Signal) == fakeSignal)
                    sameKind.append(candidate);
            }
            if (sameKind.isEmpty()) {
                problem(name, fakeSignal ? QStringLiteral("a signal, but the real class has a function")
                                         : QStringLiteral("a function, but the real class has a signal"));
                continue;
            }
            if (fakeSignal) {
                // One matching overload is enough. When none matches, the message shows the first
                // real overload only.
                const bool matched =
                    std::any_of(sameKind.begin(), sameKind.end(),
                                [&](const QMetaMethod& real) { return sameSignal(method, real); });
                if (!matched)
                    problem(name, QStringLiteral("signal %1, the real one is %2")
                                      .arg(signature(method), signature(sameKind.first())));
                continue;
            }
            // For functions just the upper bound of the argument count is checked, not the types
            // or the result. With real overloads of one and two arguments `most` is 2: a fake
            // taking three is reported, and one taking none passes, since script may leave
            // arguments unused.
            int most = 0;
            for (const QMetaMethod& candidate : sameKind)
                most = std::max(most, candidate.parameterCount());
            if (method.parameterCount() > most)
                problem(name, QStringLiteral("takes %1 arguments, the real function at most %2")
                                  .arg(method.parameterCount())
                                  .arg(most));
        }
    }
    // Keeps the list honest in both directions: an entry must name a member of the fake, and must
    // stop being listed once the real class gains it. Walking the list and not the set leaves out
    // the "fakeOnly" entry added above.
    for (const QString& name : fakeOnlyList) {
        const QByteArray latin = name.toLatin1();
        if (!seen.contains(latin))
            problem(latin, QStringLiteral("listed in fakeOnly, but the fake does not declare it"));
        else if (realHas(latin))
            problem(latin, QStringLiteral("listed in fakeOnly, but the real class has it"));
    }
    return problems;
}

} // namespace

// One test holds the fakes against their classes, the other feeds drift() a fake with known
// mistakes, so that a check that stopped finding anything would fail too.
class FakeDriftTest : public QObject
{
    Q_OBJECT

private slots:
    void fakesKeepToTheRealClasses_data();
    void fakesKeepToTheRealClasses();
    void wrongFakeIsReported();

private:
    std::unique_ptr<QObject> create(const QString& path);

    // Lives as long as the test object, so it outlasts the fakes, which are local to each test
    // function.
    QQmlEngine m_engine;
};

std::unique_ptr<QObject> FakeDriftTest::create(const QString& path)
{
    // The component may go once the object exists. The caller owns what create() made; on failure
    // the QML errors are printed and the null pointer is left for the caller's QVERIFY.
    QQmlComponent component(&m_engine, QUrl::fromLocalFile(path));
    std::unique_ptr<QObject> object(component.create());
    if (!object)
        qWarning().noquote() << component.errorString();
    return object;
}

void FakeDriftTest::fakesKeepToTheRealClasses_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<const QMetaObject*>("real");
    // The file name serves as the row's tag, as the file to load and later as the path in front of
    // each reported member.
    const auto row = [](const char* file, const QMetaObject* real) {
        QTest::newRow(file) << QString::fromLatin1(file) << real;
    };
    row("FakeProjectSession.qml", &ProjectSession::staticMetaObject);
    row("FakeKvrd.qml", &KvrdBridge::staticMetaObject);
    row("FakeDiagnosticRunner.qml", &DiagnosticRunner::staticMetaObject);
    row("FakeEditorExchange.qml", &ProjectEditor::staticMetaObject);
    row("FakeBackgroundTasks.qml", &BackgroundTasks::staticMetaObject);
    row("FakeProjectMaintenance.qml", &ProjectMaintenance::staticMetaObject);
    row("FakeRecorderController.qml", &RecorderController::staticMetaObject);
    row("FakeProfiler.qml", &PerformanceDiagnostics::staticMetaObject);
    row("FakeMainSession.qml", &ProjectSession::staticMetaObject);
    row("FakeBusySession.qml", &ProjectSession::staticMetaObject);
    row("FakeClassifierSession.qml", &ProjectSession::staticMetaObject);
    row("FakeTreeNode.qml", &kvrd::data::mainModel::main_model_item::staticMetaObject);
}

void FakeDriftTest::fakesKeepToTheRealClasses()
{
    QFETCH(QString, file);
    QFETCH(const QMetaObject*, real);
    const std::unique_ptr<QObject> fake = create(QStringLiteral(KVR_QML_TEST_SUPPORT_DIR "/") + file);
    QVERIFY(fake);
    const QStringList problems = drift(fake.get(), *real, file);
    // All differences go into one message, so a single run shows everything to correct in that
    // fake.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

// The wrong fake renames a property and a signal argument, has a property
// where the real member is a function and a function where it is a property,
// lists a real member as fake-only, and gets a signal's kind wrong; its
// correct members pass.
void FakeDriftTest::wrongFakeIsReported()
{
    const std::unique_ptr<QObject> fake =
        create(QStringLiteral(KVR_QML_TEST_DIR "/data/fake_drift/WrongProjectSession.qml"));
    QVERIFY(fake);
    const QStringList problems = drift(fake.get(), ProjectSession::staticMetaObject, QStringLiteral("wrong"));
    QStringList reported;
    // Keeps only the path and name, so the wording of the messages can change without touching
    // this test.
    for (const QString& line : problems)
        reported.append(line.section(u':', 0, 0));
    // drift() reports properties, then methods, then the fakeOnly entries; sorting makes the
    // comparison independent of that order.
    reported.sort();
    // Must stay sorted like `reported`. A member reported twice would fail as well, since the
    // whole lists are compared. The "recorder" entry shows that nested fakes are reached.
    const QStringList expected{
        "wrong.clipboardText", "wrong.dirty",       "wrong.isLoaded", "wrong.openingFinished",
        "wrong.recorder.frob", "wrong.saveProject", "wrong.title",
    };
    QCOMPARE(reported, expected);
}

QTEST_MAIN(FakeDriftTest)
#include "tst_fake_drift.moc"
