import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder's controls and its Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// Page "Кэш" of the maintenance window: the size of the prepared 3D-model
// cache, its limit (each change by the user is written to the service at
// once) and the buttons that inspect and clear it and the memory caches; the
// cache buttons wait while a cache job runs.
ScrollView {
    id: cachePage

    property var maintenance: null
    property bool cacheBusy: false

    // "1.5" for 1572864 bytes: mebibytes with exactly one decimal place.
    function megabytes(bytes) {
        const value = Number(bytes)
        return (isFinite(value) ? value / 1048576 : 0).toFixed(1)
    }

    objectName: "cachePage"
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
                  + cachePage.megabytes(cachePage.maintenance ? cachePage.maintenance.cacheBytes : 0)
                  + " МБ, папок: " + (cachePage.maintenance ? cachePage.maintenance.cacheEntries : 0)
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
                    if (cachePage.maintenance)
                        cachePage.maintenance.cacheLimitMb = value
                }
            }

            // The spin box's own writes (typed text, steps) would replace a
            // plain binding on its value; this one keeps following the service.
            Binding {
                target: limit
                property: "value"
                value: cachePage.maintenance ? cachePage.maintenance.cacheLimitMb : 1024
            }
        }

        Flow {
            Layout.fillWidth: true
            spacing: Theme.scaled(8)

            AppButton {
                objectName: "inspectCache"
                text: "Обновить размер"
                enabled: !cachePage.cacheBusy
                onClicked: cachePage.maintenance.inspectCache()
            }
            AppButton {
                objectName: "clearUnusedCache"
                text: "Очистить неиспользуемое"
                enabled: !cachePage.cacheBusy
                onClicked: cachePage.maintenance.clearUnusedCache()
            }
            AppButton {
                objectName: "clearMemoryCache"
                text: "Очистить кэш в памяти"
                onClicked: cachePage.maintenance.clearMemoryCache()
            }
        }

        AppProgressBar {
            objectName: "cacheProgress"
            Layout.fillWidth: true
            indeterminate: true
            visible: cachePage.cacheBusy
        }
    }
}
