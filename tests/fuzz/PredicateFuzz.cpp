// Predicate formats: a format either parses or is refused. One that parses
// and fits an entity of the app's model is run both ways, as SQL against a
// small store and in memory over the same rows, and both must choose the
// same rows.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/coredata/FetchRequest.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/PersistentStore.h"
#include "platform/coredata/Predicate.h"
#include "store/RecordsModel.h"
#include "tests/fuzz/FuzzHome.h"

namespace {

using foundation::Value;

// A store of a few rows with the values predicates compare: texts that
// differ by case only, empty and nil texts, Booleans, numbers and dates.
std::shared_ptr<coredata::ManagedObjectContext> context() {
    static auto ctx = [] {
        coredata::Error error;
        auto store = coredata::PersistentStore::open(fuzzing::home() / "Predicates.sqlite", LumadocModel(), &error);
        if (!store) std::abort();
        auto c = coredata::ManagedObjectContext::make(LumadocModel(), store);
        const Value texts[] = {Value("Report"), Value("report"), Value(""), Value(), Value("Über ß"), Value("1"),
                               Value("%@'\"; --"), Value("0")};
        int i = 0;
        for (const auto& text : texts) {
            for (const char* entity : {"VqFolder", "VqDoc", "VqFile", "Setting"}) {
                auto o = c->insertNewObject(entity);
                if (!o) std::abort();
                for (const auto& a : o->entity().attributes()) {
                    switch (a.type) {
                        case coredata::AttributeType::String: o->setValue(text, a.name); break;
                        case coredata::AttributeType::Boolean: o->setValue(Value(i % 2 == 0), a.name); break;
                        case coredata::AttributeType::Integer64: o->setValue(Value(i - 2), a.name); break;
                        case coredata::AttributeType::Double: o->setValue(Value(i * 0.5), a.name); break;
                        case coredata::AttributeType::Date: o->setValue(Value(foundation::Date{1.0e9 + i}), a.name); break;
                    }
                }
            }
            ++i;
        }
        if (c->save()) std::abort();
        return c;
    }();
    return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view format(reinterpret_cast<const char*>(data), size);
    auto predicate = coredata::Predicate::withFormat(format, {Value("report"), Value(1), Value(), Value(true), Value(2.5)});
    if (!predicate->isValid()) return 0;
    auto ctx = context();
    for (const auto& entity : ctx->model()->entities()) {
        if (!predicate->validate(*entity).empty()) continue;
        auto all = ctx->execute({entity->name(), nullptr, {}});
        auto chosen = ctx->execute({entity->name(), predicate, {}});
        if (!all || !chosen) std::abort();  // a predicate that fits its entity always runs
        auto inMemory = coredata::filtered(*all, predicate);
        auto byRow = [](const auto& a, const auto& b) { return a->primaryKey() < b->primaryKey(); };
        std::sort(chosen->begin(), chosen->end(), byRow);
        std::sort(inMemory.begin(), inMemory.end(), byRow);
        if (*chosen != inMemory) std::abort();  // SQL and memory disagree
    }
    return 0;
}
