#pragma once
// One row of the multi-lead strip: a polyline that shows several leads one after another
// across its width, with a title over each lead's share of the row.

#include "ecg/Lead.h"
#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/Label.h"
#include "platform/Math.h"
#include "platform/Node.h"
#include "platform/Polyline.h"

#include <string>
#include <vector>

namespace EKG {

class EKGStack : public platform::Component {
public:
    platform::Handle<platform::Node> EKGLineSpace; // parent of the titles; this node when unset
    platform::Handle<platform::Polyline> EKGLine;  // required
    platform::Handle<platform::Node> Notch;        // a leading area taken off the trace width
    float height_scale = 1;                        // vertical units per unit of sample value
    std::vector<Lead> leads;                       // at least one
    std::string userDefinedFont;                   // title font family; empty: the built-in default

    float width = 0;
    std::vector<platform::Handle<platform::Label>> titles;
    float left = 0, right = 0;
    int previousIndex = -1;
    platform::Handle<platform::Node> stackContainer; // the line space when unset

    void OnCreate() override;

    void RefreshSize(float newWidth, float precision);
    void UpdatePosition(double posY, int position, bool useFixMissingPosition);
    void Flat();
    void Reset();
    // Logs and disables the row when it has no polyline or no leads; whether it is still enabled.
    bool CheckForRequirement();
    static std::string GetNames(Lead lead);
    void CreateTitles();
    platform::Vec2 GetPosition(double posY, float percent) const;

    static constexpr float kTitleFontSize = 18;
    static constexpr float kTitleHeight = 96;

private:
    platform::Node& lineSpace();
    platform::Node& container();
};

} // namespace EKG
