// The module settings document: its check and its saved form in the device
// element. The saved text comes from project files that may have been written
// elsewhere: it is bounded before parsing, checked in full, and kept unchanged
// (never applied) when it cannot be read.
#include "trellis_device.h"
#include "trellis_module_control.h"

#include <QDomDocument>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

namespace {

// Turns the settings document into a child element of the device element and back. load() starts
// from an empty document and adopts the saved text only if the element, its size, the JSON and
// validateDocument() all pass; otherwise it sets settingsError and fills preservedModuleElements.
// save() looks at that list first: when it is filled, its elements are written in place of the
// document. validateDocument() changes no member state and leaves adopting the candidate to its
// caller.
const QString kElement = QStringLiteral("trellisModules");
const QString kSchema = QStringLiteral("schemaVersion");
const QString kBinding = QStringLiteral("binding");
const QString kMembers = QStringLiteral("members");

} // namespace

// Checks from the outside in and stops at the first failure, whose text goes to error unless that
// is null. On success error is left untouched.
bool Trellis_device::validateDocument(const QJsonObject& candidate, QString* error) const
{
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    // The version must be a JSON number equal to 1: the string "1" fails isDouble(), unlike the
    // element's attribute, which is text.
    const QJsonValue schema = candidate.value(kSchema);
    if (!schema.isDouble() || schema.toDouble() != 1.0 || !candidate.value(kBinding).isObject() ||
        !candidate.value(kMembers).isArray() || candidate.value(kMembers).toArray().size() > maxMembers)
        return fail(tr("Unsupported or invalid module settings schema"));
    const QJsonObject binding = candidate.value(kBinding).toObject();
    const QJsonValue driver = binding.value(QStringLiteral("driver"));
    if (!driver.isString() || driver.toString() != QLatin1String("Trellis") ||
        binding.value(QStringLiteral("logicalDeviceId")) != QJsonValue(logicalId()))
        return fail(tr("Module settings belong to a different logical device"));
    for (auto it = candidate.begin(); it != candidate.end(); ++it)
        if (it.key() != kSchema && it.key() != kBinding && it.key() != kMembers)
            return fail(tr("Unknown settings document field"));
    // validateDesired() sees one entry at a time, so an id shared by two entries is caught here;
    // lookups by member id stop at the first match and would never reach the second.
    QSet<QString> seen;
    for (const QJsonValue& value : candidate.value(kMembers).toArray()) {
        if (!value.isObject())
            return fail(tr("Invalid member settings"));
        QString code;
        if (!Trellis_module_control::validateDesired(value.toObject(), &code))
            return fail(tr("Invalid saved member settings (%1)").arg(code));
        const QString id = value.toObject().value(QStringLiteral("memberId")).toString();
        if (seen.contains(id))
            return fail(tr("Duplicate member identity in module settings"));
        seen.insert(id);
    }
    // Measured on the compact form, which is also what save() writes, so a document accepted here
    // fits the limit that load() sets for the text.
    if (QJsonDocument(candidate).toJson(QJsonDocument::Compact).size() > maxDocumentBytes)
        return fail(tr("Module settings document is too large"));
    return true;
}

void Trellis_device::save(QDomElement& element)
{
    kvr::hw::adc::save(element);
    for (QDomElement child = element.firstChildElement(kElement); !child.isNull();) {
        const QDomElement next = child.nextSiblingElement(kElement);
        element.removeChild(child);
        child = next;
    }
    QDomDocument owner = element.ownerDocument();
    if (!preservedModuleElements.isEmpty()) {
        // The kept clones belong to the document they were loaded from, so each is imported with
        // its children before it joins this one.
        for (const QDomElement& kept : std::as_const(preservedModuleElements))
            element.appendChild(owner.importNode(kept, true));
        return;
    }
    QDomElement modules = owner.createElement(kElement);
    modules.setAttribute(kSchema, QStringLiteral("1"));
    modules.appendChild(
        owner.createTextNode(QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact))));
    element.appendChild(modules);
}

void Trellis_device::load(const QDomElement& element)
{
    // Inputs come only from topologies: the base's restored count is dropped.
    const int inputs = channel_count();
    kvr::hw::adc::load(element);
    set_channel_count(inputs);

    // Comes after the base load, as the new document is bound to logicalId(), which is saved with
    // the device element.
    document = emptyDocument();
    settingsError.clear();
    preservedModuleElements.clear();
    const QDomElement first = element.firstChildElement(kElement);
    if (first.isNull())
        return;

    QString checkError;
    // Two elements of this name are refused as a whole, not merged.
    bool readable = first.nextSiblingElement(kElement).isNull() && first.hasAttribute(kSchema) &&
                    first.attribute(kSchema) == QLatin1String("1");
    QJsonObject parsed;
    if (readable) {
        const QByteArray text = first.text().toUtf8();
        readable = text.size() <= maxDocumentBytes;
        if (readable) {
            QJsonParseError parseError;
            const QJsonDocument json = QJsonDocument::fromJson(text, &parseError);
            readable = parseError.error == QJsonParseError::NoError && json.isObject();
            if (readable) {
                parsed = json.object();
                readable = validateDocument(parsed, &checkError);
            }
        }
    }
    if (readable) {
        document = parsed;
        return;
    }
    // checkError is filled only by validateDocument(); a wrong version, an oversized text or
    // broken JSON gets the general message.
    settingsError = checkError.isEmpty() ? tr("Invalid or unsupported saved module settings") : checkError;
    for (QDomElement kept = first; !kept.isNull(); kept = kept.nextSiblingElement(kElement))
        preservedModuleElements.append(kept.cloneNode(true).toElement());
    qWarning("[Trellis][SETTINGS] %s", qPrintable(settingsError));
}
