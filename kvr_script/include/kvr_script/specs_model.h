#pragma once

#include "kvr_script_global.h"

#include <QAbstractListModel>
#include <QList>

namespace kvr::scr {

class spec;

// A list of script spectra, one row each, with a check box that shows or
// hides its spectrum. The spectra are not owned: a spectrum leaves the list
// when it announces its deletion.
class KVR_SCRIPT_EXPORT specs_model : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit specs_model(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Name, colour as a solid brush, and visibility as the check state.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The check state shows or hides the spectrum.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

public slots:
    void add_spec(kvr::scr::spec* spectrum);

signals:
    void show_spec(kvr::scr::spec* spectrum);
    void hide_spec(kvr::scr::spec* spectrum);

private slots:
    void visibility_spec_chagned();

private:
    // Removes the row of a spectrum announcing its deletion, from any thread.
    void deleting_spec(const QObject* spectrum);
    void remove(const QObject* spectrum);
    qsizetype row_of(const QObject* spectrum) const;

    QList<kvr::scr::spec*> m_specs;
};

} // namespace kvr::scr

Q_DECLARE_METATYPE(kvr::scr::specs_model*)
