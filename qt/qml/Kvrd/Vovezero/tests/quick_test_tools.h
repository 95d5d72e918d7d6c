#pragma once

#include <QColor>
#include <QImage>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>

class ManualAnimationClock;
class QQmlIncubationController;
class QQuickItem;
class QQuickWindow;
class QTranslator;
class QWindow;
class StepwiseIncubationController;

namespace vovezero {
class EscapeKeyFilter;
}

// Helpers that the UI tests reach as the root-context object "testTools": the
// application palette, the test settings store, a Theme in a second engine and
// the window grabs of the look check. GUI thread only.
class QuickTestTools : public QObject
{
    Q_OBJECT
    // True in the look-check run (KVR_LOOK_CHECK set): Xvfb, xcb and OpenGL.
    Q_PROPERTY(bool lookCheck READ lookCheck CONSTANT FINAL)
    // Folder in the build tree where look checks save their PNG files.
    Q_PROPERTY(QString outputDirectory READ outputDirectory CONSTANT FINAL)

public:
    explicit QuickTestTools(QObject* parent = nullptr);
    ~QuickTestTools() override;

    bool lookCheck() const;
    QString outputDirectory() const;

    // The application palette with the given window and window-text colours,
    // or Qt's default palette again.
    Q_INVOKABLE void setApplicationPalette(const QColor& window, const QColor& windowText);
    Q_INVOKABLE void resetApplicationPalette();

    // Direct access to the test settings store, written at once; the
    // two-argument form reads `key` in `group`, as a QML Settings object of
    // that category stores it.
    Q_INVOKABLE QVariant setting(const QString& key) const;
    Q_INVOKABLE QVariant setting(const QString& group, const QString& key) const;
    Q_INVOKABLE void setSetting(const QString& key, const QVariant& value);
    Q_INVOKABLE void removeSetting(const QString& key);
    // Moves the user settings store to `folder` (for instance one that cannot
    // be created) for every QSettings made afterwards; empty restores it.
    Q_INVOKABLE void setSettingsFolder(const QString& folder);

    // QLocale::setDefault of the named locale ("ru_RU", "C"), of the machine's
    // own (QLocale::system()) for an empty name; the locale's name.
    Q_INVOKABLE QString setDefaultLocale(const QString& name);
    // Qt's catalogues for the UI's language, as main installs them; the
    // number installed. removeQtTranslations takes them away again.
    Q_INVOKABLE int installQtTranslations();
    Q_INVOKABLE void removeQtTranslations();
    // The program's Escape filter on the application, as main installs it,
    // with `mainWindow` as the main window (its restoreExpandedPanel() as the
    // last taker); replaces the filter of an earlier call. False without a
    // window. removeEscapeFilter takes it away again.
    Q_INVOKABLE bool installEscapeFilter(QWindow* mainWindow);
    Q_INVOKABLE void removeEscapeFilter();
    // The program's first open, as main runs it one turn after start:
    // startup::openAtStart of `session` (a ProjectSession) with the project
    // path of the command line, empty for none (the last project reopened).
    // False when `session` is no ProjectSession.
    Q_INVOKABLE bool openAtStart(QObject* session, const QString& projectPath);
    // While on, the engine incubates asynchronous objects (an asynchronous
    // Loader's item, a Repeater's delegates within it) one step per event-loop
    // turn instead of in the window's frame budget; off gives the engine its
    // controller back.
    Q_INVOKABLE void setStepwiseIncubation(bool on);
    // While stepwise incubation is on: `held` takes no step at all, so what is
    // incubating stays incompletely built until it is released or turned off.
    Q_INVOKABLE void holdIncubation(bool held);
    // While on, the GUI thread's animations run on a clock of their own that
    // moves only by advanceAnimationClock(msecs), so a test can look at an
    // animation part way through, on any machine; off gives the animations
    // the wall clock back. Starting animations get going on the next
    // event-loop turn (wait(0)), as they do with the wall clock.
    Q_INVOKABLE void setManualAnimationClock(bool on);
    Q_INVOKABLE void advanceAnimationClock(int msecs);
    // The number of visible top-level windows of the application.
    Q_INVOKABLE int windowCount() const;

    // Creates the Theme in a second engine with the module's import path, calls
    // setThemeMode(mode) there unless `mode` is undefined, and answers
    // {themeMode, dark, stored, error}; the engine is gone afterwards.
    Q_INVOKABLE QVariantMap themeInNewEngine(const QVariant& mode = QVariant());

    // Names of the properties of `typeName` (such as "QColor"; empty for all)
    // that the object's QML document declares, in declaration order.
    Q_INVOKABLE QStringList declaredProperties(QObject* object, const QString& typeName) const;

    // A C++ item model (QStringListModel) of `strings`, owned by the caller's
    // engine once handed to QML.
    Q_INVOKABLE QObject* stringListModel(const QStringList& strings) const;

    // Parses XML text with QXmlStreamReader and answers its elements in document
    // order, each {name, namespaceUri, depth, attributes: [[name, value], ...]}
    // with the attributes in written order; {error} when it is not well formed.
    Q_INVOKABLE QVariantMap parseXml(const QString& text) const;

    // Asks the item's visible window (once exposed) for a frame and waits at
    // most `timeout` ms in all until a frame synchronised after the call is
    // swapped; true when one was. TestCase.waitForRendering spies on
    // frameSwapped through a direct connection, which the threaded render
    // loop emits on its own thread, so a later frame can call the spy after
    // it left the GUI thread's stack. Here the render thread only posts
    // events, under the connection lock.
    Q_INVOKABLE bool waitForFrame(QQuickItem* item, int timeout = 5000);

    // Deletes at once every object whose deleteLater() is pending, with no
    // other event and no frame before it: the order in which a busy event
    // loop can reach a deferred deletion ahead of the next polish.
    Q_INVOKABLE void sendDeferredDeletes();

    // Grabs the window's frame through QQuickWindow::grabWindow, saves it as
    // outputDirectory/fileName (unless fileName is empty) and keeps it for
    // grabbedPixel and grabbedRegionKey. Answers whether both worked.
    Q_INVOKABLE bool grabWindow(QQuickWindow* window, const QString& fileName);
    // Colour of the last grab at a point in the window's logical coordinates.
    Q_INVOKABLE QColor grabbedPixel(qreal x, qreal y) const;
    // A digest of the last grab's pixels in a rectangle of the window's
    // logical coordinates, cut to the grab: two regions of equal size and
    // pixels share it. Empty when nothing of the rectangle lies in the grab.
    Q_INVOKABLE QString grabbedRegionKey(qreal x, qreal y, qreal width, qreal height) const;
    // Grabs the whole screen of `window` as the display shows it (on xcb a
    // copy of the root window with its inferiors, window-manager frames and
    // every other client included), saves it as outputDirectory/fileName and
    // keeps it for screenPixel. Answers whether both worked.
    Q_INVOKABLE bool grabScreen(QWindow* window, const QString& fileName);
    // Colour of the last screen grab at a point in global logical coordinates.
    Q_INVOKABLE QColor screenPixel(qreal x, qreal y) const;
    // The window's frame margins as the window manager reports them
    // ({left, top, right, bottom}; all 0 without one), empty without a window.
    Q_INVOKABLE QVariantMap frameMargins(QWindow* window) const;

    // The packed form of a script array of points, as a producer hands one
    // over: (Number(x), Number(y)) of each element, NaN for a missing one.
    Q_INVOKABLE QVariant packedPoints(const QJSValue& points) const;

    // For window lifetime checks: every window of the application, hidden ones
    // included (QGuiApplication::allWindows()).
    Q_INVOKABLE int allWindowCount() const;
    // The same windows, each as its class name, its object name and its
    // title, in Qt's order.
    Q_INVOKABLE QStringList allWindowNames() const;

    // Expects a message of the level ("debug", "info", "warning") whose text
    // matches the regular expression: QTest::ignoreMessage, so the current
    // test function fails unless the message comes before it ends. False for
    // an unknown level or an invalid expression.
    Q_INVOKABLE bool expectMessage(const QString& level, const QString& pattern);

    // The characters of `text` that no installed font draws when `family`
    // is asked for at `pixelSize`, Qt's font fallbacks included (each once,
    // in text order); white space and control characters are left out.
    Q_INVOKABLE QString missingGlyphs(const QString& text, const QString& family, int pixelSize = 13) const;
    // Every character outside ASCII that the files under the resource
    // `folder` (recursively) whose names match `nameFilters` hold, each once,
    // in code point order.
    Q_INVOKABLE QString resourceCharacters(const QString& folder, const QStringList& nameFilters) const;

private:
    QImage m_grab;
    QImage m_screenGrab;
    QPoint m_screenOrigin;
    QString m_defaultSettingsFolder;
    vovezero::EscapeKeyFilter* m_escapeFilter = nullptr;
    QList<QTranslator*> m_translators;
    StepwiseIncubationController* m_stepwise = nullptr;
    ManualAnimationClock* m_clock = nullptr;
    QQmlIncubationController* m_previousIncubation = nullptr;
};
