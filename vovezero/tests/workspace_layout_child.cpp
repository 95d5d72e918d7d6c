// The forced-save test's child: loads the workspace controller over the test
// view of the UI module's test support, collapses the trends panel to the
// bottom edge and calls prepareForShutdown(); with the argument "twice" it
// then writes "sentinel" over the stored document through its own QSettings
// and calls prepareForShutdown() again. Prints "saved" and waits to be killed.
// Arguments: the test support folder, "once" or "twice".

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("KAVREL"));
    QCoreApplication::setApplicationName(QStringLiteral("kvrd-vovezero-forced-save"));
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    const QByteArray qml = "import QtQuick\n"
                           "import Kvrd.Vovezero\n"
                           "import \"" +
                           QUrl::fromLocalFile(args.at(1)).toString().toUtf8() +
                           "\"\n"
                           "Item {\n"
                           "    width: 1600; height: 1000\n"
                           "    property alias controller: controller\n"
                           "    FakeWorkspaceView { id: view; anchors.fill: parent }\n"
                           "    WorkspaceController { id: controller; view: view }\n"
                           "    Component.onCompleted: view.dockingController = controller\n"
                           "}\n";
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("file:///kvr-test/ForcedSave.qml")));
    std::unique_ptr<QObject> root(component.create());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 3;
    }
    QObject* controller = root->property("controller").value<QObject*>();
    const bool twice = args.at(2) == QLatin1String("twice");
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!controller->property("stateLoaded").toBool() || controller->property("transitioning").toBool())
            return;
        poll.stop();
        QMetaObject::invokeMethod(controller, "collapsePanels",
                                  Q_ARG(QVariant, QVariantList{QStringLiteral("trends")}),
                                  Q_ARG(QVariant, 2));
        QMetaObject::invokeMethod(controller, "prepareForShutdown");
        if (twice) {
            QSettings settings;
            settings.setValue(QStringLiteral("PanelLayout/stateJson"), QStringLiteral("sentinel"));
            settings.sync();
            QMetaObject::invokeMethod(controller, "prepareForShutdown");
        }
        std::puts("saved");
        std::fflush(stdout);
    });
    poll.start(10);
    return app.exec();
}
