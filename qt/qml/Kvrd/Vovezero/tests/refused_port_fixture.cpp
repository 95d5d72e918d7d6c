/*
 * Registers the fixture as a QML type and passes on the port number of the object it holds.
 */
#include "refused_port_fixture.h"

#include "zevaziru_refused_port.h"

#include <QtQml/qqml.h>

namespace {

void registerRefusedPortFixture()
{
    qmlRegisterType<RefusedPortFixture>("Kvrd.Vovezero.Testing", 1, 0, "RefusedPortFixture");
}

} // namespace

// Runs while static objects are initialised, so tests can import the type without a call from
// main.
Q_CONSTRUCTOR_FUNCTION(registerRefusedPortFixture)

RefusedPortFixture::RefusedPortFixture(QObject* parent)
    : QObject(parent), m_port(std::make_unique<Zevaziru_refused_port>())
{
}

// Defined here because unique_ptr needs the complete type to delete the port.
RefusedPortFixture::~RefusedPortFixture() = default;

int RefusedPortFixture::port() const
{
    return m_port->port();
}
