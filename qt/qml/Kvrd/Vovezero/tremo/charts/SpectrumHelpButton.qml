import QtQuick
import "../style"

// The help button of a chart's title bar and the help text of the
// chart's controls, composed from fixed lines for the shown display.
AppHelpButton {
    id: helpButton

    // The chart (SpectrumChart).
    required property var chart

    objectName: "chartHelpButton"
    x: Math.max(5, chart.width - width - chart.buttonRightInset() - chart.legendRoom(8)
                   - (chart.closeButtonVisible ? chart.closeButton.width + 4 : 0))
    y: chart.buttonY(helpButton)
    z: 1001
    visible: chart.titleBarVisible && chart.helpButtonVisible
    densityMode: chart.densityMode
    helpTitle: "Управление графиком"
    helpText: chart.defaultHelpText()

    // The help of the chart's controls, from fixed lines: options are
    // cascade, cascadeMinimum, cascadeMaximum, wheelY, comparisons, markers
    // and multiAxis.
    function composeHelpText(options) {
        const o = options || ({})
        const plain = value => {
            const number = Number(value)
            return isFinite(number) ? String(number) : "0"
        }
        let lines
        if (o.cascade) {
            lines = ["Изометрия", "",
                     "ЛКМ с перетаскиванием – выбрать спектр и переместить маркер.",
                     "← / → – переместить маркер на соседний отсчёт.",
                     "X маркера + Enter – установить точную координату в диапазоне " + plain(o.cascadeMinimum)
                     + " … " + plain(o.cascadeMaximum) + ".",
                     "Shift + ЛКМ с перетаскиванием – выделить область масштаба по X/Y.",
                     "Колесо мыши над любой плоскостью – изменить масштаб по X.",
                     "ПКМ или Ctrl + ЛКМ с перетаскиванием – сдвинуть увеличенный график.",
                     "Двойной щелчок ЛКМ – сбросить масштаб.", "",
                     "Расстояние – изменить глубину между спектрами.",
                     "Приглушать остальные – выделить выбранный спектр.", "",
                     chart.comparisonHelpParagraph]
            return lines.join("\n")
        }
        lines = ["Наведение мыши – показать координаты.",
                 "← / → – переместить курсор на соседний отсчёт.",
                 "ЛКМ с перетаскиванием – выделить область масштаба по X/Y.",
                 "Колесо мыши – изменить масштаб" + (o.wheelY ? "." : " по X."),
                 "ПКМ или Ctrl + ЛКМ с перетаскиванием – сдвинуть увеличенный график.",
                 "Двойной щелчок ЛКМ – сбросить масштаб."]
        if (o.comparisons)
            lines.push("", chart.comparisonHelpParagraph)
        if (o.markers)
            lines.push("", "ПКМ по графику – открыть меню маркеров.",
                       "Полосовой маркер: выберите первый край через меню, затем щёлкните ЛКМ по второму краю. "
                       + "Esc – отменить.")
        if (o.multiAxis)
            lines.push("", "Двойной щелчок ЛКМ или ПКМ по заголовку спектра – открыть его в отдельном окне.")
        return lines.join("\n")
    }

    // The cascade display's range while it is loaded, else 0 … 1.
    function cascadeRange() {
        const display = chart.cascadeDisplay
        const lo = display ? Number(display.minimumFrequency) : NaN
        const hi = display ? Number(display.maximumFrequency) : NaN
        return display && display.loaded !== false && isFinite(lo) && isFinite(hi) ? [lo, hi] : [0, 1]
    }

    function defaultHelpText() {
        const range = chart.cascadeVisible ? cascadeRange() : [0, 1]
        return composeHelpText({ cascade: chart.cascadeVisible, cascadeMinimum: range[0], cascadeMaximum: range[1],
                                 wheelY: chart.wheelZoomYAxisEnabled, comparisons: chart.comparisonSpectraEnabled,
                                 markers: chart.markersEnabled, multiAxis: chart.multiAxisVisible })
    }
}
