#pragma once
// The paper of the multi-lead strip coming out of a printer: it grows from zero width to its
// full size at a set speed. Only the width changes during a feed.

#include "platform/Component.h"
#include "platform/Event.h"
#include "platform/Handle.h"
#include "platform/Math.h"
#include "platform/Node.h"

namespace EKG {

class EKGPrinting : public platform::Component {
public:
    float speed = 100;      // width units per second
    float minHeight = 1000; // the paper is never lower than this
    platform::Vec2 fromWidth{0, 0}, toWidth{0, 0};
    float i = 1;                            // feed progress 0..1; 1 is idle
    platform::Handle<platform::Node> paper; // this node when unset

    platform::Event<EKGPrinting*> OnAnimationStart;
    platform::Event<EKGPrinting*> OnAnimationFinish;

    // Starts a feed towards the paper's current size (height at least minHeight).
    void PlayAnimation();
    // Ends the feed where it is: progress 1 and the finish event; the size is left as it is.
    void StopAnimation();
    // The size the strip just gave the paper: taken at once when idle, else the feed heads for it.
    void SetSize(platform::Vec2 targetSize);
    bool feeding() const { return i < 1; }

    void OnShow() override { PlayAnimation(); }
    void OnHide() override;
    void OnFixedStep() override;

private:
    platform::Node& paperNode();
};

} // namespace EKG
