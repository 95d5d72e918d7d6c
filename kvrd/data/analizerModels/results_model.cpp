/*
 * Keeps a checkable tree of records, spectra and harmonic sets, and reports checks on spectra
 * through show_spec and hide_spec. Rows come either from a project tree, with spectra owned
 * elsewhere, or from JSON results, where the model creates the spectra and lists them in m_specs.
 * A spectrum row stores a raw pointer, so attached rows are registered per spectrum and their
 * pointers are zeroed when it is destroyed or released. Check changes enter through setData,
 * spread down to the children and are then summed up into the parents.
 */
#include "kvrd/data/analizerModels/results_model.h"

#include "kvrd/data/customTypes.h"
#include "kvrd/data/mainModel/main_model_item.h"

#include <kvr_core/analog_data.h>
#include <kvr_script/plot_spec_harm_row.h>
#include <kvr_script/spec.h>

#include <algorithm>

namespace kvrd::data::analizerModels {

namespace {

// A checkable row that a view does not select.
QStandardItem* checkRow(const QString& text)
{
    auto* row = new QStandardItem(text);
    row->setCheckable(true);
    row->setSelectable(false);
    return row;
}

} // namespace

results_model::results_model(kvrd::data::pointModels::points_model* model, QObject* parent)
    : QStandardItemModel(parent), points(model)
{
    // Rows are followed once attached, wherever they were built.
    connect(this, &QAbstractItemModel::rowsInserted, this, &results_model::rowsAttached);
}

results_model::~results_model()
{
    clear();
}

// Tests that the role is present, not that the pointer is non-null. A row whose spectrum is gone
// holds 0 and still counts as a spectrum row.
bool results_model::isSpectrumRow(const QStandardItem* item)
{
    return item && item->data(spectrumRole).isValid();
}

kvr::scr::spec* results_model::spectrumOf(const QStandardItem* item)
{
    if (!item)
        return nullptr;
    // Reverses holdSpectrum. A row without the role reads as 0 and gives null, so record and
    // harmonic rows need no special case.
    return reinterpret_cast<kvr::scr::spec*>(quintptr(item->data(spectrumRole).toULongLong()));
}

void results_model::emitFor(kvr::scr::spec* spectrum, int state)
{
    if (!spectrum)
        return;
    // PartiallyChecked emits nothing.
    if (state == Qt::Checked)
        emit show_spec(spectrum);
    else if (state == Qt::Unchecked)
        emit hide_spec(spectrum);
}

void results_model::holdSpectrum(QStandardItem* row, kvr::scr::spec* spectrum)
{
    // Must be called before the row is attached, because track looks for the pointer when
    // rowsInserted arrives and would not register the row otherwise.
    row->setData(QVariant::fromValue(quint64(reinterpret_cast<quintptr>(spectrum))), spectrumRole);
}

void results_model::appendHarmonicRows(QStandardItem* row, kvr::scr::spec* spectrum)
{
    if (!row || !spectrum)
        return;
    const int count = spectrum->harms_sets_count();
    for (int i = 0; i < count; ++i) {
        const kvr::scr::plot::spec::harm_row* set = spectrum->harms_set(unsigned(i));
        // A null set still gets a row, so that row i always stands for set i. set_checked_parent
        // relies on this when it passes the row number to harms_set.
        QStandardItem* setRow = checkRow(set ? set->name() : QString());
        setRow->setCheckState(set && set->is_visible() ? Qt::Checked : Qt::Unchecked);
        row->appendRow(setRow);
    }
}

// A subtree built while detached is announced only by its top rows, so track has to descend into
// the children itself.
void results_model::rowsAttached(const QModelIndex& parent, int first, int last)
{
    for (int row = first; row <= last; ++row)
        track(itemFromIndex(index(row, 0, parent)));
}

void results_model::track(QStandardItem* item)
{
    if (!item)
        return;
    if (kvr::scr::spec* spectrum = spectrumOf(item)) {
        QObject* key = spectrum;
        // Several rows may hold the same spectrum, so they are collected in a list, while the
        // destroyed signal is connected once. Persistent indexes keep pointing at the right rows
        // when others are inserted or removed.
        m_rows[key].append(QPersistentModelIndex(item->index()));
        if (!m_watch.contains(key)) {
            m_watch.insert(key,
                           connect(spectrum, &QObject::destroyed, this, [this, spectrum](QObject* object) {
                               // The spectrum is already being destroyed here, so its pointer
                               // serves only for comparison, and the lookup key is the QObject
                               // pointer that the signal delivers.
                               releaseOwn(spectrum);
                               spectrumDestroyed(object);
                           }));
        }
    }
    for (int row = 0; row < item->rowCount(); ++row)
        track(item->child(row, 0));
}

void results_model::spectrumDestroyed(QObject* spectrum)
{
    m_watch.remove(spectrum);
    const QList<QPersistentModelIndex> rows = m_rows.take(spectrum);
    for (const QPersistentModelIndex& row : rows) {
        // Writes 0 instead of removing the role, so isSpectrumRow still holds and the harmonic
        // rows below stay out of check propagation.
        if (QStandardItem* item = row.isValid() ? itemFromIndex(row) : nullptr)
            item->setData(QVariant::fromValue(quint64(0)), spectrumRole);
    }
}

void results_model::releaseOwn(kvr::scr::spec* spectrum)
{
    const auto found = std::find(m_specs.begin(), m_specs.end(), spectrum);
    if (found != m_specs.end())
        m_specs.erase(found);
}

// Drops the bookkeeping without touching the rows. Without the disconnects, spectra destroyed
// later would still call back into this model.
void results_model::forget()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_watch))
        disconnect(connection);
    m_watch.clear();
    m_rows.clear();
}

void results_model::set_root(kvrd::data::mainModel::main_model_item* root)
{
    clear();
    // clear() has removed the columns and the header too, so both are set up again before rows are
    // added.
    setColumnCount(1);
    setHorizontalHeaderItem(0, new QStandardItem(tr("records")));
    add_item(nullptr, root);
}

void results_model::add_item(QStandardItem* parent, kvrd::data::mainModel::main_model_item* node)
{
    if (!node)
        return;
    QStandardItem* row = checkRow(node->data(Qt::DisplayRole).toString());
    // The subtree is complete before the row is attached.
    for (int i = 0; i < node->rowCount(); ++i) {
        if (kvrd::data::mainModel::main_model_item* child = node->childNode(i))
            add_item(row, child);
    }
    // Debug records are added after the child nodes' rows, and before the row is attached, so one
    // rowsInserted covers them as well.
    if (node->nodeType == kvrd::customTypes::point)
        add_spec_items(row, node);
    (parent ? parent : invisibleRootItem())->appendRow(row);
}

void results_model::add_spec_items(QStandardItem* parent, kvrd::data::mainModel::main_model_item* point)
{
    if (!point)
        return;
    QStandardItem* target = parent ? parent : invisibleRootItem();
    // One row per QUuid, with the spectra of that entry below it. These spectra are not added to
    // m_specs, so clear() and clear_specs leave them alive.
    const QHash<QUuid, QList<kvr::scr::spec*>>& table = point->getDebugInfo();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        QStandardItem* record = checkRow(it.key().toString());
        for (kvr::scr::spec* spectrum : it.value()) {
            if (!spectrum)
                continue;
            QStandardItem* row = checkRow(spectrum->name());
            holdSpectrum(row, spectrum);
            appendHarmonicRows(row, spectrum);
            record->appendRow(row);
        }
        target->appendRow(record);
    }
}

QList<QModelIndex> results_model::add_spec_items(const QJsonArray& results)
{
    // Collects the new indexes in tree order: a record, then each spectrum followed by its
    // harmonic sets. One record with one spectrum of two sets gives four entries. Rows are only
    // appended here, so indexes gathered earlier keep their place.
    QList<QModelIndex> made;
    for (const QJsonValue& element : results) {
        const QJsonObject result = element.toObject();
        const QJsonObject recordOptions = result.value(QLatin1String("recordOptions")).toObject();
        const QJsonObject debug = result.value(QLatin1String("debugJSON")).toObject();
        const QJsonObject pointOptions = result.value(QLatin1String("pointOptions")).toObject();

        QStandardItem* record = checkRow(recordOptions.value(QLatin1String("recordFileName")).toString());
        appendRow(record);
        const QModelIndex recordIndex = record->index();
        made.append(recordIndex);
        // Options are filed under the record row only; lookUp finds them from the rows below it.
        m_records.insert(QPersistentModelIndex(recordIndex), recordOptions);
        m_pointOptions.insert(QPersistentModelIndex(recordIndex), pointOptions);

        const double rate = recordOptions.value(QLatin1String("playerRate")).toDouble(0.0);
        const QJsonArray specs = debug.value(QLatin1String("specs")).toArray();
        for (const QJsonValue& spec : specs) {
            if (!spec.isObject())
                continue;
            QStandardItem* row = add_spec_item(record, record->rowCount(), spec.toObject(), rate);
            made.append(row->index());
            // The sets are read from the spectrum after add_spec_item has passed it the JSON
            // state.
            appendHarmonicRows(row, spectrumOf(row));
            for (int i = 0; i < row->rowCount(); ++i)
                made.append(row->child(i, 0)->index());
        }
    }
    return made;
}

// These rows carry no options, so record_at and pointOptions_at return empty objects for them.
void results_model::add_records(const QJsonArray& records)
{
    for (const QJsonValue& element : records)
        appendRow(checkRow(element.toObject().value(QLatin1String("recordFileName")).toString()));
}

QStandardItem* results_model::add_spec_item(QStandardItem* parent, int idx, const QJsonObject& spec_object,
                                            double rate)
{
    // The channel owns the spectrum; the model releases the channel.
    auto* channel = new kvr::analog_data(rate);
    auto* spectrum = new kvr::scr::spec(kvr::math::spec::types::ausp, channel);
    m_specs.push_back(spectrum);
    // Comes before the name is read for the row text.
    spectrum->set_state(spec_object);

    auto* row = new QStandardItem(spectrum->name());
    row->setCheckable(true);
    holdSpectrum(row, spectrum);
    QStandardItem* target = parent ? parent : invisibleRootItem();
    // The index is clamped to the existing rows: with three rows, -1 inserts at 0 and 9 inserts at
    // 3. The row already holds its spectrum, so this insertion registers it.
    target->insertRow(std::clamp(idx, 0, target->rowCount()), row);
    return row;
}

kvr::scr::spec* results_model::spec_at(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return spectrumOf(itemFromIndex(index));
}

QJsonObject results_model::lookUp(const QMap<QPersistentModelIndex, QJsonObject>& table,
                                  const QModelIndex& index) const
{
    if (index.model() != this)
        return {};
    // Climbs from the index to the nearest ancestor with an entry, so a harmonic or spectrum row
    // yields the options of its record. An index with no such ancestor gives an empty object.
    for (QModelIndex at = index; at.isValid(); at = at.parent()) {
        const auto found = table.constFind(QPersistentModelIndex(at));
        if (found != table.constEnd())
            return *found;
    }
    return {};
}

QJsonObject results_model::record_at(const QModelIndex& index) const
{
    return lookUp(m_records, index);
}

QJsonObject results_model::pointOptions_at(const QModelIndex& index) const
{
    return lookUp(m_pointOptions, index);
}

// Entry point for check changes made through the model. The code below changes further rows with
// QStandardItem::setCheckState, which does not come back through this method, so the propagation
// does not restart for each row.
bool results_model::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole)
        return QStandardItemModel::setData(index, value, role);
    if (!index.isValid() || index.model() != this || !itemFromIndex(index))
        return false;
    QStandardItemModel::setData(index, value, role);
    const int state = value.toInt();
    // Emitted even when the state did not change.
    emitFor(spec_at(index), state);
    // Children come before the parent, because the parent's state is counted from rows that must
    // already be final.
    set_checked_children(index, Qt::CheckState(state));
    set_checked_parent(index);
    return true;
}

void results_model::set_checked_children(const QModelIndex& index, Qt::CheckState state)
{
    QStandardItem* item = index.model() == this ? itemFromIndex(index) : nullptr;
    // A spectrum's harmonic sets keep their own states.
    if (!item || isSpectrumRow(item))
        return;
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem* child = item->child(row, 0);
        // A child already in the wanted state is skipped with everything below it, so no signal is
        // repeated for that branch.
        if (!child || child->data(Qt::CheckStateRole).toInt() == int(state))
            continue;
        child->setCheckState(state);
        emitFor(spectrumOf(child), int(state));
        set_checked_children(child->index(), state);
    }
}

void results_model::set_checked_parent(const QModelIndex& index)
{
    QStandardItem* item = index.model() == this ? itemFromIndex(index) : nullptr;
    QStandardItem* parent = item ? item->parent() : nullptr;
    if (!parent)
        return;
    if (isSpectrumRow(parent)) {
        // A harmonic-set row: its set, if the spectrum and the set still exist.
        if (kvr::scr::spec* spectrum = spectrumOf(parent)) {
            // The row number is the set's index, as laid out by appendHarmonicRows.
            if (kvr::scr::plot::spec::harm_row* set = spectrum->harms_set(unsigned(index.row())))
                set->set_visible(item->data(Qt::CheckStateRole).toInt() == Qt::Checked);
        }
        // Stops here, so the visibility of harmonic sets never alters the check state of the
        // spectrum or of the rows above it.
        return;
    }
    int unchecked = 0;
    int partial = 0;
    int checked = 0;
    for (int row = 0; row < parent->rowCount(); ++row) {
        const QStandardItem* child = parent->child(row, 0);
        // A child without a check state fails the conversion and is left out of the count.
        bool ok = false;
        const int state = child ? child->data(Qt::CheckStateRole).toInt(&ok) : -1;
        if (!ok)
            continue;
        unchecked += state == Qt::Unchecked;
        partial += state == Qt::PartiallyChecked;
        checked += state == Qt::Checked;
    }
    // Mixed children give a partial parent: checked, unchecked, checked counts 2 and 1, so neither
    // test below matches. A single partial child has the same effect. The result is then passed up
    // level by level to the top.
    Qt::CheckState next = Qt::PartiallyChecked;
    if (partial == 0 && unchecked == 0)
        next = Qt::Checked;
    else if (partial == 0 && checked == 0)
        next = Qt::Unchecked;
    parent->setCheckState(next);
    set_checked_parent(parent->index());
}

void results_model::clear()
{
    // The connections go first, so the later destruction of the channels does not reach this
    // model. The rows go before the spectra, so no row is left with a pointer to a released one.
    forget();
    QStandardItemModel::clear();
    for (kvr::scr::spec* spectrum : m_specs) {
        // Deleting the channel takes the spectrum with it as its child; the spectrum is scheduled
        // directly only when it has no parent.
        if (QObject* channel = spectrum->parent())
            channel->deleteLater();
        else
            spectrum->deleteLater();
    }
    m_specs.clear();
    m_records.clear();
    m_pointOptions.clear();
}

// Hides the checked spectra at or below the item and releases those the model owns. The rows
// themselves stay, with their pointers set to 0.
void results_model::clear_specs(QStandardItem* item)
{
    if (!item)
        return;
    // Collected first: a receiver of hide_spec may change the rows.
    QList<QPersistentModelIndex> rows;
    QList<QStandardItem*> pending{item};
    while (!pending.isEmpty()) {
        QStandardItem* at = pending.takeFirst();
        if (spectrumOf(at) && at->index().isValid())
            rows.append(QPersistentModelIndex(at->index()));
        // Prepending the children in reverse gives top-down row order: for A and B, B goes in
        // first, then A in front of it. Unattached rows are passed over.
        for (int row = at->rowCount() - 1; row >= 0; --row) {
            if (QStandardItem* child = at->child(row, 0))
                pending.prepend(child);
        }
    }
    for (const QPersistentModelIndex& row : std::as_const(rows)) {
        QStandardItem* at = row.isValid() ? itemFromIndex(row) : nullptr;
        // Read again for each row, since a receiver or an earlier pass may have zeroed the pointer
        // in the meantime.
        kvr::scr::spec* spectrum = spectrumOf(at);
        if (!spectrum)
            continue;
        if (at->checkState() == Qt::Checked)
            emit hide_spec(spectrum);
        // Looked up after the signal: had a receiver destroyed the spectrum, releaseOwn would have
        // removed it from m_specs and the row is skipped.
        const auto own = std::find(m_specs.begin(), m_specs.end(), spectrum);
        if (own == m_specs.end())
            continue; // A debug-table spectrum: its node owns it.
        m_specs.erase(own);
        // No row hands it out from here on; the channel goes at the next turn.
        QObject* key = spectrum;
        // The watch ends here, so the rows holding this spectrum are zeroed below instead of by
        // spectrumDestroyed.
        disconnect(m_watch.take(key));
        const QList<QPersistentModelIndex> holders = m_rows.take(key);
        for (const QPersistentModelIndex& holder : holders) {
            if (QStandardItem* held = holder.isValid() ? itemFromIndex(holder) : nullptr)
                held->setData(QVariant::fromValue(quint64(0)), spectrumRole);
        }
        if (QObject* channel = spectrum->parent())
            channel->deleteLater();
        else
            spectrum->deleteLater();
    }
}

} // namespace kvrd::data::analizerModels
