// The project interaction lock of the session on real offscreen Quick windows:
// an execution window declaring "projectExecutionStopSurface" with a focused
// item "projectExecutionStopButton", and an ordinary window. The lock's
// sources are driven through the session's stand-in seams.
#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/session/project_session.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Records every event type that reaches it and takes the event.
class ProbeItem : public QQuickItem
{
public:
    explicit ProbeItem(QQuickItem* parent) : QQuickItem(parent)
    {
        // An item accepts no mouse buttons or touch by default, so without these two calls the
        // window would never deliver presses to the probe and every "reached" check would fail.
        setAcceptedMouseButtons(Qt::AllButtons);
        setAcceptTouchEvents(true);
    }
    QList<QEvent::Type> seen;

    bool saw(QEvent::Type type) const { return seen.contains(type); }

protected:
    // Bypasses QQuickItem::event on purpose. The base class would cast by type, and makeEvent
    // builds many types as plain QEvent objects. Accepting the press also makes the item the
    // grabber, so the matching release comes here too.
    bool event(QEvent* event) override
    {
        seen << event->type();
        event->accept();
        return true;
    }
};

class ProbeObject : public QObject
{
public:
    QList<QEvent::Type> seen;

protected:
    // Recording without calling QObject::event matters for the DeferredDelete row of table(): the
    // base handler would delete the object, which there lives on the stack.
    bool event(QEvent* event) override
    {
        seen << event->type();
        return true;
    }
};

struct Window
{
    QQuickWindow window;
    // Owned by the window's content item through the parent passed below, so it dies with the
    // window and must not be deleted separately.
    ProbeItem* item = nullptr;

    Window(const QString& itemName, bool stopSurface)
    {
        // The property and the item's name are the only differences between the two kinds of
        // window, so a different outcome can only come from them.
        if (stopSurface)
            window.setProperty("projectExecutionStopSurface", true);
        window.resize(200, 160);
        item = new ProbeItem(window.contentItem());
        item->setObjectName(itemName);
        item->setSize(QSizeF(200, 160));
        // Claims focus within the window's focus scope; key events go to this item once the window
        // is active.
        item->setFocus(true);
    }
};

// The key defaults to an unmodified Space, one of the keys the stop button may receive, so the key
// rows of table() need no extra columns.
std::unique_ptr<QEvent> makeEvent(QEvent::Type type, Qt::Key key = Qt::Key_Space,
                                  Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF at(10, 10);
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        // The second button argument is the set still held after the event: for a release it is
        // empty, although the left button is the one that changed.
        return std::make_unique<QMouseEvent>(
            type, at, at, at, Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return std::make_unique<QKeyEvent>(type, key, modifiers);
    case QEvent::Close:
        return std::make_unique<QCloseEvent>();
    default:
        // The other types are never opened by the probes.
        return std::make_unique<QEvent>(type);
    }
}

} // namespace

// QTest::addColumn and QFETCH need the type registered as a metatype; the macro has to stand at
// global scope, before its first use.
Q_DECLARE_METATYPE(QEvent::Type)

class TestProjectInteractionLock : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProjectSession> m_session;
    std::unique_ptr<Window> m_stop;
    std::unique_ptr<Window> m_ordinary;

    // The plain switch for tests that need the lock but not a particular source: it goes through
    // the diagnostic runner's running state. The classifier sources are driven separately in
    // lockSources() and backgroundTest().
    void lock(bool on) { m_session->diagnosticRunner()->setTestRunning(on); }

private slots:
    // Qt Test runs init() and cleanup() around each data row as well as each test function, so
    // every row gets a new session, new windows and empty event lists.
    void init();
    void cleanup();
    void table_data();
    void table();
    void stopButtonKeys_data();
    void stopButtonKeys();
    void realInput();
    void closeRefused();
    void quitRefused();
    void lockSources();
    void relayFiresOnEverySignal();
    void backgroundTest();
    void cancelProjectExecution();
};

void TestProjectInteractionLock::init()
{
    m_session = std::make_unique<ProjectSession>();
    m_stop = std::make_unique<Window>(QStringLiteral("projectExecutionStopButton"), true);
    m_ordinary = std::make_unique<Window>(QStringLiteral("ordinary"), false);
    m_ordinary->window.show();
    // The windows are 200 wide, so an x of 300 keeps this one clear of a window opened at the
    // origin.
    m_stop->window.setPosition(300, 0);
    m_stop->window.show();
    m_stop->window.requestActivate();
    // Key delivery depends on an active window with the right focus item. If either check fails,
    // Qt Test skips the test function instead of reporting misleading key results.
    QVERIFY(QTest::qWaitForWindowActive(&m_stop->window));
    QCOMPARE(m_stop->window.activeFocusItem(), m_stop->item);
}

void TestProjectInteractionLock::cleanup()
{
    // Must come first: lock() needs the session, and the windows should not be torn down while the
    // lock still refuses events. The session goes last.
    lock(false);
    m_stop.reset();
    m_ordinary.reset();
    m_session.reset();
}

// Every row of the lock's table, for an item of the stop surface, an item of
// an ordinary window and an object without a window; with the lock off
// everything passes.
void TestProjectInteractionLock::table_data()
{
    QTest::addColumn<QEvent::Type>("type");
    QTest::addColumn<QString>("onStop");     // pass, swallow, refuse
    QTest::addColumn<QString>("onOrdinary"); // and without a window

    const QString pass = QStringLiteral("pass");
    const QString swallow = QStringLiteral("swallow");
    const QString refuse = QStringLiteral("refuse");
    // The numeric type in the row name keeps names unique within a group; Close, for example,
    // gives "refused 19".
    for (QEvent::Type t : {QEvent::Close, QEvent::Quit, QEvent::FileOpen})
        QTest::addRow("refused %d", int(t)) << t << refuse << refuse;
    // These are swallowed even on the stop surface, unlike the pointer events below.
    for (QEvent::Type t :
         {QEvent::Wheel, QEvent::ShortcutOverride, QEvent::Shortcut, QEvent::DragEnter, QEvent::DragMove,
          QEvent::Drop, QEvent::ContextMenu, QEvent::InputMethod, QEvent::NativeGesture})
        QTest::addRow("swallowed %d", int(t)) << t << swallow << swallow;
    // Here the window decides. An object without a window is treated like one in an ordinary
    // window.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseMove, QEvent::TabletMove, QEvent::TabletPress, QEvent::TabletRelease,
                           QEvent::TouchBegin, QEvent::TouchUpdate, QEvent::TouchEnd, QEvent::TouchCancel})
        QTest::addRow("pointer %d", int(t)) << t << pass << swallow;
    // Passes because init() left the focus on the named stop button and makeEvent supplies Space;
    // stopButtonKeys() varies each of these conditions.
    QTest::newRow("space press on the stop button") << QEvent::KeyPress << pass << swallow;
    QTest::newRow("space release on the stop button") << QEvent::KeyRelease << pass << swallow;
    // Events that carry no user command have to pass, or windows would stop repainting, timers
    // would stall and objects released with deleteLater() would stay alive. DragLeave passes
    // although DragEnter is swallowed.
    for (QEvent::Type t : {QEvent::HoverMove, QEvent::Enter, QEvent::Leave, QEvent::FocusIn,
                           QEvent::UpdateRequest, QEvent::Timer, QEvent::DragLeave, QEvent::DeferredDelete})
        QTest::addRow("other %d", int(t)) << t << pass << pass;
}

void TestProjectInteractionLock::table()
{
    QFETCH(QEvent::Type, type);
    QFETCH(QString, onStop);
    QFETCH(QString, onOrdinary);

    ProbeObject bare;
    struct Target
    {
        QObject* object;
        // The two probe classes share no base that holds the list, so each target carries a
        // pointer to its own.
        const QList<QEvent::Type>* seen;
        QString expected;
    };
    const Target targets[] = {
        {m_stop->item, &m_stop->item->seen, onStop},
        {m_ordinary->item, &m_ordinary->item->seen, onOrdinary},
        {&bare, &bare.seen, onOrdinary},
    };

    // The unlocked round is the control: it proves the probes do receive each type, so silence in
    // the locked round is the lock's doing.
    for (const bool locked : {false, true}) {
        lock(locked);
        QCOMPARE(m_session->projectInteractionLocked(), locked);
        for (const Target& target : targets) {
            // Compares sizes because the lists already hold events from showing the windows and
            // from the previous round. sendEvent() delivers synchronously, so the new size is
            // final when it returns.
            const qsizetype before = target.seen->size();
            // A new event for each target, since delivery changes the accepted flag.
            const std::unique_ptr<QEvent> event = makeEvent(type);
            // Refusal must mark the event ignored, swallowing accepted.
            event->setAccepted(target.expected == QLatin1String("swallow") ? false : true);
            QCoreApplication::sendEvent(target.object, event.get());
            const bool reached = target.seen->size() > before;
            // With the lock off, a "refuse" row such as Close is expected to arrive like any
            // other.
            const QString expected = locked ? target.expected : QStringLiteral("pass");
            QVERIFY2(reached == (expected == QLatin1String("pass")),
                     qPrintable(QStringLiteral("%1 on %2, locked %3")
                                    .arg(expected, target.object->objectName())
                                    .arg(locked)));
            // The flag is preset to the opposite of the wanted value, so these checks fail if the
            // lock merely stops the event without setting it. A passed event is not checked, as
            // the probe item accepts it itself.
            if (expected == QLatin1String("swallow"))
                QVERIFY(event->isAccepted());
            if (expected == QLatin1String("refuse"))
                QVERIFY(!event->isAccepted());
        }
    }
}

// Keys on the stop surface reach only its focused stop button, only Return,
// Enter and Space, only without modifiers.
void TestProjectInteractionLock::stopButtonKeys_data()
{
    // Key and modifiers travel as int and are cast back in stopButtonKeys(), which avoids
    // registering further metatypes.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("buttonFocused");
    QTest::addColumn<bool>("passes");

    QTest::newRow("space") << int(Qt::Key_Space) << 0 << true << true;
    QTest::newRow("return") << int(Qt::Key_Return) << 0 << true << true;
    // The keypad flag only tells where the key sits and must not count as a modifier, otherwise
    // the keypad's Enter could not stop an execution.
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << true;
    QTest::newRow("enter plain") << int(Qt::Key_Enter) << 0 << true << true;
    QTest::newRow("shift+space") << int(Qt::Key_Space) << int(Qt::ShiftModifier) << true << false;
    QTest::newRow("ctrl+return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << true << false;
    QTest::newRow("letter") << int(Qt::Key_A) << 0 << true << false;
    QTest::newRow("escape") << int(Qt::Key_Escape) << 0 << true << false;
    QTest::newRow("space, another item focused") << int(Qt::Key_Space) << 0 << false << false;
}

void TestProjectInteractionLock::stopButtonKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, buttonFocused);
    QFETCH(bool, passes);

    if (!buttonFocused) {
        // Takes the focus from the stop button inside the same window, so the key is refused for
        // its receiver and not for its window. The content item owns it.
        auto* other = new ProbeItem(m_stop->window.contentItem());
        other->setObjectName(QStringLiteral("somethingElse"));
        other->setFocus(true);
        QCOMPARE(m_stop->window.activeFocusItem(), other);
    }
    lock(true);
    QQuickItem* focus = m_stop->window.activeFocusItem();
    // The cast holds because the focus item is either the window's own probe or the one created
    // above.
    auto* probe = static_cast<ProbeItem*>(focus);
    QTest::keyClick(&m_stop->window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(probe->saw(QEvent::KeyPress), passes);
    QCOMPARE(probe->saw(QEvent::KeyRelease), passes);
}

// Input through the window system: the mouse reaches the stop surface only,
// the wheel nowhere, keys of the ordinary window nowhere.
void TestProjectInteractionLock::realInput()
{
    lock(true);
    QTest::mouseClick(&m_stop->window, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QVERIFY(m_stop->item->saw(QEvent::MouseButtonPress));
    QVERIFY(m_stop->item->saw(QEvent::MouseButtonRelease));

    QTest::mouseClick(&m_ordinary->window, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QVERIFY(!m_ordinary->item->saw(QEvent::MouseButtonPress));

    QPointingDevice* touch = QTest::createTouchDevice();
    // Each touchEvent() temporary sends its points when it is destroyed at the end of the
    // statement, so press and release need separate statements to arrive as two events.
    QTest::touchEvent(&m_stop->window, touch).press(0, QPoint(30, 30));
    QTest::touchEvent(&m_stop->window, touch).release(0, QPoint(30, 30));
    QVERIFY(m_stop->item->saw(QEvent::TouchBegin));
    QTest::touchEvent(&m_ordinary->window, touch).press(0, QPoint(30, 30));
    QTest::touchEvent(&m_ordinary->window, touch).release(0, QPoint(30, 30));
    QVERIFY(!m_ordinary->item->saw(QEvent::TouchBegin));

    QWheelEvent wheel(QPointF(20, 20), QPointF(20, 20), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent to the window, not the item, so the check covers the path by which a window would hand
    // the wheel on to the item under the cursor.
    QCoreApplication::sendEvent(&m_stop->window, &wheel);
    QVERIFY(!m_stop->item->saw(QEvent::Wheel));

    // Keys need an active window; without this step the key check would pass for the wrong reason.
    m_ordinary->window.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&m_ordinary->window));
    QTest::keyClick(&m_ordinary->window, Qt::Key_Space);
    QVERIFY(!m_ordinary->item->saw(QEvent::KeyPress));

    // Counter-check: the same window and item receive click and key once the lock is off. The
    // lists are not cleared, so this relies on the negative checks above.
    lock(false);
    QTest::mouseClick(&m_ordinary->window, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::keyClick(&m_ordinary->window, Qt::Key_A);
    QVERIFY(m_ordinary->item->saw(QEvent::MouseButtonPress));
    QVERIFY(m_ordinary->item->saw(QEvent::KeyPress));
}

void TestProjectInteractionLock::closeRefused()
{
    lock(true);
    // QWindow::close() returns false when the close event comes back ignored, which ties this to
    // the "refuse" rows of table().
    QVERIFY(!m_ordinary->window.close());
    QVERIFY(m_ordinary->window.isVisible());
    QVERIFY(!m_stop->window.close());
    QVERIFY(m_stop->window.isVisible());
    lock(false);
    QVERIFY(m_ordinary->window.close());
    QVERIFY(!m_ordinary->window.isVisible());
}

// A quit request, from the session or from the application, leaves the
// event loop running while the lock is on.
void TestProjectInteractionLock::quitRefused()
{
    for (const bool locked : {true, false}) {
        lock(locked);
        QObject context; // drops the timers left over when the loop ends early
        // With the lock on, the requests at 20 and 40 ms are refused and exit(5) at 400 ms ends
        // the loop, so exec() returns 5. With it off, quit() ends the loop first and exec()
        // returns 0. exit() sends no quit request, so the lock cannot hold it.
        QTimer::singleShot(20, &context, [] { QCoreApplication::quit(); });
        QTimer::singleShot(40, &context, [this] { m_session->quitApplication(); });
        QTimer::singleShot(400, &context, [] { QCoreApplication::exit(5); });
        QCOMPARE(QCoreApplication::exec(), locked ? 5 : 0);
    }
}

void TestProjectInteractionLock::lockSources()
{
    QVERIFY(!m_session->projectInteractionLocked());
    m_session->setTestClassifierJobs(true, QString(), false);
    QVERIFY(m_session->projectInteractionLocked());
    m_session->setTestClassifierJobs(false, QStringLiteral("t1"), false);
    QVERIFY(m_session->projectInteractionLocked());
    // The same test id locks with false as the last argument and does not with true: that argument
    // marks the test as a background one.
    m_session->setTestClassifierJobs(false, QStringLiteral("t1"), true);
    QVERIFY(!m_session->projectInteractionLocked());
    // Clears the classifier state so that the last check rests on the runner alone.
    m_session->setTestClassifierJobs(false, QString(), false);
    lock(true);
    QVERIFY(m_session->projectInteractionLocked());
}

void TestProjectInteractionLock::relayFiresOnEverySignal()
{
    QSignalSpy spy(m_session.get(), &ProjectSession::projectInteractionLockedChanged);
    emit m_session->classifierBuildRunningChanged();
    emit m_session->classifierTestRunningChanged();
    emit m_session->diagnosticRunner()->stateChanged();
    // Three signals are counted although the lock's value never changed: the relay does not
    // compare old and new, so receivers have to read the property again.
    QCOMPARE(spy.count(), 3);
    QVERIFY(!m_session->projectInteractionLocked());
    lock(true);
    // Starting the runner adds exactly one notification, which means one state change must not be
    // announced twice.
    QCOMPARE(spy.count(), 4);
    emit m_session->diagnosticRunner()->stateChanged();
    QCOMPARE(spy.count(), 5);
}

// A background classifier test leaves input alone but refuses quitting.
void TestProjectInteractionLock::backgroundTest()
{
    m_session->setTestClassifierJobs(false, QStringLiteral("background"), true);
    QVERIFY(!m_session->projectInteractionLocked());
    QTest::mouseClick(&m_ordinary->window, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QVERIFY(m_ordinary->item->saw(QEvent::MouseButtonPress));

    QObject context;
    QTimer::singleShot(20, &context, [this] { m_session->quitApplication(); });
    QTimer::singleShot(300, &context, [] { QCoreApplication::exit(6); });
    // Exit code 6 comes from the fallback timer and shows that the quit request at 20 ms was
    // refused; a successful quit would return 0.
    QCOMPARE(QCoreApplication::exec(), 6);
    // Done here because cleanup() resets only the runner's state, not the classifier jobs.
    m_session->setTestClassifierJobs(false, QString(), false);
}

void TestProjectInteractionLock::cancelProjectExecution()
{
    QSignalSpy state(m_session->diagnosticRunner(), &DiagnosticRunner::stateChanged);
    // Cancelling while nothing runs must be silent: no state change and no lock.
    m_session->cancelProjectExecution();
    QCOMPARE(state.count(), 0);
    QVERIFY(!m_session->projectInteractionLocked());

    lock(true);
    m_session->cancelProjectExecution();
    // Checked without running the event loop, so cancelling has to clear the running state, and
    // with it the lock, before it returns.
    QVERIFY(!m_session->diagnosticRunner()->running());
    QVERIFY(!m_session->projectInteractionLocked());
}

QTEST_MAIN(TestProjectInteractionLock)
#include "tst_project_interaction_lock.moc"
