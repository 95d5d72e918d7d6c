#include "file_dialog_support.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QQuickItem>
#include <QWindow>

namespace vovezero {

namespace {

// A popup of Qt's dialog implementations (types derived from
// QQuickFileDialogImpl or QQuickFolderDialogImpl).
bool isImplementation(const QObject* object)
{
    if (!object->inherits("QQuickPopup"))
        return false;
    for (const QMetaObject* type = object->metaObject(); type; type = type->superClass()) {
        if (QByteArray(type->className()).endsWith("DialogImpl"))
            return true;
    }
    return false;
}

template <typename Match>
QQuickItem* itemWhere(QQuickItem* item, const Match& match, int depth)
{
    if (!item || depth > 32)
        return nullptr;
    if (match(item))
        return item;
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = itemWhere(child, match, depth + 1))
            return found;
    }
    return nullptr;
}

// The first item of the popup's header, content or footer that `match`
// takes, handed to script as Qt's.
template <typename Match>
QObject* popupItemWhere(QObject* popup, const Match& match)
{
    if (!popup)
        return nullptr;
    for (const char* part : {"header", "contentItem", "footer"}) {
        if (QQuickItem* found = itemWhere(qvariant_cast<QQuickItem*>(popup->property(part)), match, 0)) {
            QQmlEngine::setObjectOwnership(found, QQmlEngine::CppOwnership);
            return found;
        }
    }
    return nullptr;
}

} // namespace

FileDialogSupport::FileDialogSupport(QObject* parent) : QObject(parent) {}

QUrl FileDialogSupport::lastFolder() const
{
    return m_lastFolder;
}

void FileDialogSupport::setLastFolder(const QUrl& folder)
{
    if (folder == m_lastFolder)
        return;
    m_lastFolder = folder;
    emit lastFolderChanged();
}

QObject* FileDialogSupport::implementationPopup(QObject* dialog) const
{
    if (!dialog)
        return nullptr;
    // Qt makes the implementation on the first opening, as a child of the
    // dialog's helper, and hands it to the dialog's window when it shows it:
    // the one shown with the dialog's title is the dialog's.
    QList<QObject*> candidates = dialog->findChildren<QObject*>();
    if (auto* window = qvariant_cast<QWindow*>(dialog->property("parentWindow")))
        candidates += window->findChildren<QObject*>(Qt::FindDirectChildrenOnly);
    const QString title = dialog->property("title").toString();
    for (QObject* object : std::as_const(candidates)) {
        if (!isImplementation(object) || !object->property("visible").toBool() ||
            object->property("title").toString() != title)
            continue;
        // Handed to script, it stays Qt's.
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        return object;
    }
    return nullptr;
}

QObject* FileDialogSupport::implementationItem(QObject* popup, const QString& className) const
{
    const QByteArray name = className.toLatin1();
    return popupItemWhere(popup,
                          [&name](const QQuickItem* item) { return item->inherits(name.constData()); });
}

QObject* FileDialogSupport::implementationNamedItem(QObject* popup, const QString& objectName) const
{
    return popupItemWhere(popup,
                          [&objectName](const QQuickItem* item) { return item->objectName() == objectName; });
}

QUrl FileDialogSupport::fileInFolder(const QUrl& folder, const QString& name) const
{
    if (name.isEmpty() || !folder.isLocalFile())
        return {};
    return QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(name));
}

bool FileDialogSupport::existingFile(const QUrl& file) const
{
    if (!file.isLocalFile())
        return false;
    const QFileInfo info(file.toLocalFile());
    return info.exists() && !info.isDir();
}

QString FileDialogSupport::fileNameOf(const QUrl& url) const
{
    if (!url.isLocalFile())
        return {};
    const QString path = QDir::cleanPath(url.toLocalFile());
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

} // namespace vovezero
