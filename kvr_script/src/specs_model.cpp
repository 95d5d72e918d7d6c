/*
 * Presents spectra as a checkable list for Qt views, with the name as text, the colour as
 * foreground and visibility as the check mark. A change of visibility comes back from the
 * spectrum's own signal, which the model turns into show_spec or hide_spec and a dataChanged. The
 * model holds plain pointers and drops a row when its spectrum announces its deletion, moving that
 * work to its own thread if needed.
 */
#include "kvr_script/specs_model.h"

#include "kvr_script/ceps.h"
#include "kvr_script/spec.h"
#include "kvr_script/spec_humps.h"

#include <QBrush>
#include <QColor>
#include <QThread>

namespace kvr::scr {

namespace {

// The model by value too, so that QMetaType can make one with its default
// constructor; the pointers travel in queued signals.
void register_spectrum_types()
{
    qRegisterMetaType<kvr::scr::specs_model>("kvr::scr::specs_model");
    qRegisterMetaType<kvr::scr::specs_model*>("kvr::scr::specs_model*");
    qRegisterMetaType<kvr::scr::spec*>("kvr::scr::spec*");
    qRegisterMetaType<kvr::scr::spec_humps*>("kvr::scr::spec_humps*");
    qRegisterMetaType<kvr::scr::ceps*>("kvr::scr::ceps*");
}
// Runs during static initialisation, so the types are registered before the first queued signal
// needs them.
Q_CONSTRUCTOR_FUNCTION(register_spectrum_types)

} // namespace

specs_model::specs_model(QObject* parent) : QAbstractListModel(parent) {}

int specs_model::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_specs.size());
}

QVariant specs_model::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_specs.size())
        return {};
    const spec* s = m_specs.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return s->name();
    case Qt::ForegroundRole:
        // A colour of -65536 has the bits ffff0000 and shows as red. This QColor constructor
        // ignores the alpha byte.
        return QBrush(QColor(QRgb(static_cast<unsigned>(s->color()))));
    case Qt::CheckStateRole:
        return static_cast<int>(s->is_visible() ? Qt::Checked : Qt::Unchecked);
    default:
        return {};
    }
}

bool specs_model::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() < 0 || index.row() >= m_specs.size())
        return false;
    // No dataChanged is sent from here; it follows from visible_changed, which set_visible emits
    // only on a real change. A view passes Qt::Checked as 2, which reads as true.
    m_specs.at(index.row())->set_visible(value.toBool());
    return true;
}

Qt::ItemFlags specs_model::flags(const QModelIndex& index) const
{
    return QAbstractListModel::flags(index) | Qt::ItemIsUserCheckable;
}

void specs_model::add_spec(kvr::scr::spec* spectrum)
{
    if (!spectrum)
        return;
    const int row = static_cast<int>(m_specs.size());
    beginInsertRows(QModelIndex(), row, row);
    // A spectrum added twice takes two rows, and each of its two deleting connections removes one.
    m_specs.append(spectrum);
    // Direct, with the address: a spectrum going in another thread still
    // leaves the list, by a call queued here.
    QObject* key = spectrum;
    connect(
        spectrum, &kvr::math::spec::deleting, this, [this, key] { deleting_spec(key); },
        Qt::DirectConnection);
    connect(spectrum, &spec::visible_changed, this, &specs_model::visibility_spec_chagned);
    if (spectrum->is_visible())
        emit show_spec(spectrum);
    endInsertRows();
}

qsizetype specs_model::row_of(const QObject* spectrum) const
{
    // Compared as objects: a spectrum announcing its deletion is no longer a
    // complete kvr::scr::spec.
    for (qsizetype i = 0; i < m_specs.size(); ++i) {
        if (static_cast<const QObject*>(m_specs.at(i)) == spectrum)
            return i;
    }
    return -1;
}

void specs_model::remove(const QObject* spectrum)
{
    const qsizetype row = row_of(spectrum);
    // An unknown address is ignored, so a repeated announcement does no harm.
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row));
    m_specs.removeAt(row);
    endRemoveRows();
}

void specs_model::deleting_spec(const QObject* spectrum)
{
    // Rows may change only in the model's own thread, where the attached views read them.
    if (QThread::currentThread() == thread()) {
        remove(spectrum);
        return;
    }
    // The pointer serves purely as an address to compare, since the object may be gone when the
    // queued call runs.
    QMetaObject::invokeMethod(
        this, [this, spectrum] { remove(spectrum); }, Qt::QueuedConnection);
}

void specs_model::visibility_spec_chagned()
{
    // sender() is null when the slot is called directly; no row matches then and nothing is
    // emitted.
    const qsizetype row = row_of(sender());
    if (row < 0)
        return;
    spec* s = m_specs.at(row);
    if (s->is_visible())
        emit show_spec(s);
    else
        emit hide_spec(s);
    const QModelIndex at = index(static_cast<int>(row));
    emit dataChanged(at, at, {Qt::CheckStateRole});
}

} // namespace kvr::scr
