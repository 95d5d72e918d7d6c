import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder's controls and its Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// Page "Кэш" of the maintenance window: the size of the prepared 3D-model
// cache, its limit (each change by the user is written to the service at
// once) and the buttons that inspect and clear it and the memory caches; the
// cache buttons wait while a cache job runs. The texts and the limit scroll in
// a view that is never taller than they are; the buttons and the bar of a
// running job stay below it, in view at any height of the window.
Item {
    id: page

    property var maintenance: null
    property bool cacheBusy: false

    // "1.5" for 1572864 bytes: mebibytes with exactly one decimal place.
    function megabytes(bytes) {
        const value = Number(bytes)
        return (isFinite(value) ? value / 1048576 : 0).toFixed(1)
    }

    ScrollView {
        id: cachePage

        objectName: "cachePage"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        // Plain bindings, not a layout: a layout of a hidden page drops the
        // size changes of its items.
        height: Math.max(0, Math.min(contentHeight + topPadding + bottomPadding,
                                     page.height - actions.height - Theme.scaled(14)))
        clip: true
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        ScrollBar.vertical: AppScrollBar {
            parent: cachePage
            x: cachePage.width - width
            y: cachePage.topPadding
            height: cachePage.availableHeight
        }

        ColumnLayout {
            width: cachePage.availableWidth
            spacing: Theme.scaled(14)

            AppLabel {
                objectName: "cacheSummary"
                Layout.fillWidth: true
                text: "Кэш подготовленных 3D-моделей: "
                      + page.megabytes(page.maintenance ? page.maintenance.cacheBytes : 0)
                      + " МБ, папок: " + (page.maintenance ? page.maintenance.cacheEntries : 0)
                font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
            }

            AppLabel {
                objectName: "cacheExplanation"
                Layout.fillWidth: true
                text: "При превышении лимита удаляются старые неиспользуемые модели. Открытые модели защищены до "
                      + "закрытия проекта, поэтому кэш может временно превышать лимит. Исходные модели и записи "
                      + "проекта сохраняются."
                color: Theme.secondaryTextColor
                wrapMode: Text.WordWrap
            }

            RowLayout {
                spacing: Theme.scaled(8)

                AppLabel {
                    text: "Лимит, МБ"
                }

                AppSpinBox {
                    id: limit
                    objectName: "cacheLimit"
                    from: 128
                    to: 16384
                    stepSize: 128
                    editable: true
                    wheelEnabled: true
                    Accessible.name: "Лимит кэша в мегабайтах"
                    onValueModified: {
                        if (page.maintenance)
                            page.maintenance.cacheLimitMb = value
                    }
                }

                // The spin box's own writes (typed text, steps) would replace a
                // plain binding on its value; this one keeps following the service.
                Binding {
                    target: limit
                    property: "value"
                    value: page.maintenance ? page.maintenance.cacheLimitMb : 1024
                }
            }
        }
    }

    Column {
        id: actions

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: cachePage.bottom
        anchors.topMargin: Theme.scaled(14)
        spacing: Theme.scaled(14)

        Flow {
            width: actions.width
            spacing: Theme.scaled(8)

            AppButton {
                objectName: "inspectCache"
                text: "Обновить размер"
                enabled: !page.cacheBusy
                onClicked: page.maintenance.inspectCache()
            }
            AppButton {
                objectName: "clearUnusedCache"
                text: "Очистить неиспользуемое"
                enabled: !page.cacheBusy
                onClicked: page.maintenance.clearUnusedCache()
            }
            AppButton {
                objectName: "clearMemoryCache"
                text: "Очистить кэш в памяти"
                onClicked: page.maintenance.clearMemoryCache()
            }
        }

        AppProgressBar {
            objectName: "cacheProgress"
            width: actions.width
            indeterminate: true
            visible: page.cacheBusy
        }
    }
}
