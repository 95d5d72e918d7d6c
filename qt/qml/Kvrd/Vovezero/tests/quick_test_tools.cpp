/*
 * Gives UI test scripts direct access to C++ and application state. Most methods change or read
 * one process-wide thing, such as the palette, the default locale, the settings path, the
 * translators or an event filter, so a change outlasts the test function that made it until the
 * matching reset is called. The escape filter, the stepwise incubation and the animation clock are
 * kept as member pointers, where null means off. Grabs work in two steps: grabWindow or grabScreen
 * stores an image, and the pixel and digest readers then look only at that stored image.
 */
#include "quick_test_tools.h"

#include "manual_animation_clock.h"
#include "stepwise_incubation_controller.h"

#include "vovezero/charts/packed_points.h"
#include "vovezero/session/project_session.h"
#include "vovezero/startup/escape_key_filter.h"
#include "vovezero/startup/smoke_check.h"
#include "vovezero/startup/startup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QJSValue>
#include <QLocale>
#include <QMargins>
#include <QMetaProperty>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStringListModel>
#include <QTest>
#include <QTextLayout>
#include <QTranslator>
#include <QXmlStreamReader>

#include <algorithm>
#include <memory>
#include <set>

// The folder is read once, before any setSettingsFolder call can move the store, so that an empty
// argument can bring it back later. The standard paths must already be the wanted ones when this
// object is made.
QuickTestTools::QuickTestTools(QObject* parent)
    : QObject(parent),
      m_defaultSettingsFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
{
}

QuickTestTools::~QuickTestTools()
{
    // A stepwise controller still installed goes with this object, which lets
    // go of the engine as it is deleted.
    removeEscapeFilter();
    // Does nothing when no manual clock is on.
    setManualAnimationClock(false);
}

bool QuickTestTools::lookCheck() const
{
    // A variable set to the empty string counts as unset; any other value, "0" included, turns the
    // look check on.
    return !qEnvironmentVariableIsEmpty("KVR_LOOK_CHECK");
}

QString QuickTestTools::outputDirectory() const
{
    const QString dir = qEnvironmentVariable("KVR_TEST_OUTPUT_DIR");
    return dir.isEmpty() ? QDir::currentPath() : dir;
}

void QuickTestTools::setApplicationPalette(const QColor& window, const QColor& windowText)
{
    // Starts from the current palette, so the other roles keep their colours, those of an earlier
    // call included.
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, windowText);
    QGuiApplication::setPalette(palette);
}

void QuickTestTools::resetApplicationPalette()
{
    QGuiApplication::setPalette(QPalette());
}

QVariant QuickTestTools::setting(const QString& key) const
{
    // A key that is not stored gives an invalid QVariant, which QML sees as undefined.
    return QSettings().value(key);
}

QVariant QuickTestTools::setting(const QString& group, const QString& key) const
{
    QSettings settings;
    // A group is a key prefix: setting("A", "b") reads the same entry as setting("A/b").
    settings.beginGroup(group);
    return settings.value(key);
}

QString QuickTestTools::setDefaultLocale(const QString& name)
{
    QLocale::setDefault(name.isEmpty() ? QLocale::system() : QLocale(name));
    // A default-constructed QLocale is the default just set, so the answer shows what Qt made of
    // the name: an unknown one comes back as "C".
    return QLocale().name();
}

int QuickTestTools::installQtTranslations()
{
    // Takes out the catalogues of an earlier call first, so that repeated calls do not stack
    // translators and the count covers this call alone.
    removeQtTranslations();
    m_translators = vovezero::startup::installQtTranslations(*QCoreApplication::instance());
    return int(m_translators.size());
}

void QuickTestTools::removeQtTranslations()
{
    for (QTranslator* translator : std::as_const(m_translators)) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    m_translators.clear();
}

bool QuickTestTools::installEscapeFilter(QWindow* mainWindow)
{
    // Runs before the window check, so a call with a null window still takes the earlier filter
    // away and leaves none installed.
    removeEscapeFilter();
    if (!mainWindow)
        return false;
    // The filter can outlive the window. The QPointer becomes null when the window is destroyed,
    // so the callback never holds a dangling pointer.
    m_escapeFilter = new vovezero::EscapeKeyFilter(
        mainWindow,
        [window = QPointer<QObject>(mainWindow)] {
            bool restored = false;
            // Both parts are needed: the call has to succeed and the QML function has to answer
            // true before the key counts as taken.
            return vovezero::smoke::invokeAnswer(window, "restoreExpandedPanel", &restored) && restored;
        },
        this);
    QCoreApplication::instance()->installEventFilter(m_escapeFilter);
    return true;
}

bool QuickTestTools::openAtStart(QObject* session, const QString& projectPath)
{
    // The cast gives null for a null object as well as for one of another class, so both answer
    // false.
    auto* projectSession = qobject_cast<ProjectSession*>(session);
    if (!projectSession)
        return false;
    vovezero::startup::openAtStart(*projectSession, projectPath);
    return true;
}

void QuickTestTools::setStepwiseIncubation(bool on)
{
    // Works only when this object's parent is the engine; with another parent the call does
    // nothing. A call that asks for the present state also returns here, which keeps a second "on"
    // from storing the stepwise controller as the previous one.
    auto* engine = qobject_cast<QQmlEngine*>(parent());
    if (!engine || on == (m_stepwise != nullptr))
        return;
    if (on) {
        m_previousIncubation = engine->incubationController();
        m_stepwise = new StepwiseIncubationController(this);
        engine->setIncubationController(m_stepwise);
        m_stepwise->catchUp();
        return;
    }
    // Finishing comes first, while the stepwise controller is still the engine's. The engine then
    // gets its former controller back before the stepwise one is deleted.
    m_stepwise->finish(5000);
    engine->setIncubationController(m_previousIncubation);
    m_previousIncubation = nullptr;
    delete m_stepwise;
    m_stepwise = nullptr;
}

void QuickTestTools::setManualAnimationClock(bool on)
{
    // Asking for the present state changes nothing, so there is at most one clock and uninstall
    // below always has one to work on.
    if (on == (m_clock != nullptr))
        return;
    if (on) {
        m_clock = new ManualAnimationClock(this);
        m_clock->install();
        return;
    }
    // Taken out before it is deleted, so that the animations are not left with a destroyed clock.
    m_clock->uninstall();
    delete m_clock;
    m_clock = nullptr;
}

void QuickTestTools::advanceAnimationClock(int msecs)
{
    // Without a manual clock the call has no effect, and the animations go on with the wall clock.
    if (m_clock)
        m_clock->step(msecs);
}

void QuickTestTools::holdIncubation(bool held)
{
    if (m_stepwise)
        m_stepwise->setHeld(held);
}

void QuickTestTools::removeEscapeFilter()
{
    if (!m_escapeFilter)
        return;
    QCoreApplication::instance()->removeEventFilter(m_escapeFilter);
    delete m_escapeFilter;
    // Null again, so that a repeated call and the destructor find nothing to remove.
    m_escapeFilter = nullptr;
}

int QuickTestTools::windowCount() const
{
    // Hidden windows are skipped: a shown main window with one hidden dialog gives 1 here and 2 in
    // allWindowCount.
    int count = 0;
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible())
            ++count;
    }
    return count;
}

void QuickTestTools::setSetting(const QString& key, const QVariant& value)
{
    // Script arrays and objects arrive wrapped; the store takes plain variants.
    QVariant plain = value;
    if (plain.metaType() == QMetaType::fromType<QJSValue>())
        plain = plain.value<QJSValue>().toVariant();
    QSettings settings;
    settings.setValue(key, plain);
    // Written out at once, so that a reader elsewhere, such as the Theme of a second engine, finds
    // the new value without waiting for the event loop.
    settings.sync();
}

void QuickTestTools::removeSetting(const QString& key)
{
    QSettings settings;
    // QSettings removes the entries below a key too: "A" also takes "A/b" away, and an empty key
    // clears the whole store.
    settings.remove(key);
    settings.sync();
}

void QuickTestTools::setSettingsFolder(const QString& folder)
{
    const QString path = folder.isEmpty() ? m_defaultSettingsFolder : folder;
    // Both formats are moved, so the change holds whichever one a QSettings object uses.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

QVariantMap QuickTestTools::themeInNewEngine(const QVariant& mode)
{
    // Declared before the component and the probe, so it is destroyed after them. A QML singleton
    // exists once per engine, so this one builds its own Theme, apart from the one in the tests'
    // engine.
    QQmlEngine engine;
    vovezero::startup::addModuleImportPath(engine);
    QQmlComponent component(&engine);
    // The URL only names the document for messages and relative paths; the source is the text
    // given here, and no such file is read.
    component.setData("import QtQml\n"
                      "import Kvrd.Vovezero\n"
                      "QtObject {\n"
                      "    function apply(mode) { Theme.setThemeMode(mode) }\n"
                      "    function read() {\n"
                      "        return { themeMode: Theme.themeMode, dark: Theme.dark,\n"
                      "                 stored: Theme.appearanceSettings.themeMode }\n"
                      "    }\n"
                      "}\n",
                      QUrl(QStringLiteral("file:///kvr-tests/ThemeProbe.qml")));
    std::unique_ptr<QObject> probe(component.create());
    if (!probe)
        return {{QStringLiteral("error"), component.errorString()}};
    // An undefined argument arrives as an invalid QVariant; the Theme is then only read, as it
    // came up from the store.
    if (mode.isValid())
        QMetaObject::invokeMethod(probe.get(), "apply", Q_ARG(QVariant, mode));
    QVariant answer;
    QMetaObject::invokeMethod(probe.get(), "read", Q_RETURN_ARG(QVariant, answer));
    // Turned into a plain map while the engine is alive, because the answer is used after the
    // engine is gone.
    QVariantMap map = answer.toMap();
    // An empty "error" marks success, so a caller can test that key in both outcomes.
    map.insert(QStringLiteral("error"), QString());
    return map;
}

QStringList QuickTestTools::declaredProperties(QObject* object, const QString& typeName) const
{
    QStringList names;
    if (!object)
        return names;
    const QMetaObject* meta = object->metaObject();
    // Properties before the offset belong to base types. With an offset of 40 and a count of 43,
    // only indexes 40 to 42 are looked at.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (typeName.isEmpty() || QLatin1String(property.typeName()) == typeName)
            names.append(QString::fromLatin1(property.name()));
    }
    return names;
}

void QuickTestTools::sendDeferredDeletes()
{
    // A null receiver takes in all objects of the calling thread, not just one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool QuickTestTools::waitForFrame(QQuickItem* item, int timeout)
{
    QQuickWindow* const window = item ? item->window() : nullptr;
    if (!window || !window->isVisible())
        return false;
    // One clock covers both waits, so the exposure wait uses up part of the timeout.
    QElapsedTimer clock;
    clock.start();
    // A window just shown draws once the platform exposes it.
    if (!window->isExposed() && !QTest::qWaitForWindowExposed(window, timeout))
        return false;
    // 1 once a scene synchronisation began after this call (none can be under
    // way while this thread runs here), 2 once that frame is swapped.
    int stage = 0;
    // Declared after stage and so destroyed before it: no slot still queued can write to stage
    // once this function has returned, even after a timeout.
    QObject receiver;
    // Queued: the slots run on this thread, and the receiver's destruction
    // disconnects under the lock that a posting render thread holds. Events
    // posted by one thread arrive in their order.
    connect(
        window, &QQuickWindow::afterSynchronizing, &receiver, [&stage] { stage = stage == 0 ? 1 : stage; },
        Qt::QueuedConnection);
    // A swap counts only after a synchronisation. The swap of a frame that was already
    // synchronised before the call finds stage 0 and leaves it there; the next synchronisation
    // makes it 1 and the swap after that makes it 2.
    connect(
        window, &QQuickWindow::frameSwapped, &receiver, [&stage] { stage = stage == 1 ? 2 : stage; },
        Qt::QueuedConnection);
    // Requested after both connections are made. Without it an idle scene would draw no frame, and
    // the wait would run into its timeout.
    window->update();
    // Waits for what is left of the timeout: with 5000 ms and 1200 ms spent on exposure, 3800 ms
    // remain. The lower bound of 0 covers a timeout already used up.
    return QTest::qWaitFor([&stage] { return stage == 2; }, std::max(0, timeout - int(clock.elapsed())));
}

bool QuickTestTools::grabWindow(QQuickWindow* window, const QString& fileName)
{
    if (!window)
        return false;
    // Replaces the earlier grab even when it fails; the pixel reader then gives invalid colours
    // instead of old ones.
    m_grab = window->grabWindow();
    if (m_grab.isNull())
        return false;
    if (fileName.isEmpty())
        return true;
    QDir().mkpath(outputDirectory());
    // The format is named, so the file is a PNG whatever its suffix. The image stays available to
    // the readers even if saving fails.
    return m_grab.save(QDir(outputDirectory()).filePath(fileName), "PNG");
}

QColor QuickTestTools::grabbedPixel(qreal x, qreal y) const
{
    const qreal ratio = m_grab.devicePixelRatio();
    // The image is in device pixels: at a ratio of 2 the point (10.3, 4) reads pixel (21, 8). A
    // point outside the image, or no grab at all, gives an invalid colour.
    const QPoint point(qRound(x * ratio), qRound(y * ratio));
    if (!m_grab.valid(point))
        return QColor();
    return m_grab.pixelColor(point);
}

QString QuickTestTools::grabbedRegionKey(qreal x, qreal y, qreal width, qreal height) const
{
    const qreal ratio = m_grab.devicePixelRatio();
    // Fractional edges grow outwards to whole pixels. At a ratio of 1.5 a 3 by 3 rectangle at (1,
    // 1) spans 1.5 to 6 on each axis and becomes 5 by 5 pixels from (1, 1).
    const QRect region = QRectF(x * ratio, y * ratio, width * ratio, height * ratio)
                             .toAlignedRect()
                             .intersected(m_grab.rect());
    if (region.isEmpty())
        return {};
    // One fixed format of four bytes per pixel, so that the key depends on the colours and not on
    // how the grab happened to be stored.
    const QImage pixels = m_grab.copy(region).convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash digest(QCryptographicHash::Sha1);
    // The size goes in first: regions of 2 by 8 and 4 by 4 pixels in one plain colour have the
    // same bytes but must not share a key.
    digest.addData(QByteArray::number(region.width()) + 'x' + QByteArray::number(region.height()));
    for (int row = 0; row < pixels.height(); ++row)
        digest.addData(QByteArrayView(reinterpret_cast<const char*>(pixels.constScanLine(row)),
                                      qsizetype(pixels.width()) * 4));
    return QString::fromLatin1(digest.result().toHex());
}

bool QuickTestTools::grabScreen(QWindow* window, const QString& fileName)
{
    QScreen* const screen = window ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    // Window id 0 is the whole screen: the root window on xcb.
    m_screenGrab = screen->grabWindow(0).toImage();
    // The screen's place in the virtual desktop, kept because screenPixel takes global coordinates
    // while the image starts at its own (0, 0).
    m_screenOrigin = screen->geometry().topLeft();
    if (m_screenGrab.isNull())
        return false;
    QDir().mkpath(outputDirectory());
    return m_screenGrab.save(QDir(outputDirectory()).filePath(fileName), "PNG");
}

QColor QuickTestTools::screenPixel(qreal x, qreal y) const
{
    const qreal ratio = m_screenGrab.devicePixelRatio();
    // For a screen whose left edge is at 1920 with a ratio of 2, a global x of 1930 reads pixel
    // column 20.
    const QPoint point(qRound((x - m_screenOrigin.x()) * ratio), qRound((y - m_screenOrigin.y()) * ratio));
    if (!m_screenGrab.valid(point))
        return QColor();
    return m_screenGrab.pixelColor(point);
}

QVariantMap QuickTestTools::frameMargins(QWindow* window) const
{
    if (!window)
        return {};
    const QMargins margins = window->frameMargins();
    return {{QStringLiteral("left"), margins.left()},
            {QStringLiteral("top"), margins.top()},
            {QStringLiteral("right"), margins.right()},
            {QStringLiteral("bottom"), margins.bottom()}};
}

QObject* QuickTestTools::stringListModel(const QStringList& strings) const
{
    auto* model = new QStringListModel(strings);
    // The model has no parent; the script engine's garbage collector deletes it once no script
    // refers to it.
    QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
    return model;
}

QVariantMap QuickTestTools::parseXml(const QString& text) const
{
    QXmlStreamReader reader(text);
    QVariantList elements;
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            QVariantList attributes;
            // The explicit QVariant keeps each name and value pair nested; appending a bare
            // QVariantList would join its two strings to the outer list. Namespace declarations
            // are not among the attributes, because the reader reports them separately.
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                attributes.append(QVariant(
                    QVariantList{attribute.qualifiedName().toString(), attribute.value().toString()}));
            // The depth is that before the element opens, so the root has 0: in
            // <a><b/><c><d/></c></a> the elements get 0, 1, 1 and 2. An empty element also gives
            // an end token, which keeps the count balanced.
            elements.append(QVariantMap{{QStringLiteral("name"), reader.name().toString()},
                                        {QStringLiteral("namespaceUri"), reader.namespaceUri().toString()},
                                        {QStringLiteral("depth"), depth},
                                        {QStringLiteral("attributes"), attributes}});
            ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // An error also ends the loop above; the elements read up to it are dropped.
    if (reader.hasError())
        return {{QStringLiteral("error"), reader.errorString()}};
    return {{QStringLiteral("elements"), elements}};
}

int QuickTestTools::allWindowCount() const
{
    return static_cast<int>(QGuiApplication::allWindows().size());
}

QStringList QuickTestTools::allWindowNames() const
{
    QStringList names;
    const QWindowList windows = QGuiApplication::allWindows();
    for (const QWindow* window : windows) {
        // Empty parts keep their separating spaces, so a window without an object name shows two
        // spaces before its title.
        names.append(QString::fromLatin1(window->metaObject()->className()) + QLatin1Char(' ') +
                     window->objectName() + QLatin1Char(' ') + window->title());
    }
    return names;
}

QVariant QuickTestTools::packedPoints(const QJSValue& points) const
{
    QList<QPointF> out;
    // A value without a length, such as undefined, counts as 0 and gives an empty list.
    const quint32 n = points.property(QStringLiteral("length")).toUInt();
    out.reserve(n);
    for (quint32 i = 0; i < n; ++i) {
        const QJSValue point = points.property(i);
        // Script number conversion applies: the string "3" becomes 3 and null becomes 0.
        out.append(QPointF(point.property(QStringLiteral("x")).toNumber(),
                           point.property(QStringLiteral("y")).toNumber()));
    }
    return PackedPoints::toVariant(std::move(out));
}

bool QuickTestTools::expectMessage(const QString& level, const QString& pattern)
{
    // Only the three named levels are taken; any other text, "critical" included, answers false
    // and expects nothing.
    QtMsgType type = QtInfoMsg;
    if (level == QLatin1String("debug"))
        type = QtDebugMsg;
    else if (level == QLatin1String("warning"))
        type = QtWarningMsg;
    else if (level != QLatin1String("info"))
        return false;
    const QRegularExpression expression(pattern);
    if (!expression.isValid())
        return false;
    // The expression is not anchored, so it matches anywhere in the message unless the pattern has
    // ^ and $.
    QTest::ignoreMessage(type, expression);
    return true;
}

QString QuickTestTools::missingGlyphs(const QString& text, const QString& family, int pixelSize) const
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    QString missing;
    std::set<char32_t> seen;
    // Goes by code points rather than UTF-16 units, so a character outside the basic plane is
    // tested as one and not as two surrogates.
    for (const char32_t ch : text.toUcs4()) {
        const QString one = QString::fromUcs4(&ch, 1);
        // The insertion comes first in the condition, so each code point is laid out at most once,
        // however often the text repeats it.
        if (!seen.insert(ch).second || one.trimmed().isEmpty() || QChar::category(ch) == QChar::Other_Control)
            continue;
        // Each character is laid out alone, so that a missing one cannot hide behind its
        // neighbours. The layout has glyph runs only after a line has been created.
        QTextLayout layout(one, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        // A character that no fallback font draws is laid out as glyph 0,
        // the font's missing-glyph box.
        bool drawn = false;
        // One glyph other than 0 in any run is enough; a layout without glyph runs counts as
        // missing.
        for (const QGlyphRun& run : layout.glyphRuns()) {
            for (const quint32 index : run.glyphIndexes())
                drawn = drawn || index != 0;
        }
        if (!drawn)
            missing += one;
    }
    return missing;
}

QString QuickTestTools::resourceCharacters(const QString& folder, const QStringList& nameFilters) const
{
    std::set<char32_t> found;
    QDirIterator it(folder, nameFilters, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // A file that cannot be opened is passed over without a message.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The files are read as UTF-8; bytes that are not valid UTF-8 turn into U+FFFD, which then
        // appears in the result.
        for (const char32_t ch : QString::fromUtf8(file.readAll()).toUcs4()) {
            if (ch > 0x7f)
                found.insert(ch);
        }
    }
    QString text;
    for (const char32_t ch : found)
        text += QString::fromUcs4(&ch, 1);
    return text;
}
