#include "vovezero/results/series_point_reader.h"

#include <QJSEngine>

#include <private/qjsvalue_p.h>
#include <private/qv4arrayobject_p.h>
#include <private/qv4engine_p.h>
#include <private/qv4object_p.h>
#include <private/qv4scopedvalue_p.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vovezero {

namespace {

using namespace QV4;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The first reservation of an output list; it grows as points are made.
constexpr double firstReserve = 1 << 16;

// The reads of one member name over the records of a list, which mostly
// share one layout: an ordinary object of the layout met last reads the slot
// of its own data member of that name directly, as the engine's own read
// would; any other object (another layout, a member that is not its own data
// member, an exotic object) goes through the engine's read.
class MemberRead
{
public:
    explicit MemberRead(PropertyKey key) : m_key(key) {}

    ReturnedValue operator()(const Object* object)
    {
        Heap::Object* o = object->d();
        if (o->internalClass != m_layout) {
            m_layout = nullptr;
            if (o->vtable() == Object::staticVTable()) {
                const InternalClassEntry entry = o->internalClass->find(m_key);
                if (entry.isValid() && !entry.attributes.isAccessor()) {
                    m_layout = o->internalClass;
                    m_slot = entry.index;
                }
            }
            if (!m_layout)
                return object->get(m_key);
        }
        return o->propertyData(m_slot)->asReturnedValue();
    }

private:
    PropertyKey m_key;
    Heap::InternalClass* m_layout = nullptr;
    uint m_slot = 0;
};

// One call's walk: the engine, its scope, the output list with the member
// layout of a record {x, y}, and the engine's operations the script loop uses.
class Walk
{
public:
    Walk(ExecutionEngine* engine, double expected)
        : m_engine(engine), m_scope(engine), m_out(m_scope, engine->newArrayObject()), m_point(m_scope),
          m_value(m_scope), m_x(m_scope, engine->newIdentifier(QStringLiteral("x"))),
          m_y(m_scope, engine->newIdentifier(QStringLiteral("y"))), m_layout(m_scope)
    {
        // The layout of an object that got x and then y, as `{ x: a, y: b }`
        // makes it: the same member order and prototype.
        ScopedObject model(m_scope, engine->newObject());
        model->put(m_x, Value::fromDouble(0));
        model->put(m_y, Value::fromDouble(0));
        m_layout = model->internalClass();
        reserve(uint(std::clamp(expected, 16.0, firstReserve)));
    }

    Scope& scope() { return m_scope; }
    bool failed() const { return m_engine->hasException; }
    double count() const { return double(m_count); }

    // points.push({ x: x, y: y })
    void push(double x, double y)
    {
        m_point = m_engine->newObject(m_layout->d());
        m_point->setProperty(0, Value::fromDouble(x));
        m_point->setProperty(1, Value::fromDouble(y));
        if (m_count == m_capacity)
            reserve(m_capacity <= std::numeric_limits<uint>::max() / 2 ? 2 * m_capacity
                                                                       : std::numeric_limits<uint>::max());
        m_out->arrayPut(m_count, m_point);
        ++m_count;
    }

    // The list made so far, or undefined with the pending exception.
    QJSValue result()
    {
        if (failed())
            return QJSValue();
        m_out->setArrayLengthUnchecked(m_count);
        return QJSValuePrivate::fromReturnedValue(m_out->asReturnedValue());
    }

    // value[index] (getters, proxies and prototypes included); value is
    // neither null nor undefined.
    ReturnedValue element(const Value& value, uint index)
    {
        if (const Object* o = value.as<Object>())
            return o->get(index);
        ScopedObject boxed(m_scope, value.toObject(m_engine));
        return boxed ? boxed->get(index) : Encode::undefined();
    }

    // The parser's toNumber: Number(value), NaN where it throws.
    double number(const Value& value)
    {
        if (value.isNumber())
            return value.asDouble();
        const double n = value.toNumber();
        if (m_engine->hasException) {
            m_engine->catchException();
            return nan;
        }
        return n;
    }

    // `typeof v === "number" ? v : toNumber(v)`
    double numberOf(const Value& value) { return value.isNumber() ? value.asDouble() : number(value); }

    // The first of the named members of `object` that is neither undefined
    // nor null, read in order, or undefined.
    ReturnedValue firstSet(const Object* object, MemberRead* reads, int count)
    {
        for (int i = 0; i < count; ++i) {
            m_value = reads[i](object);
            if (failed() || !m_value->isNullOrUndefined())
                return m_value->asReturnedValue();
        }
        return Encode::undefined();
    }

    // Number(object.length); an array's own length is read in place.
    double length(const Object* object)
    {
        if (object->isArrayObject())
            return double(object->getLength());
        m_value = object->get(m_engine->id_length());
        return failed() ? nan : m_value->toNumber();
    }

    ExecutionEngine* engine() const { return m_engine; }

    // Room for the points of a list: as many as its elements (a list of the
    // engine, whose length reads nothing else), at most `limit`. A list
    // reserved for the limit would keep that storage for every short
    // spectrum, which the engine's collections walk and do not count.
    void reserveFor(const Object* list, double limit)
    {
        if (list->isArrayObject())
            reserve(uint(std::clamp(std::min(double(list->getLength()), limit), 16.0, firstReserve)));
    }

private:
    void reserve(uint n)
    {
        m_out->arrayReserve(n);
        m_capacity = n;
    }

    ExecutionEngine* m_engine;
    Scope m_scope;
    ScopedArrayObject m_out;
    ScopedObject m_point;
    ScopedValue m_value;
    ScopedString m_x;
    ScopedString m_y;
    Scoped<InternalClass> m_layout;
    uint m_count = 0;
    uint m_capacity = 0;
};

// Whether the script loop over `list` reads what the engine's own reads
// give: a list of the engine's own array kind whose elements are all there
// (no hole, no accessor) and none a proxy. A proxy's `length` answers 0 to a
// script read, without its handler, where the engine's read asks the
// handler, so a list that holds one, or is one, is left to the script loop.
// Nothing is read beyond the list's own storage.
bool plainList(const Object* list, bool elementsToo)
{
    if (!list->isArrayObject())
        return false;
    const qint64 length = list->getLength();
    const Heap::ArrayData* data = list->d()->arrayData;
    if (!data)
        return length == 0;
    if (data->type != Heap::ArrayData::Simple || data->attrs || qint64(data->values.size) < length)
        return false;
    const auto* simple = static_cast<const Heap::SimpleArrayData*>(data);
    for (qint64 i = 0; i < length; ++i) {
        const Value& element = simple->data(uint(i));
        if (element.isEmpty())
            return false;
        if (!elementsToo)
            continue;
        if (const Managed* m = element.as<Managed>();
            m && m->d()->internalClass->vtable->type == Managed::Type_ProxyObject)
            return false;
    }
    return true;
}

ReturnedValue valueOf(const QJSValue& value)
{
    return QJSValuePrivate::asReturnedValue(&value);
}

} // namespace

SeriesPointReader::SeriesPointReader(QJSEngine* engine) : m_engine(engine) {}

QJSValue SeriesPointReader::valuePoints(const QJSValue& candidate, double step, double limit) const
{
    Walk walk(m_engine->handle(), 16);
    Scope& scope = walk.scope();
    ScopedObject list(scope, valueOf(candidate));
    if (!list || !plainList(list, false))
        return QJSValue();
    walk.reserveFor(list, limit);
    ScopedValue value(scope);
    for (uint i = 0;; ++i) {
        const double length = walk.length(list);
        if (walk.failed() || !(double(i) < length) || !(walk.count() < limit))
            break;
        value = list->get(i);
        if (walk.failed())
            break;
        const double y = walk.numberOf(value);
        if (y == y)
            walk.push(double(i) * step, y);
    }
    return walk.result();
}

QJSValue SeriesPointReader::elementPoints(const QJSValue& candidate, double limit) const
{
    Walk walk(m_engine->handle(), 16);
    Scope& scope = walk.scope();
    ExecutionEngine* engine = walk.engine();
    ScopedObject list(scope, valueOf(candidate));
    if (!list || !plainList(list, true))
        return QJSValue();
    walk.reserveFor(list, limit);
    const ScopedString xTexts[] = {
        ScopedString(scope, engine->newIdentifier(QStringLiteral("x"))),
        ScopedString(scope, engine->newIdentifier(QStringLiteral("freq"))),
        ScopedString(scope, engine->newIdentifier(QStringLiteral("frequency"))),
        ScopedString(scope, engine->newIdentifier(QStringLiteral("time"))),
        ScopedString(scope, engine->newIdentifier(QStringLiteral("t"))),
    };
    const ScopedString yTexts[] = {
        ScopedString(scope, engine->newIdentifier(QStringLiteral("y"))),
        ScopedString(scope, engine->newIdentifier(QStringLiteral("amp"))),
        ScopedString(scope, engine->newIdentifier(QStringLiteral("amplitude"))),
        ScopedString(scope, engine->newIdentifier(QStringLiteral("value"))),
        ScopedString(scope, engine->newIdentifier(QStringLiteral("v"))),
    };
    MemberRead xNames[] = {MemberRead(xTexts[0]->toPropertyKey()), MemberRead(xTexts[1]->toPropertyKey()),
                           MemberRead(xTexts[2]->toPropertyKey()), MemberRead(xTexts[3]->toPropertyKey()),
                           MemberRead(xTexts[4]->toPropertyKey())};
    MemberRead yNames[] = {MemberRead(yTexts[0]->toPropertyKey()), MemberRead(yTexts[1]->toPropertyKey()),
                           MemberRead(yTexts[2]->toPropertyKey()), MemberRead(yTexts[3]->toPropertyKey()),
                           MemberRead(yTexts[4]->toPropertyKey())};
    ScopedValue element(scope);
    ScopedObject record(scope);
    ScopedValue member(scope);
    for (uint i = 0;; ++i) {
        const double length = walk.length(list);
        if (walk.failed() || !(double(i) < length) || !(walk.count() < limit))
            break;
        element = list->get(i);
        if (walk.failed())
            break;
        double px = nan;
        double py = nan;
        record = element->as<Object>();
        bool pair = false;
        if (record) {
            // Array.isArray(element) && element.length >= 2
            pair = record->isArrayObject() || record->isArray();
            if (walk.failed())
                break;
            if (pair) {
                pair = walk.length(record) >= 2;
                if (walk.failed())
                    break;
            }
        }
        if (pair) {
            member = record->get(uint(0));
            if (walk.failed())
                break;
            px = walk.numberOf(member);
            member = record->get(uint(1));
            if (walk.failed())
                break;
            py = walk.numberOf(member);
        } else if (record && !record->isFunctionObject()) {
            member = walk.firstSet(record, xNames, int(std::size(xNames)));
            if (walk.failed())
                break;
            px = member->isNullOrUndefined() ? nan : walk.numberOf(member);
            member = walk.firstSet(record, yNames, int(std::size(yNames)));
            if (walk.failed())
                break;
            py = member->isNullOrUndefined() ? nan : walk.numberOf(member);
        }
        if (px == px && py == py)
            walk.push(px, py);
    }
    return walk.result();
}

QJSValue SeriesPointReader::pairedPoints(const QJSValue& x, const QJSValue& y, double length, bool finiteOnly,
                                         double limit) const
{
    Walk walk(m_engine->handle(), std::min(length, limit));
    Scope& scope = walk.scope();
    ScopedValue xs(scope, valueOf(x));
    ScopedValue ys(scope, valueOf(y));
    if (xs->isNullOrUndefined() || ys->isNullOrUndefined())
        return walk.result();
    ScopedValue value(scope);
    for (uint i = 0; double(i) < length && walk.count() < limit; ++i) {
        value = walk.element(xs, i);
        if (walk.failed())
            break;
        const double px = walk.numberOf(value);
        value = walk.element(ys, i);
        if (walk.failed())
            break;
        const double py = walk.numberOf(value);
        if (px != px || py != py)
            continue;
        if (finiteOnly && (!std::isfinite(px) || !std::isfinite(py)))
            continue;
        walk.push(px, py);
    }
    return walk.result();
}

QJSValue SeriesPointReader::stepPoints(const QJSValue& y, double length, double step, double limit) const
{
    Walk walk(m_engine->handle(), std::min(length, limit));
    Scope& scope = walk.scope();
    ScopedValue ys(scope, valueOf(y));
    if (ys->isNullOrUndefined())
        return walk.result();
    ScopedValue value(scope);
    for (uint i = 0; double(i) < length && walk.count() < limit; ++i) {
        value = walk.element(ys, i);
        if (walk.failed())
            break;
        const double v = walk.numberOf(value);
        if (v == v)
            walk.push(double(i) * step, v);
    }
    return walk.result();
}

} // namespace vovezero
