// Qt Quick Test runner of the Kvrd.Vovezero module (setup: QuickTestSetup).
#include "quick_test_setup.h"

#include <QQmlExtensionPlugin>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

int main(int argc, char** argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    QuickTestSetup setup;
    return quick_test_main_with_setup(argc, argv, "vovezero_qml", KVR_QML_TEST_DIR, &setup);
}
