/*
 * Implements a tree folder around one owning list model: moving, clearing, storing and loading all
 * act on that list. JSON has two routes, toJson() and fromJson() on value trees, and a streamed
 * pair registered for the class at static initialisation; both use the same keys, so a change to
 * the format has to be made in each. childListName() supplies the children's key on every route,
 * which lets a subclass rename it in one place. Groups nest, so work on the list reaches the
 * groups below.
 */
#include "zel/core/param/contextgroup.h"

#include "zel/core/param/context.h"
#include "zel/core/param/contextgroupregistry.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/scontextgroup.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonreader.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/jsonwriter.h"
#include "zel/serialize/nameregistry.h"

#include <QDebug>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zel {

namespace {

    const JsonTypeRegistration<ContextGroup> s_type(QStringLiteral("zel::ContextGroup"));

} // namespace

ContextGroup::ContextGroup(QObject *parent, NameRegistry *nameRegistry,
                           ObjectFactoryRegistry *factories)
    : QObject(parent)
    , m_deviceTree(this)
    , m_nameRegistry(nameRegistry)
    , m_factories(factories)
{
    m_deviceTree.setObjectOwnership(true);
    // Without a registry the group still works but is not listed by name.
    if (m_nameRegistry)
        m_nameRegistry->category<ContextGroup>()->trackObject(this);
}

ContextGroup::~ContextGroup() = default;

QString ContextGroup::childListName() const
{
    return QStringLiteral("deviceTree");
}

void ContextGroup::moveHere(QObject *object)
{
    // An object without a parent is ignored silently; one that has a parent but no group gets the
    // warning below.
    if (!object || !object->parent())
        return;
    ContextGroup *source = ContextGroupRegistry::findGroupOf(object);
    if (!source) {
        qWarning() << "zel::ContextGroup::moveHere"
                   << "Object is not owned by a ContextGroup" << object;
        return;
    }
    if (qobject_cast<ContextGroup *>(object)) {
        // Walks from this group up to the top. Moving A into C, where C lies in B and B in A,
        // visits C, B and then A, and is refused; moving a group into itself matches on the first
        // step.
        for (ContextGroup *g = this; g; g = ContextGroupRegistry::findGroupOf(g)) {
            if (g == object) {
                qWarning() << "Cannot move a group inside itself.";
                return;
            }
        }
    }
    // Appended only once the source has let go, so the object is never in two lists. If the source
    // is this group, the object just moves to the end.
    if (source->m_deviceTree.take(object))
        m_deviceTree.append(object);
}

void ContextGroup::clear()
{
    // The tree's list empties before its members are deleted; the named-parameter list loses
    // the tree's rows likewise, in ranges, where each parameter's destructor would take its
    // own row with a pair of row signals. The names leave one by one, as before.
    if (const auto *parameter = m_deviceTree.findChild<Parameter *>()) {
        // Any one parameter, at whatever depth, is enough to reach the context; a tree without
        // parameters has no rows to take.
        if (Context *context = parameter->context())
            context->takeRowsBelow(&m_deviceTree);
    }
    m_deviceTree.clear();
}

namespace {

void writeGroup(QObject *object, JsonWriter &writer, JsonContext *context)
{
    // The cast relies on the registration below, which ties this function to the class's
    // meta-object.
    auto *group = static_cast<ContextGroup *>(object);
    writer.beginObject();
    writer.key(QStringLiteral("name"));
    writer.stringValue(group->objectName());
    writer.key(group->childListName());
    writeObjectJson(writer, context, group->deviceTree());
    writer.endObject();
}

const bool s_writer = registerJsonStreamWriter(&ContextGroup::staticMetaObject, writeGroup);

} // namespace

namespace {

void addTypedValues(ObjectListModel *list, QJsonArray *values)
{
    for (QObject *object : list->objects()) {
        if (auto *group = qobject_cast<ContextGroup *>(object)) {
            // Descending at the group's own position gives tree order, and the result stays one
            // flat list without group names.
            addTypedValues(group->deviceTree(), values);
            continue;
        }
        auto *parameter = qobject_cast<Parameter *>(object);
        // One value source is enough to leave a parameter out, as is a device.
        if (!parameter || parameter->device() || !parameter->valueSources().isEmpty())
            continue;
        // A controller measures, simulates or drives whatever it has a role on.
        if (parameter->getComponent(Parameter::CID_ControllerList)
            || parameter->getComponent(Parameter::CID_Binding))
            continue;
        // Each entry is a pair, so two parameters give an array like [["a",1.5],["b",2]].
        values->append(QJsonArray { parameter->name(), QJsonValue::fromVariant(parameter->raw()) });
    }
}

} // namespace

QByteArray ContextGroup::typedValues()
{
    QJsonArray values;
    addTypedValues(&m_deviceTree, &values);
    return QJsonDocument(values).toJson(QJsonDocument::Compact);
}

QJsonValue ContextGroup::toJson(JsonContext *context)
{
    QJsonObject json;
    json.insert(QStringLiteral("name"), objectName());
    json.insert(childListName(), m_deviceTree.toJson(context));
    return json;
}

void ContextGroup::fromJson(const QJsonValue &json, JsonContext *context)
{
    // Anything but an object reads as an empty one: the name becomes empty and the children count
    // as undefined.
    const QJsonObject object = json.toObject();
    setObjectName(object.value(QLatin1String("name")).toString());
    const QJsonValue children = object.value(childListName());
    // A missing or null list passes and is handed to the list model; a string or number, say,
    // stops here. The name has been set by then, so only the children are kept.
    if (!children.isUndefined() && !children.isNull() && !children.isArray()) {
        // Keep what the group holds rather than dropping it for data that cannot be read.
        qWarning() << "zel::ContextGroup::fromJson"
                   << "Not a list:" << childListName() << children;
        return;
    }
    m_deviceTree.fromJson(children, context);
}

void ContextGroup::readJson(const JsonObjectView &data, JsonContext *context)
{
    setObjectName(data.member(QLatin1StringView("name")).toString());
    // The Latin-1 view does not own its bytes, so they need a local variable that outlives the
    // look-up. A subclass's key therefore has to be plain Latin-1.
    const QByteArray listName = childListName().toLatin1();
    const JsonValueView children = data.member(QLatin1StringView(listName));
    if (!children.isUndefined() && !children.isNull() && !children.isArray()) {
        qWarning() << "zel::ContextGroup::fromJson"
                   << "Not a list:" << childListName() << children.toJsonValue();
        return;
    }
    m_deviceTree.fromJson(children, context);
}

namespace {

void readGroup(QObject *object, const JsonObjectView &data, JsonContext *context)
{
    static_cast<ContextGroup *>(object)->readJson(data, context);
}

const bool s_reader = registerJsonStreamReader(&ContextGroup::staticMetaObject, readGroup);

} // namespace

QJSValue ContextGroup::toScriptValue(ScriptEngine *engine)
{
    // The wrapper built here and the type returned by scriptType() have to stay the same class.
    return jsEngineOf(engine)->toScriptValue(SContextGroup(this));
}

QMetaType ContextGroup::scriptType() const
{
    return QMetaType::fromType<SContextGroup>();
}

} // namespace zel
