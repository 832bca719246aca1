#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ekgcore/EKGData/IRhythmProperty.h"
#include "ekgcore/Exceptions.h"

namespace EKGCore::EKGData {

// Map from unique name to property that iterates in insertion order.
class PropertyDictionary {
public:
    using Entry = std::pair<std::string, IRhythmProperty*>;

    // Adds a property; a name that is already present is an error.
    void Add(const std::string& name, IRhythmProperty* prop);

    bool ContainsKey(std::string_view name) const { return find(name) != nullptr; }
    // The property under name, or nullptr.
    IRhythmProperty* TryGet(std::string_view name) const { return find(name); }
    // The property under name; throws KeyNotFoundException when absent.
    IRhythmProperty& at(std::string_view name) const;

    std::size_t size() const noexcept { return entries_.size(); }
    auto begin() const noexcept { return entries_.begin(); }
    auto end() const noexcept { return entries_.end(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    IRhythmProperty* find(std::string_view name) const;

    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
};

} // namespace EKGCore::EKGData
