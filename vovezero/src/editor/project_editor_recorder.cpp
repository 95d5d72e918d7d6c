/*
 * Answers which device models can be chosen and whether a model and identifier fit together. Both
 * public queries first ask the recorder object by method name at run time, and its answer is
 * final, even an empty one. A recorder that lacks the method, or a null one, leads to the built-in
 * rule or the driver list resource.
 */
#include "editor/project_editor_recorder.h"

#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QRegularExpression>

namespace vovezero::editor {

namespace {

// The signature must be in Qt's normalized form, without spaces, const or references, or the
// method is not found.
bool offers(const QObject* recorder, const char* signature)
{
    return recorder && recorder->metaObject()->indexOfMethod(signature) >= 0;
}

// A stream address "address:port::slot", port 1..65535, slot a non-negative integer.
bool isStreamAddress(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z0-9_.-]+):([0-9]{1,5})::([0-9]+)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    // Five digits always fit an int, but 99999 passes the pattern and fails the range check.
    const int port = match.captured(2).toInt();
    bool slotOk = false;
    // The pattern sets no limit on the slot's digits; the flag turns down a number too large for
    // an int.
    match.captured(3).toInt(&slotOk);
    return port >= 1 && port <= 65535 && slotOk;
}

} // namespace

QStringList parseDriverList(const QByteArray& text)
{
    QStringList models;
    const QStringList lines = QString::fromUtf8(text).split(u'\n');
    for (const QString& line : lines) {
        const QString model = line.trimmed();
        // Keeps the first of equal names and the order of the list.
        if (!model.isEmpty() && !models.contains(model))
            models.append(model);
    }
    return models;
}

QString configurationErrorRule(const QString& model, const QString& identifier)
{
    const QString trimmedModel = model.trimmed();
    if (trimmedModel.isEmpty())
        return QStringLiteral(
            "Выберите драйвер устройства. Автоматическая подстановка другого драйвера отключена.");
    // Other drivers get no identifier check. Blanks around the identifier are forgiven, and the
    // message quotes it as entered.
    if (trimmedModel == QLatin1String("Rivulet") && !isStreamAddress(identifier.trimmed()))
        return QStringLiteral("Для выбранного драйвера Rivulet нужен адрес в формате адрес:порт::слот. "
                              "Значение «%1» не является адресом Zevaziru. Если это W460, проверьте "
                              "модель устройства: в шаблоне W460 используется w410 с идентификатором 0.")
            .arg(identifier);
    return QString();
}

QStringList supportedDeviceModels(const QObject* recorder)
{
    if (offers(recorder, "supportedDeviceModels()")) {
        QStringList models;
        // A direct call fills the result before invokeMethod returns.
        QMetaObject::invokeMethod(const_cast<QObject*>(recorder), "supportedDeviceModels",
                                  Qt::DirectConnection, Q_RETURN_ARG(QStringList, models));
        return models;
    }
    // Read once per run, as the controller does.
    static const QStringList models = [] {
        QFile file(QString::fromLatin1(hardwareDriversResource));
        // An unreadable resource gives an empty list, which then stays for the rest of the run.
        return file.open(QIODevice::ReadOnly) ? parseDriverList(file.readAll()) : QStringList();
    }();
    return models;
}

QString deviceConfigurationError(const QObject* recorder, const QString& model, const QString& identifier)
{
    if (offers(recorder, "deviceConfigurationError(QString,QString)")) {
        QString text;
        QMetaObject::invokeMethod(const_cast<QObject*>(recorder), "deviceConfigurationError",
                                  Qt::DirectConnection, Q_RETURN_ARG(QString, text), Q_ARG(QString, model),
                                  Q_ARG(QString, identifier));
        return text;
    }
    return configurationErrorRule(model, identifier);
}

} // namespace vovezero::editor
