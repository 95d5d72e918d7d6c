// The settings tree of a cluster with 1 and with 32 members: one state
// change builds it twice, once for the view's comparison (visibleSettings)
// and once when the view reads it (get_settings). The floor serialises the
// same modules snapshot to compact JSON; the tree's cost is reported as a
// ratio to it.
#include "trellis_device.h"

#include <kvr_core/device.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

namespace {

// Member i gets the id "sn:1000+i", the same id cluster() gives its saved entry, so observed state
// and override can be matched. The observed amplitude is 100 while the saved override says 250, so
// the two sides differ for every member.
QJsonObject liveMember(int i, const QString& selector)
{
    const QString id = QStringLiteral("sn:%1").arg(1000 + i);
    return QJsonObject{{"memberId", id},
                       {"connectionSelector", selector},
                       {"role", i == 0 ? "master" : "slave"},
                       {"configured", true},
                       {"stale", false},
                       {"capabilitiesCurrent", true},
                       {"capabilities", QJsonObject{{"dac", true}, {"tremo", true}, {"valueMask", 0x1f}}},
                       {"applyState", "ready"},
                       {"confirmedFields", QJsonObject{{"dac.enabled", true},
                                                       {"dac.stayOnDisconnect", true},
                                                       {"dac.mode", true},
                                                       {"dac.amplitudeMv", true},
                                                       {"dac.frequencyHz", true}}},
                       {"observed", QJsonObject{{"dac", QJsonObject{{"enabled", false},
                                                                    {"stayOnDisconnect", false},
                                                                    {"mode", 0},
                                                                    {"amplitudeMv", 100},
                                                                    {"frequencyHz", 50.0}}}}},
                       {"network", QJsonObject{{"dhcp", false},
                                               {"staticIp", "10.0.0.5"},
                                               {"staticGateway", "10.0.0.1"},
                                               {"staticMask", "255.255.255.0"},
                                               {"defaultIp", "192.168.1.100"},
                                               {"defaultGateway", "192.168.1.1"},
                                               {"defaultMask", "255.255.255.0"}}},
                       {"networkAddress", selector}};
}

// A stopped device whose last start had `members` selectors, with a
// snapshot of as many configured members, a saved override each and the DAC
// section of the master shown.
std::unique_ptr<Trellis_device> cluster(int members)
{
    // The order of the steps matters. start() is what stores the selector list, and stop() keeps
    // it. The snapshot has to follow stop(), because stopping a running device marks the members
    // of its snapshot stale and removes their capabilities, observed values and network data.
    auto d = std::make_unique<Trellis_device>();
    QStringList selectors;
    // Counting from 1 gives 32 distinct addresses; parseSelectors refuses the whole list if one
    // repeats.
    for (int i = 0; i < members; ++i)
        selectors.append(QStringLiteral("127.0.1.%1").arg(i + 1));
    // This launches the real acquisition thread, and the stop() below joins it before anything is
    // measured.
    d->start(selectors.join(u','), 0);
    d->stop();
    QJsonArray snapshot;
    QJsonArray saved;
    for (int i = 0; i < members; ++i) {
        snapshot.append(liveMember(i, selectors.at(i)));
        saved.append(QJsonObject{{"memberId", QStringLiteral("sn:%1").arg(1000 + i)},
                                 {"expectedSerial", QString::number(1000 + i)},
                                 {"connectionSelector", selectors.at(i)},
                                 {"dacResumePolicy", "manual"},
                                 {"dac", QJsonObject{{"amplitudeMv", 250}}}});
    }
    // The saved entries are placed into the device's own empty document, so its other keys keep
    // the values the device gives them.
    QJsonObject document = d->emptyDocument();
    document.insert("members", saved);
    d->importModuleSettings(document);
    d->acceptSnapshot(QJsonObject{{"members", snapshot}});
    d->kvr_device()->set_parameter(QStringLiteral("trellisSection"), QStringLiteral("dac"));
    // The member choice is stored under a key that ends in this device's logical id. The value
    // "sn:1000" is member 0, the master, which exists in both cluster sizes.
    d->kvr_device()->set_parameter(QStringLiteral("trellisMember/") + d->logicalId(),
                                   QStringLiteral("sn:1000"));
    return d;
}

// Floor times by member count, so the tree for 32 members is compared with the JSON for 32 members
// and not with that for one.
std::map<int64_t, double> g_floor_ns;

double nsPerIteration(const benchmark::State& state, std::chrono::steady_clock::duration elapsed)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
           double(state.iterations());
}

// Only stores its time for the other benchmark. The snapshot is fetched before the clock starts,
// so the loop covers building the document and writing the text.
void serialise_snapshot(benchmark::State& state)
{
    const auto d = cluster(int(state.range(0)));
    const QJsonObject snapshot = d->modulesSnapshot();
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QByteArray json = QJsonDocument(snapshot).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(json);
    }
    g_floor_ns[state.range(0)] = nsPerIteration(state, std::chrono::steady_clock::now() - begin);
}
BENCHMARK(serialise_snapshot)->Arg(1)->Arg(32);

// Each iteration stands for one state change and holds both builds, so the ratio covers the pair:
// 300 us here against a floor of 100 us gives 3. The settings object is new in each round, so
// get_settings never fills one that already has entries.
void settings_tree_per_change(benchmark::State& state)
{
    const auto d = cluster(int(state.range(0)));
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QJsonObject visible = d->visibleSettings();
        QJsonObject settings;
        d->get_settings(settings);
        benchmark::DoNotOptimize(visible);
        benchmark::DoNotOptimize(settings);
    }
    const double ns = nsPerIteration(state, std::chrono::steady_clock::now() - begin);
    // find() does not create an entry, unlike operator[]. Without a floor for this count the ratio
    // is left out and nothing is divided by zero.
    const auto floor = g_floor_ns.find(state.range(0));
    if (floor != g_floor_ns.end() && floor->second > 0)
        state.counters["ratio_to_floor"] = ns / floor->second;
}
BENCHMARK(settings_tree_per_change)->Arg(1)->Arg(32);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Set before the benchmarks run, because cluster() starts a device. The value names a loopback
    // port, and the whole process shares it.
    qputenv("KVR_ADC_DISCOVERY", "127.0.0.1:9");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
