/*
 * Turns a decoded nrbf object graph into a WaveDefinition. FromDocument looks up the root object
 * by the id in the header, FromObject checks its class and copies the text fields and difficulty,
 * and PropertyFromObject builds one property per element of Props, kept in array order.
 */
#include "ekgcore/WaveDefinitionMapper.h"

#include "nrbf/Mapping.h"

namespace EKGCore {

WavePropertyDefinition WaveDefinitionMapper::PropertyFromObject(const nrbf::Object& property) {
    const nrbf::Object& p = nrbf::expectClass(property, "WavePropertyDefinition");
    return WavePropertyDefinition(nrbf::optionalDouble(p.member("Value")), nrbf::optionalDouble(p.member("Min")),
                                  nrbf::optionalDouble(p.member("Max")), nrbf::stringOrEmpty(p.member("Name")));
}

WaveDefinition WaveDefinitionMapper::FromObject(const nrbf::Object& wave, NullKeys* nullKeys) {
    const nrbf::Object& w = nrbf::expectClass(wave, "WaveDefinition");
    WaveDefinition def;
    const auto name = nrbf::optionalString(w.member("Name"));
    const auto category = nrbf::optionalString(w.member("Category"));
    // Must run before the value_or calls below, which make a null and an empty string look the
    // same. It also precedes the reading of Props, so the flags are set even when a bad element
    // throws.
    if (nullKeys) *nullKeys = NullKeys{!name, !category};
    def.Name = name.value_or(std::string());
    def.Category = category.value_or(std::string());
    def.Description = nrbf::stringOrEmpty(w.member("Description"));
    def.Difficulty = nrbf::number(w.member("Difficulty"));
    for (const nrbf::Value& v : nrbf::arrayElements(w.member("Props"))) {
        if (!v.isObject()) throw nrbf::ShapeError("WaveDefinition.Props holds " + v.describe());
        def.Props.push_back(PropertyFromObject(v.asObject()));
    }
    return def;
}

WaveDefinition WaveDefinitionMapper::FromDocument(const nrbf::Document& document, NullKeys* nullKeys) {
    const nrbf::Object* root = document.findObject(document.header().rootId);
    if (!root) throw nrbf::ShapeError("the stream's root is not an object");
    return FromObject(*root, nullKeys);
}

} // namespace EKGCore
