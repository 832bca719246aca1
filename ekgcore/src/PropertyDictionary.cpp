/*
 * Keeps properties in insertion order, with an index from name to position for lookup. Duplicate
 * names are rejected before anything changes.
 */
#include "ekgcore/EKGData/PropertyDictionary.h"

#include <stdexcept>

namespace EKGCore::EKGData {

void PropertyDictionary::Add(const std::string& name, IRhythmProperty* prop) {
    if (index_.contains(name))
        throw std::invalid_argument("An item with the same key has already been added. Key: " + name);
    // The size before appending is the new entry's position.
    index_.emplace(name, entries_.size());
    entries_.emplace_back(name, prop);
}

IRhythmProperty* PropertyDictionary::find(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : entries_[it->second].second;
}

// A name stored with a null pointer throws just like a missing one.
IRhythmProperty& PropertyDictionary::at(std::string_view name) const {
    if (auto* p = find(name)) return *p;
    throw KeyNotFoundException(std::string(name));
}

} // namespace EKGCore::EKGData
