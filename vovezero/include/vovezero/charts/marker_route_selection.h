#pragma once

// MarkerRouteSelection ("MarkerRouteSelection" of Kvrd.Charts 1.0): the
// selection model of the bulk marker window over a snapshot of the route
// rows, kept in arrays so that a tick or a rebuild over a route of ten
// thousand rows is a pass over them rather than script maps rebuilt per
// change. The window reads the rows once per rebuild in script (each row's
// key and parent key as text, the adapter's point test and the route
// panel's expansion) and hands them here together with the rows themselves.
//
// Its published maps (rows by key, point totals, point keys, ancestors, the
// three selections, their check states and the expansion per tab) are
// prototype-free script objects made when first read after a change, with
// their keys inserted in the order the window's script gave them before, so
// that they enumerate alike. Each change emits, per kind, the selection, the
// count and then the states, and `revision` last.
//
// Kinds: 0 "harmonic", 1 "harmonicBand", 2 "band". Row flags: 1 the row is a
// point row, 2 its own `expanded` is true, 4 its `key` is falsy.
//
// Threads. GUI thread only.

#include "vovezero/charts/marker_route_view_model.h"

#include <QHash>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>

class MarkerRouteSelection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJSValue routeRowsByKey READ routeRowsByKey NOTIFY routeChanged)
    Q_PROPERTY(QJSValue rowTotalPointCounts READ rowTotalPointCounts NOTIFY routeChanged)
    Q_PROPERTY(QJSValue rowPointKeysByKey READ rowPointKeysByKey NOTIFY routeChanged)
    Q_PROPERTY(QJSValue pointAncestorKeysByKey READ pointAncestorKeysByKey NOTIFY routeChanged)

    Q_PROPERTY(QJSValue selectedPointKeys READ harmonicKeys NOTIFY harmonicKeysChanged)
    Q_PROPERTY(QJSValue harmonicBandSelectedPointKeys READ harmonicBandKeys NOTIFY harmonicBandKeysChanged)
    Q_PROPERTY(QJSValue bandSelectedPointKeys READ bandKeys NOTIFY bandKeysChanged)
    Q_PROPERTY(int selectedPointCount READ harmonicCount NOTIFY harmonicCountChanged)
    Q_PROPERTY(int harmonicBandSelectedPointCount READ harmonicBandCount NOTIFY harmonicBandCountChanged)
    Q_PROPERTY(int bandSelectedPointCount READ bandCount NOTIFY bandCountChanged)
    Q_PROPERTY(QJSValue rowSelectionStates READ harmonicStates NOTIFY harmonicStatesChanged)
    Q_PROPERTY(
        QJSValue harmonicBandRowSelectionStates READ harmonicBandStates NOTIFY harmonicBandStatesChanged)
    Q_PROPERTY(QJSValue bandRowSelectionStates READ bandStates NOTIFY bandStatesChanged)

    Q_PROPERTY(QJSValue harmonicExpandedByKey READ harmonicExpansion NOTIFY harmonicExpansionChanged)
    Q_PROPERTY(
        QJSValue harmonicBandExpandedByKey READ harmonicBandExpansion NOTIFY harmonicBandExpansionChanged)
    Q_PROPERTY(QJSValue bandExpandedByKey READ bandExpansion NOTIFY bandExpansionChanged)

    Q_PROPERTY(MarkerRouteViewModel* harmonicRouteViewModel READ harmonicViewModel CONSTANT)
    Q_PROPERTY(MarkerRouteViewModel* harmonicBandRouteViewModel READ harmonicBandViewModel CONSTANT)
    Q_PROPERTY(MarkerRouteViewModel* bandRouteViewModel READ bandViewModel CONSTANT)

    // Incremented after every change of the route or of a selection.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    static constexpr int kinds = 3;

    explicit MarkerRouteSelection(QObject* parent = nullptr);
    ~MarkerRouteSelection() override;

    // Takes a new route: `rows` is the script array of the rows, the lists
    // hold per row its key and parent key as text and its flags (script
    // arrays, read as a QStringList and a QList<int> would be). Rebuilds
    // the totals, point keys and ancestors, then each kind's selection from
    // its keys (as rebuildStates), with one revision for the whole.
    Q_INVOKABLE void setRoute(const QJSValue& rows, const QJSValue& keys, const QJSValue& parentKeys,
                              const QJSValue& flags);

    // The kind's selection, filtered to the point rows, with its count and
    // check states, from its current keys.
    Q_INVOKABLE void rebuildStates(int kind);
    // The same from the keys of `source` whose value is exactly true.
    Q_INVOKABLE void commitSelection(int kind, const QJSValue& source);
    // Ticks or unticks every point at or below the row; false (and no
    // change) when there is none.
    Q_INVOKABLE bool setRowSelected(const QString& rowKey, bool selected, int kind);

    Q_INVOKABLE int rowCheckState(const QString& rowKey, int kind) const;
    Q_INVOKABLE bool pointSelected(const QString& key, int kind) const;
    Q_INVOKABLE QJSValue pointKeysInside(const QString& rowKey) const;
    // Indices of the point rows ticked in the kind (any kind for -1), in
    // route order.
    Q_INVOKABLE QList<int> selectedRowIndices(int kind) const;
    // The row of the key (the last one of that key), or null.
    Q_INVOKABLE QJSValue routeRow(const QString& key) const;
    // The row's parent key as text; empty without a row or a parent.
    Q_INVOKABLE QString parentKeyOf(const QString& key) const;
    // {valid, missingCount, invalidCount} of the kind's ticked points over
    // `ranges` (row key to {from, to}), each point taking its own range or
    // its nearest ancestor's.
    Q_INVOKABLE QJSValue rangeValidation(int kind, const QJSValue& ranges) const;

    // Completes each tab's expansion with the rows' own (every row when
    // resetMissing) and refills the three view models.
    Q_INVOKABLE void rebuildViewModels(bool resetMissing);
    Q_INVOKABLE void rebuildViewModel(int kind);
    // Flips the expansion of the row shown at a position and refills the
    // kind's view model; nothing outside or for a row with a falsy key.
    Q_INVOKABLE void toggleExpanded(int kind, int visibleIndex);

    QJSValue routeRowsByKey() const;
    QJSValue rowTotalPointCounts() const;
    QJSValue rowPointKeysByKey() const;
    QJSValue pointAncestorKeysByKey() const;
    QJSValue harmonicKeys() const { return keysOf(0); }
    QJSValue harmonicBandKeys() const { return keysOf(1); }
    QJSValue bandKeys() const { return keysOf(2); }
    int harmonicCount() const { return m_selections[0].count; }
    int harmonicBandCount() const { return m_selections[1].count; }
    int bandCount() const { return m_selections[2].count; }
    QJSValue harmonicStates() const { return statesOf(0); }
    QJSValue harmonicBandStates() const { return statesOf(1); }
    QJSValue bandStates() const { return statesOf(2); }
    QJSValue harmonicExpansion() const { return expansionOf(0); }
    QJSValue harmonicBandExpansion() const { return expansionOf(1); }
    QJSValue bandExpansion() const { return expansionOf(2); }
    MarkerRouteViewModel* harmonicViewModel() const { return m_viewModels[0]; }
    MarkerRouteViewModel* harmonicBandViewModel() const { return m_viewModels[1]; }
    MarkerRouteViewModel* bandViewModel() const { return m_viewModels[2]; }
    int revision() const { return m_revision; }

signals:
    void routeChanged();
    void harmonicKeysChanged();
    void harmonicBandKeysChanged();
    void bandKeysChanged();
    void harmonicCountChanged();
    void harmonicBandCountChanged();
    void bandCountChanged();
    void harmonicStatesChanged();
    void harmonicBandStatesChanged();
    void bandStatesChanged();
    void harmonicExpansionChanged();
    void harmonicBandExpansionChanged();
    void bandExpansionChanged();
    void revisionChanged();

private:
    // Distinct keys of the route, in order of first appearance.
    struct Entry
    {
        QString key;
        int lastRow = -1; // the row that routeRowsByKey gives
        int firstRow = -1;
        int total = 0;        // point rows at or below
        QList<int> pointKeys; // entries of those point rows, in route order
        bool hasAncestors = false;
        QList<int> ancestors; // entries from the point up to its root
    };

    // Keys ticked in one kind, in the order they were ticked, and the
    // check state of every entry.
    struct Selection
    {
        QStringList order;
        QSet<QString> keys;
        int count = 0;
        QList<qint8> states;
    };

    // A tab's expansion: keys in order of insertion (rows that left the
    // route included).
    struct Expansion
    {
        QStringList order;
        QHash<QString, bool> expanded;
        // Per entry of the route `generation`: -1 no entry, else the value.
        QList<qint8> byEntry;
        int generation = -1;
    };

    static int kindOf(int kind) { return kind == 1 || kind == 2 ? kind : 0; }
    int entryOf(const QString& key) const { return m_index.value(key, -1); }
    bool pointEntry(int entry) const;
    void applySelection(int kind, QStringList order, bool bump = true);
    void publishSelection(int kind, bool countChanged, bool bump);
    void carryExpansions(const QStringList& oldKeys, const QList<int>& oldRowEntry, qsizetype oldEntryCount,
                         int oldGeneration);
    void syncExpansion(int kind);
    void emitExpansionChanged(int kind);
    void bumpRevision();
    QList<MarkerRouteViewModel::Element> visibleElements(int kind);
    QJSValue newMap() const;
    QJSValue keysOf(int kind) const;
    QJSValue statesOf(int kind) const;
    QJSValue expansionOf(int kind) const;
    QJSValue keyArray(const QList<int>& entries) const;

    QJSValue m_rows;
    QStringList m_keys;
    QStringList m_parentKeys;
    QList<int> m_flags;
    QList<int> m_rowEntry;    // per row, its entry
    QList<int> m_parentEntry; // per row, the entry of its parent key; -1 for none
    int m_generation = 0;     // incremented by every setRoute
    QList<Entry> m_entries;
    QList<int> m_ancestorOrder; // point entries in order of first appearance
    QHash<QString, int> m_index;
    std::array<Selection, kinds> m_selections;
    std::array<Expansion, kinds> m_expansions;
    std::array<MarkerRouteViewModel*, kinds> m_viewModels{};
    int m_revision = 0;

    // Published maps made on first read after a change.
    mutable QJSValue m_rowsByKeyValue;
    mutable QJSValue m_totalsValue;
    mutable QJSValue m_pointKeysValue;
    mutable QJSValue m_ancestorsValue;
    mutable std::array<QJSValue, kinds> m_keysValues;
    mutable std::array<QJSValue, kinds> m_statesValues;
    mutable std::array<QJSValue, kinds> m_expansionValues;
};
