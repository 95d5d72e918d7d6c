#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// FileDialogSupport (a singleton of Kvrd.Vovezero): what the program's file
// and folder dialogs share, one per engine: the folder used last in this run,
// in which a dialog opens when no project is open, and the popup through which
// Qt Quick draws an open dialog of QtQuick.Dialogs, which those types do not
// show, so that the dialog can take the Theme's palette. GUI thread only.
namespace vovezero {

class FileDialogSupport : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl lastFolder READ lastFolder WRITE setLastFolder NOTIFY lastFolderChanged FINAL)

public:
    explicit FileDialogSupport(QObject* parent = nullptr);

    QUrl lastFolder() const;
    void setLastFolder(const QUrl& folder);

    // The popup that shows `dialog` (a dialog of QtQuick.Dialogs) while it is
    // open with Qt Quick's own implementation; null while it is closed, for a
    // native dialog and for anything else.
    Q_INVOKABLE QObject* implementationPopup(QObject* dialog) const;

    // The first item of that popup's header, content or footer (depth first)
    // whose type is or derives from the C++ class `className`; null for none.
    Q_INVOKABLE QObject* implementationItem(QObject* popup, const QString& className) const;

    // The same for the item whose objectName is `objectName`.
    Q_INVOKABLE QObject* implementationNamedItem(QObject* popup, const QString& objectName) const;

    // The local file that `name`, typed into a save dialog standing in
    // `folder`, names: `name` taken as a path relative to the folder, or for
    // itself when absolute; empty for an empty name or a folder that is not
    // local. Unlike Qt's own reading, "#", "?" and "%" stay part of the name.
    Q_INVOKABLE QUrl fileInFolder(const QUrl& folder, const QString& name) const;

    // Whether `file` names a local file that exists (a folder is none), the
    // file a save to it would replace.
    Q_INVOKABLE bool existingFile(const QUrl& file) const;

    // The last name of the local path `url` names ("/" for the root), as the
    // user reads it; empty for a URL that is not local.
    Q_INVOKABLE QString fileNameOf(const QUrl& url) const;

signals:
    void lastFolderChanged();

private:
    QUrl m_lastFolder;
};

} // namespace vovezero
