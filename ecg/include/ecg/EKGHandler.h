#pragma once
// The multi-lead strip: rows of leads on ECG paper, as a still picture of the whole recording
// length or as a moving sweep. Owns the engine generator behind the rows, sizes the rows and
// the paper from the recording length and paper speed, and follows rhythm changes.

#include "ecg/EKGPrinting.h"
#include "ecg/EKGStack.h"
#include "ekgcore/Generator.h"
#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/Math.h"
#include "platform/Node.h"

#include <memory>
#include <vector>

class EKGManager;

namespace EKG {

class EKGHandler : public platform::Component {
public:
    enum class Mode { Static = 0, Moving = 1 };

    static constexpr float SECOND_TO_MILISECOND = 1000;
    static constexpr float MILIMETER_PER_UNIT = 5;
    static constexpr float PAPER_SIZE_RATIO = 0.77272725f; // height to width, 17/22

    EKGHandler();

    Mode currentMode = Mode::Static;
    std::vector<platform::Handle<EKGStack>> ekgStacks; // top to bottom
    platform::Handle<platform::Node> RootCanvas;       // the paper area that is resized
    platform::Handle<EKGPrinting> printerRef;
    float length = 10;     // recording length, s
    float speed = 25;      // paper speed, mm/s
    float precision = 1;   // polyline points per width unit
    float widthOffset = 0; // paper beyond the traces
    float x_scale = 1;     // width units per millimetre-unit
    bool generating = false;
    float width = 0; // trace width, computed

    // Samples of the last snapshot, one series per row, and the request that made them.
    std::vector<std::vector<double>> volts;
    double snapshotDurationMs = 0;
    double snapshotIntervalMs = 0;

    float i = 0; // sweep cursor, 0..1
    platform::Vec2 deltaSize{0, 0};

    EKGCore::Generator* generator() const { return m_generator.get(); }
    const EKGCore::LeadLayout& EKGLayout() const { return m_layout; }

    void OnCreate() override;
    void OnShow() override;
    void OnFixedStep() override;

    void GenerateEKGLayout();
    void UpdateLayoutSize();
    void SnapShot();
    void FlattenLines();
    void DefinitionChanged(EKGManager* sender);
    // Switches the mode: a still picture is taken at once; a sweep starts from a flat line.
    void SetMode(Mode mode);

private:
    std::unique_ptr<EKGCore::Generator> m_generator;
    EKGCore::LeadLayout m_layout;
};

} // namespace EKG
