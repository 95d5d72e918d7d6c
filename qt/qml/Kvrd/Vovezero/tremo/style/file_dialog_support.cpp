#include "file_dialog_support.h"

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

QQuickItem* itemOfType(QQuickItem* item, const QByteArray& className, int depth)
{
    if (!item || depth > 32)
        return nullptr;
    if (item->inherits(className.constData()))
        return item;
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = itemOfType(child, className, depth + 1))
            return found;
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
    if (!popup)
        return nullptr;
    const QByteArray name = className.toLatin1();
    for (const char* part : {"header", "contentItem", "footer"}) {
        if (QQuickItem* found = itemOfType(qvariant_cast<QQuickItem*>(popup->property(part)), name, 0)) {
            QQmlEngine::setObjectOwnership(found, QQmlEngine::CppOwnership);
            return found;
        }
    }
    return nullptr;
}

} // namespace vovezero
