// Writing and reading a document of 10k small registered objects that refer to one another,
// through JsonContext, next to QJsonDocument's own toJson/fromJson of the same bytes (the
// floor: the cost of JSON text alone).

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonreader.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/jsonwriter.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/objectlistmodel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <benchmark/benchmark.h>

#include <memory>

namespace bench {

// An Item travels as JSON by two roads that must agree byte for byte: toJson and fromJson here,
// and the stream functions writeItem and readItem further down. A member added to one road has to
// be added to the other, or the checks that BM_WriteStraight and BM_ReadStraight make before
// timing fail.
class Item : public QObject, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)

public:
    Q_INVOKABLE explicit Item(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    double value = 0;
    // Does not own its target, and goes null by itself when the target is destroyed, so items may
    // be deleted in any order.
    QPointer<QObject> ref;

    // QJsonObject keeps its keys sorted, so the text comes out as @id, name, ref, value whatever
    // order is listed here. What does count is the order of the id requests: the braces are
    // evaluated left to right, so the item asks for its own id before its target's, and writeItem
    // has to do the same to get equal numbers.
    QJsonValue toJson(zel::JsonContext *context) override
    {
        return QJsonObject { { "@id", context->objectToId(this) },
                             { "name", objectName() },
                             { "value", value },
                             { "ref", context->objectToIdValue(ref) } };
    }

    void fromJson(const QJsonValue &json, zel::JsonContext *context) override
    {
        const QJsonObject data = json.toObject();
        setObjectName(data.value("name").toString());
        value = data.value("value").toDouble();
        // The target may come later in the text: item 0 refers to item 13, which has not been read
        // yet. The callback can therefore run after this method has returned, and the guard keeps
        // it from writing into an item deleted in the meantime.
        const QPointer<Item> guard(this);
        context->objectFromDynId(data.value("ref"), [guard](QObject *object) {
            if (guard)
                guard->ref = object;
        });
    }
};

class Tree : public QObject, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)

public:
    Q_INVOKABLE explicit Tree(QObject *parent = nullptr)
        : QObject(parent)
    {
        // The list owns its items, so makeTree can hand over plain pointers and deleting the tree
        // deletes them too.
        items.setObjectOwnership(true);
        items.setObjectParent(this);
        // Item::toJson writes no type name, so the list is told what its entries are; the string
        // is the one s_itemType registers.
        items.setJsonType("bench::Item");
    }

    zel::ObjectListModel items;

    QJsonValue toJson(zel::JsonContext *context) override
    {
        return QJsonObject { { "version", context->jsonVersion() },
                             { "items", items.toJson(context) } };
    }

    void fromJson(const QJsonValue &json, zel::JsonContext *context) override
    {
        // The version is written but not read back.
        items.fromJson(json.toObject().value("items"), context);
    }
};

// These objects exist for the side effect of their constructors, which run during static
// initialization. The names are the ones passed to setJsonType and to the constructFromJson calls.
const zel::JsonTypeRegistration<Item> s_itemType(QStringLiteral("bench::Item"));
const zel::JsonTypeRegistration<Tree> s_treeType(QStringLiteral("bench::Tree"));

// Set by the benchmark: whether the item writes its members in toJson's order (which the writer
// then reorders) or in sorted order.
bool g_sortedMembers = false;

// The same JSON written straight, as a class of the system would.
void writeItem(QObject *object, zel::JsonWriter &writer, zel::JsonContext *context)
{
    // The cast is unchecked; it holds because writeItem is registered for Item's meta object only.
    auto *item = static_cast<Item *>(object);
    // Taken before the target's id is asked for in either branch below, so both member orders give
    // the same numbers as toJson.
    const int id = context->objectToId(item);
    writer.beginObject();
    writer.key(QStringLiteral("@id"));
    writer.intValue(id);
    writer.key(QStringLiteral("name"));
    writer.stringValue(item->objectName());
    // Sorted order is @id, name, ref, value ('@' comes before the letters), so the two branches
    // differ only in which of the last two members comes first.
    if (g_sortedMembers) {
        writer.key(QStringLiteral("ref"));
        writer.value(context->objectToIdValue(item->ref));
        writer.key(QStringLiteral("value"));
        writer.doubleValue(item->value);
    } else {
        writer.key(QStringLiteral("value"));
        writer.doubleValue(item->value);
        writer.key(QStringLiteral("ref"));
        writer.value(context->objectToIdValue(item->ref));
    }
    writer.endObject();
}

// The members go out already sorted, items before version, whatever g_sortedMembers says; the flag
// affects the items alone.
void writeTree(QObject *object, zel::JsonWriter &writer, zel::JsonContext *context)
{
    auto *tree = static_cast<Tree *>(object);
    writer.beginObject();
    writer.key(QStringLiteral("items"));
    zel::writeObjectJson(writer, context, &tree->items);
    writer.key(QStringLiteral("version"));
    writer.intValue(context->jsonVersion());
    writer.endObject();
}

// The bools only give the registration calls a place to run during static initialization.
const bool s_itemWriter = zel::registerJsonStreamWriter(&Item::staticMetaObject, writeItem);
const bool s_treeWriter = zel::registerJsonStreamWriter(&Tree::staticMetaObject, writeTree);

// The same data read straight from the text, as a class of the system would.
void readItem(QObject *object, const zel::JsonObjectView &data, zel::JsonContext *context)
{
    auto *item = static_cast<Item *>(object);
    item->setObjectName(data.member(QLatin1StringView("name")).toString());
    item->value = data.value(QLatin1StringView("value")).toDouble();
    // As in Item::fromJson, the reference may be resolved after this function has returned.
    const QPointer<Item> guard(item);
    context->objectFromDynId(data.value(QLatin1StringView("ref")), [guard](QObject *ref) {
        if (guard)
            guard->ref = ref;
    });
}

void readTree(QObject *object, const zel::JsonObjectView &data, zel::JsonContext *context)
{
    static_cast<Tree *>(object)->items.fromJson(data.member(QLatin1StringView("items")), context);
}

const bool s_itemReader = zel::registerJsonStreamReader(&Item::staticMetaObject, readItem);
const bool s_treeReader = zel::registerJsonStreamReader(&Tree::staticMetaObject, readTree);

} // namespace bench

namespace {

// Must share no factor with the 7919 in makeTree if every item is to be referred to exactly once.
// The product i * 7919 is computed in int: its largest value here is 79,182,081, and it would
// overflow with a count above roughly 271,000.
constexpr int kObjects = 10000;

// Works in two passes, since a reference can point to an item further on that has to exist first.
// Item 0 refers to item 13, item 1 to 7932, and item 2 to 5851 (15851 modulo 10000). No item
// refers to itself.
std::unique_ptr<bench::Tree> makeTree()
{
    auto tree = std::make_unique<bench::Tree>();
    QObjectList items;
    for (int i = 0; i < kObjects; ++i) {
        auto *item = new bench::Item;
        item->setObjectName(QStringLiteral("item%1").arg(i));
        item->value = i * 0.5;
        items.append(item);
    }
    // References forward and backward, spread over the whole list.
    for (int i = 0; i < kObjects; ++i)
        static_cast<bench::Item *>(items[i])->ref = items[(i * 7919 + 13) % kObjects];
    tree->items.setAll(items);
    return tree;
}

// Call it after the timing loop, when the iteration count is final. The counter is a rate over all
// iterations, inverted, which makes it seconds per object: 20 ms per iteration shows as 2 us.
void perObject(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.counters["per_object"] = benchmark::Counter(
        kObjects, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Objects to JSON text: JsonContext::toJson and QJsonDocument::toJson.
void BM_WriteTree(benchmark::State &state)
{
    zel::ObjectFactoryRegistry factories;
    auto tree = makeTree();
    for (auto _ : state) {
        // A new context for each iteration, so that giving out the ids is part of the measured
        // work; with a kept one, later rounds would only look up ids that exist.
        zel::JsonContext context(&factories);
        const QByteArray bytes
            = QJsonDocument(context.toJson(tree.get()).toObject()).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(bytes.data());
    }
    perObject(state);
}
BENCHMARK(BM_WriteTree)->Unit(benchmark::kMillisecond);

// The same bytes written straight (checked before timing); Arg 1: members in sorted order.
void BM_WriteStraight(benchmark::State &state)
{
    zel::ObjectFactoryRegistry factories;
    auto tree = makeTree();
    // Set before the check below, so that the check covers the same member order as the timed
    // loop.
    bench::g_sortedMembers = state.range(0) != 0;
    {
        // Each road gets its own context, so both start numbering afresh and the ids in the two
        // texts can be compared.
        zel::JsonContext treeContext(&factories);
        zel::JsonContext straightContext(&factories);
        const QByteArray expected = QJsonDocument(treeContext.toJson(tree.get()).toObject())
                                            .toJson(QJsonDocument::Compact);
        if (zel::compactObjectJson(&straightContext, tree.get()) != expected) {
            state.SkipWithError("bytes differ from the tree road");
            return;
        }
    }
    for (auto _ : state) {
        zel::JsonContext context(&factories);
        const QByteArray bytes = zel::compactObjectJson(&context, tree.get());
        benchmark::DoNotOptimize(bytes.data());
    }
    perObject(state);
}
BENCHMARK(BM_WriteStraight)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_QJsonDocumentToJson(benchmark::State &state)
{
    zel::ObjectFactoryRegistry factories;
    auto tree = makeTree();
    zel::JsonContext context(&factories);
    // The JSON tree is built once, outside the loop, which leaves only the text output to be
    // timed.
    const QJsonObject json = context.toJson(tree.get()).toObject();
    for (auto _ : state) {
        const QByteArray bytes = QJsonDocument(json).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(bytes.data());
    }
    perObject(state);
}
BENCHMARK(BM_QJsonDocumentToJson)->Unit(benchmark::kMillisecond);

// The text outlives the objects and the context it was made from. Its ids come from a single fresh
// context, which is why BM_ReadStraight can compare it with text written again later.
QByteArray treeBytes()
{
    zel::ObjectFactoryRegistry factories;
    auto tree = makeTree();
    zel::JsonContext context(&factories);
    return QJsonDocument(context.toJson(tree.get()).toObject()).toJson(QJsonDocument::Compact);
}

// JSON text to fresh objects: QJsonDocument::fromJson and JsonContext::constructFromJson,
// references resolved. Deleting the tree is not timed.
void BM_ReadTree(benchmark::State &state)
{
    zel::ObjectFactoryRegistry factories;
    const QByteArray bytes = treeBytes();
    for (auto _ : state) {
        // Declared outside the inner block so that the context is destroyed while the clock runs,
        // and the objects only after it has been paused.
        std::unique_ptr<QObject> tree;
        {
            zel::JsonContext context(&factories);
            const QJsonObject json = QJsonDocument::fromJson(bytes).object();
            tree.reset(context.constructFromJson("bench::Tree", json, nullptr));
        }
        state.PauseTiming();
        if (static_cast<bench::Tree *>(tree.get())->items.length() != kObjects)
            state.SkipWithError("tree not read completely");
        tree.reset();
        state.ResumeTiming();
    }
    perObject(state);
}
BENCHMARK(BM_ReadTree)->Unit(benchmark::kMillisecond);

// The same text read straight (JsonContext::constructFromJsonText), objects checked equal to the
// tree road's before timing.
void BM_ReadStraight(benchmark::State &state)
{
    zel::ObjectFactoryRegistry factories;
    const QByteArray bytes = treeBytes();
    {
        zel::JsonContext treeContext(&factories);
        zel::JsonContext straightContext(&factories);
        const std::unique_ptr<QObject> viaTree(treeContext.constructFromJson(
            "bench::Tree", QJsonDocument::fromJson(bytes).object(), nullptr));
        const std::unique_ptr<QObject> straight(
            straightContext.constructFromJsonText("bench::Tree", bytes, nullptr));
        // Writing the objects again with fresh contexts numbers them in writing order, as
        // treeBytes did, so a correct read gives back the same bytes. A lost reference, a changed
        // value or a different item order would show up as a difference. The result does not
        // depend on how BM_WriteStraight left g_sortedMembers, since both orders end in the same
        // text.
        zel::JsonContext treeWriter(&factories);
        zel::JsonContext straightWriter(&factories);
        // A failed straight read gives null, which is not passed to the writer; the test below
        // reports it.
        const QByteArray a
            = straight ? zel::compactObjectJson(&straightWriter, straight.get()) : QByteArray();
        const QByteArray b = zel::compactObjectJson(&treeWriter, viaTree.get());
        if (!straight || a != bytes || b != bytes) {
            state.SkipWithError("the straight read differs from the tree road");
            return;
        }
    }
    for (auto _ : state) {
        std::unique_ptr<QObject> tree;
        {
            zel::JsonContext context(&factories);
            // Parsing the text happens inside this call, so the time compares with fromJson and
            // constructFromJson together in BM_ReadTree.
            tree.reset(context.constructFromJsonText("bench::Tree", bytes, nullptr));
        }
        state.PauseTiming();
        if (static_cast<bench::Tree *>(tree.get())->items.length() != kObjects)
            state.SkipWithError("tree not read completely");
        tree.reset();
        state.ResumeTiming();
    }
    perObject(state);
}
BENCHMARK(BM_ReadStraight)->Unit(benchmark::kMillisecond);

void BM_QJsonDocumentFromJson(benchmark::State &state)
{
    const QByteArray bytes = treeBytes();
    for (auto _ : state) {
        // The document is also destroyed within the iteration, so freeing it counts towards the
        // time.
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document.isNull());
    }
    perObject(state);
}
BENCHMARK(BM_QJsonDocumentFromJson)->Unit(benchmark::kMillisecond);

} // namespace

#include "bench_jsoncontext.moc"
