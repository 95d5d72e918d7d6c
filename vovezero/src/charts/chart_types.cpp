/*
 * Makes the chart classes known to the meta-type system and to QML under the module Kvrd.Charts
 * 1.0. One function does all of it, in three forms: value types, types that QML can create, and
 * singletons made on demand by a factory.
 */
#include "vovezero/charts/chart_types.h"

#include "vovezero/charts/lazy_row_model.h"
#include "vovezero/charts/marker_route_selection.h"
#include "vovezero/charts/marker_route_view_model.h"
#include "vovezero/charts/packed_spectrum_points.h"
#include "vovezero/charts/prepared_spectrum_path.h"
#include "vovezero/charts/sample_line_item.h"
#include "vovezero/charts/sample_line_tools.h"
#include "vovezero/charts/series_tools.h"
#include "vovezero/charts/signal_polyline_item.h"
#include "vovezero/charts/spectrum_line_model.h"
#include "vovezero/charts/spectrum_path_cache.h"
#include "vovezero/charts/spectrum_tools_item.h"
#include "vovezero/charts/trend_series_item.h"
#include "vovezero/charts/trend_tools.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqml.h>

namespace vovezero::charts {

// Has to run before a QML document that imports Kvrd.Charts is loaded, or the import fails.
void registerChartTypes()
{
    // These two are plain values and not QML elements; registering them lets them travel in
    // variants and be found by name.
    qRegisterMetaType<PackedSpectrumPoints>("PackedSpectrumPoints");
    qRegisterMetaType<PreparedSpectrumPath>("PreparedSpectrumPath");
    qmlRegisterType<MarkerRouteSelection>("Kvrd.Charts", 1, 0, "MarkerRouteSelection");
    // QML may name this type and use its properties, but an attempt to create one fails with the
    // given message.
    qmlRegisterUncreatableType<MarkerRouteViewModel>("Kvrd.Charts", 1, 0, "MarkerRouteViewModel",
                                                     QStringLiteral("made by MarkerRouteSelection"));
    qmlRegisterType<SignalPolylineItem>("Kvrd.Charts", 1, 0, "SignalPolyline");
    qmlRegisterType<SampleLineItem>("Kvrd.Charts", 1, 0, "SampleLine");
    qmlRegisterType<SpectrumPathCache>("Kvrd.Charts", 1, 0, "SpectrumPathCache");
    qmlRegisterType<SpectrumLineModel>("Kvrd.Charts", 1, 0, "SpectrumLineModel");
    qmlRegisterType<SpectrumToolsItem>("Kvrd.Charts", 1, 0, "SpectrumTools");
    qmlRegisterType<TrendSeriesItem>("Kvrd.Charts", 1, 0, "TrendSeries");
    // The factory runs when the singleton is first used in an engine, and that engine then owns
    // the object.
    qmlRegisterSingletonType<SeriesTools>(
        "Kvrd.Charts", 1, 0, "SeriesTools",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new SeriesTools; });
    qmlRegisterType<LazyRowModel>("Kvrd.Charts", 1, 0, "LazyRowModel");
    // The factories differ in what they pass on: this one hands over the script engine, the next
    // one the QML engine.
    qmlRegisterSingletonType<SampleLineTools>(
        "Kvrd.Charts", 1, 0, "SampleLineTools",
        [](QQmlEngine*, QJSEngine* engine) -> QObject* { return new SampleLineTools(engine); });
    qmlRegisterSingletonType<TrendTools>(
        "Kvrd.Charts", 1, 0, "TrendTools",
        [](QQmlEngine* engine, QJSEngine*) -> QObject* { return new TrendTools(engine); });
}

} // namespace vovezero::charts
