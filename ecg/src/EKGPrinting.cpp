#include "ecg/EKGPrinting.h"

#include "platform/Clock.h"

#include <algorithm>

namespace EKG {

platform::Node& EKGPrinting::paperNode() {
    if (auto* n = paper.get()) return *n;
    return node();
}

void EKGPrinting::PlayAnimation() {
    i = 0;
    const platform::Vec2 size = paperNode().rect().size();
    toWidth = {size.x, std::max(size.y, minHeight)};
    fromWidth = {0, toWidth.y};
    paperNode().rect().size(fromWidth);
    OnAnimationStart.Raise(this);
}

void EKGPrinting::StopAnimation() {
    i = 1;
    OnAnimationFinish.Raise(this);
}

void EKGPrinting::SetSize(platform::Vec2 targetSize) {
    targetSize.y = std::max(targetSize.y, minHeight);
    toWidth = targetSize;
    fromWidth.y = targetSize.y;
    if (!feeding()) paperNode().rect().size(targetSize);
}

void EKGPrinting::OnHide() {
    // One finish per feed: a paper hidden while idle has nothing left to finish.
    if (!feeding()) return;
    paperNode().rect().size(toWidth);
    StopAnimation();
}

void EKGPrinting::OnFixedStep() {
    if (!feeding()) return;
    // A paper of no width has nothing to feed.
    i = toWidth.x > 0 ? std::clamp(i + clock().fixedDeltaTime() * (speed / toWidth.x), 0.0f, 1.0f) : 1.0f;
    paperNode().rect().size({fromWidth.x + (toWidth.x - fromWidth.x) * i, fromWidth.y + (toWidth.y - fromWidth.y) * i});
    if (i == 1) OnAnimationFinish.Raise(this);
}

} // namespace EKG
