/*
 * Ties a dashboard tile to one automation program and turns the texts typed for its arguments into
 * start values. The program is held as a bare pointer, which setProgram pairs with a connection to
 * its destroyed signal, so that it falls back to null when the program goes first. A change of
 * program is recorded in the history, while the colour setters only store and notify; the
 * destructor records the colours and argument texts for undo. In JSON the program is an id
 * resolved through a callback, and the texts are keyed by argument name.
 */
#include "app/dashboard/tileprogram.h"

#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/core/param/context.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/objectlistmodel.h"

#include <QPointer>

namespace {

const zel::JsonTypeRegistration<TileProgram> s_tileProgramType(QStringLiteral("TileProgram"));

// Both names must match the member initialisers in the header: the destructor records a colour
// only when it differs from these, taking them as what a re-created tile starts with.
const QString DefaultTitlebarColor = QStringLiteral("Titlebar");
const QString DefaultTitleTextColor = QStringLiteral("Titlebar Text");

} // namespace

TileProgram::TileProgram(QObject *parent, zel::ZelHistory *history, zel::Context *context)
    : Tile(parent, history, context)
{
}

TileProgram::~TileProgram()
{
    completeOnce();
    // The colours are no edits and stay as they are; their values are recorded here, so that
    // undo of the deletion gives them back.
    if (m_titlebarColor != DefaultTitlebarColor)
        recordChange(propertyIndex<TileProgram, "titlebarColor">(), m_titlebarColor,
                     DefaultTitlebarColor);
    if (m_titleTextColor != DefaultTitleTextColor)
        recordChange(propertyIndex<TileProgram, "titleTextColor">(), m_titleTextColor,
                     DefaultTitleTextColor);
    // Going through the setter records the reference and cuts the destroyed connection; with no
    // program set it does nothing.
    setProgram(nullptr);
    // Belongs in the destructor body, because m_arguments is destroyed as soon as the body ends.
    recordJsonTombstone(propertyIndex<TileProgram, "arguments">(), &m_arguments);
}

void TileProgram::setProgram(zel::Program *program)
{
    if (m_program == program)
        return;
    recordExtRefChange(propertyIndex<TileProgram, "program">(), m_program, program);
    // Without this, switching from program A to B and back to A would leave two connections to A.
    if (m_program)
        disconnect(m_program, &QObject::destroyed, this, &TileProgram::programDestroyed);
    m_program = program;
    if (m_program)
        connect(m_program, &QObject::destroyed, this, &TileProgram::programDestroyed);
    emit programChanged();
}

void TileProgram::programDestroyed(QObject *obj)
{
    if (obj != m_program)
        return;
    // Cleared directly, since setProgram would record a change that refers to an object in the
    // middle of its destruction.
    m_program = nullptr;
    emit programChanged();
}

void TileProgram::setTitlebarColor(const QString &color)
{
    if (m_titlebarColor == color)
        return;
    m_titlebarColor = color;
    emit titlebarColorChanged();
}

void TileProgram::setTitleTextColor(const QString &color)
{
    if (m_titleTextColor == color)
        return;
    m_titleTextColor = color;
    emit titleTextColorChanged();
}

QVariantList TileProgram::makeArgumentList()
{
    QVariantList list;
    if (!m_program)
        return list;
    zel::ProcessManager *manager = m_program->processManager();
    zel::Context *context = manager ? manager->context() : nullptr;
    const zel::ObjectListModel *arguments = m_program->arguments();
    for (int i = 0; i < arguments->length(); ++i) {
        const auto *argument = qobject_cast<const zel::ProgramArgument *>(arguments->get(i));
        if (!argument) {
            // The invalid entry holds the place, so that value i still belongs to argument i.
            list.append(QVariant());
            continue;
        }
        // A name never typed for and a cleared field both read as empty and take the default: an
        // empty text with default "5" evaluates "5". A single space is not empty and is evaluated
        // as typed.
        QString text = m_arguments.value(argument->name()).toString();
        if (text.isEmpty())
            text = argument->defaultValue();
        list.append(text.isEmpty() || !context ? QVariant() : context->parseRef(text));
    }
    return list;
}

QJsonValue TileProgram::toJson(zel::JsonContext *context)
{
    QJsonObject json = Tile::toJson(context).toObject();
    json.insert(QStringLiteral("program"),
                context ? context->objectToIdValue(m_program) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("titlebarColor"), m_titlebarColor);
    json.insert(QStringLiteral("titleTextColor"), m_titleTextColor);
    if (context)
        json.insert(QStringLiteral("arguments"), context->serializePropertyMap(&m_arguments));
    return json;
}

void TileProgram::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    Tile::fromJson(json, context);
    const QJsonObject object = json.toObject();
    if (context) {
        const QPointer<TileProgram> self(this);
        // An id that resolves to something other than a program casts to null and clears the
        // tile's program.
        context->objectFromDynId(object.value(QLatin1String("program")), [self](QObject *resolved) {
            if (self)
                self->setProgram(qobject_cast<zel::Program *>(resolved));
        });
    }
    setTitlebarColor(object.value(QLatin1String("titlebarColor")).toString(m_titlebarColor));
    setTitleTextColor(object.value(QLatin1String("titleTextColor")).toString(m_titleTextColor));
    // The texts depend on names only, so it does not matter whether the program has been resolved
    // by now.
    if (context)
        context->deserializeIntoPropertyMap(&m_arguments,
                                            object.value(QLatin1String("arguments")).toObject());
}
