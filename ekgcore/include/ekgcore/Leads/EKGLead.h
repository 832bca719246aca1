#pragma once

namespace EKGCore::Leads {

// A lead as two directions in degrees: limb (frontal) plane and precordial
// (horizontal) plane. Limb leads have a precordial angle of 0, chest leads a
// limb angle of 0.
class EKGLead {
public:
    EKGLead() = default;
    EKGLead(double axis, double precordialAxis) noexcept : axis_(axis), precordialAxis_(precordialAxis) {}

    double Axis() const noexcept { return axis_; }
    void Axis(double value) noexcept { axis_ = value; }
    double PrecordialAxis() const noexcept { return precordialAxis_; }
    void PrecordialAxis(double value) noexcept { precordialAxis_ = value; }

    friend bool operator==(const EKGLead&, const EKGLead&) = default;

private:
    double axis_ = 0.0;
    double precordialAxis_ = 0.0;
};

} // namespace EKGCore::Leads
