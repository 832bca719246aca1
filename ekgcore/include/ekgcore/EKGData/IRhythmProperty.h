#pragma once

#include <string>

namespace EKGCore::EKGData {

// One named numeric rhythm property. Writing Value stores the number as given;
// Min and Max describe the meaningful range for editors and noise presets only.
class IRhythmProperty {
public:
    virtual ~IRhythmProperty() = default;

    virtual const std::string& UniqueName() const = 0;
    virtual const std::string& Label() const = 0;
    virtual double Min() const = 0;
    virtual double Max() const = 0;
    virtual double Value() const = 0;
    virtual void Value(double value) = 0;
};

} // namespace EKGCore::EKGData
