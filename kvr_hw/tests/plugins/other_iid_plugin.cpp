// A Qt plug-in of another kind.
#include <QObject>

namespace {

class other_iid_plugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "kavrel.other" FILE "plugin.json")
};

} // namespace

#include "other_iid_plugin.moc"
