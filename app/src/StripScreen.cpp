/*
 * Builds the strip screen: a recorder with display and keys, and a paper on which four rows of ECG
 * leads are drawn and printed. One scale, worked out from the room beside the recorder, sizes the
 * paper, grid, rows and traces, so a millimetre means the same in all of them. The keys send
 * operations to the EKGHandler and EKGPrintOut nodes, which share one EKGPrinting component on the
 * paper. A binding reads the state of these parts back into the labels.
 */
#include "app/StripScreen.h"

#include "app/MonitorScreen.h"
#include "app/ScreenParts.h"
#include "ecg/EKGHandler.h"
#include "ecg/EKGManager.h"
#include "ecg/EKGPaper.h"
#include "ecg/EKGPrintOut.h"
#include "ecg/EKGPrinting.h"
#include "ecg/EKGStack.h"
#include "ekgcore/Units.h"
#include "net/PatientManager.h"
#include "platform/Device.h"
#include "platform/EventLog.h"
#include "platform/Label.h"
#include "platform/Layout.h"
#include "platform/Node.h"
#include "platform/Operations.h"
#include "platform/Polyline.h"
#include "platform/Scene.h"

#include <string>
#include <vector>

using namespace platform;
using EKG::Lead;

namespace app {
namespace {

const Color kDesk = Color::Hex("#1A2126");
const Color kRecorder = Color::Hex("#D9DCDD");
const Color kSlot = Color::Hex("#1B1F22");
const Color kDisplay = Color::Hex("#0E1A14");
const Color kDisplayText = Color::Hex("#9BF0B4");
const Color kInk = Color{0.08f, 0.08f, 0.1f, 1};
const Color kRecorderText = Color::Hex("#3A4348");

// The paper in millimetres: 10 mm for the calibration pulse, 250 mm of trace (10 s at 25 mm/s),
// 5 mm margin; the rows' baselines, down from the top edge.
constexpr float kLeftMm = 10, kTraceMm = 250, kRightMm = 5;
// Row r has its baseline 15 + 45r + 30 mm below the top edge: 45 mm for the first, 180 mm for the
// fourth. Each band reaches 15 mm below its baseline, so the last ends at 195 mm, within a sheet
// of about 205 mm (265 mm times 17/22). A fifth row would not fit.
constexpr float kHeaderMm = 15, kRowMm = 45, kBaselineMm = 30;

// Each inner list becomes one EKGStack with a single line, so the order here is the order of the
// rows down the sheet and of the leads handed to a row.
const std::vector<std::vector<Lead>> kRows{{Lead::I, Lead::aVR, Lead::V1, Lead::V4},
                                           {Lead::II, Lead::aVL, Lead::V2, Lead::V5},
                                           {Lead::III, Lead::aVF, Lead::V3, Lead::V6},
                                           {Lead::II}};

} // namespace

std::filesystem::path PrintsFolder(const Settings& settings) {
    if (!settings.strip.printsFolder.empty()) return settings.strip.printsFolder;
    return UserDataFolder() / "prints";
}

void BuildStripScreen(App& app, const Settings& settings) {
    PrepareScreen(app, settings);
    Scene& scene = app.scene();
    scene.Build([&] {
        const Vec2 canvas = scene.screen().canvasSize();
        const bool portrait = settings.portrait;
        Node& root = scene.CreateNode("Strip");
        root.rect().SetBottomLeft(0, 0, canvas.x, canvas.y);
        Fill(root, kDesk);
        root.CreateChild("EKGManager").AddComponent<EKGManager>();

        // The recorder: a column at the left (a bar at the top in portrait) with its display and
        // keys; the paper comes out of the slot on its right (lower) edge.
        const Area recorder =
            portrait ? Area{10, canvas.y - 190, canvas.x - 20, 180} : Area{10, 10, 280, canvas.y - 20};
        // Width units per millimetre-unit (5 mm): the paper as large as the room beside the
        // recorder allows, 17/22 as high as wide.
        const float room = portrait ? canvas.x - 40 : canvas.x - recorder.right() - 20;
        const float roomHigh = portrait ? recorder.y - 20 : canvas.y - 20;
        const float paperMm = kLeftMm + kTraceMm + kRightMm;
        // Takes the tighter of width and height, then rounds down to a whole number of units per 5
        // mm, so the paper can't outgrow the room. On a 1280 by 720 landscape canvas the room is
        // 970 wide and 700 high; the height allows 905.9 of width, which gives 17.09 and so 17.
        // That makes u 3.4 and the paper 901 by 696.2.
        float xScale = std::floor(std::min(room, roomHigh / EKG::EKGHandler::PAPER_SIZE_RATIO) / paperMm * 5);
        const float u = xScale / 5; // canvas units per mm of paper
        const float paperW = paperMm * u;
        const float paperH = paperW * EKG::EKGHandler::PAPER_SIZE_RATIO;

        Node& body = Place(root, "Recorder", recorder);
        auto& bodyFill = Fill(body, kRecorder);
        bodyFill.cornerRadius = 14;
        Rule(body, "Edge", {0, 0, recorder.w, recorder.h});
        const float keyW = portrait ? 150 : recorder.w - 40, keyH = 64;
        // In portrait the display yields to three keys of 150 with gaps of 14. It ends 6 units
        // before the first key, which keyArea below puts at recorder.w - 492; change the key width
        // or gap in both places.
        const Area display = portrait ? Area{20, 20, recorder.w - 3 * (keyW + 14) - 26, recorder.h - 40}
                                      : Area{20, recorder.h - 170, recorder.w - 40, 150};
        Node& screenNode = Place(body, "Display", display);
        Fill(screenNode, kDisplay).cornerRadius = 6;
        auto& rhythm = Text(screenNode, "Rhythm", {10, display.h - 40, display.w - 20, 30}, "", 20, kDisplayText,
                            TextAnchor::UpperLeft, true);
        rhythm.richText(false); // the name may come from the controller
        // This text and the one in the header are fixed words. They hold because the trace is 250
        // mm for 10 s and height_scale uses 10 mm per millivolt; a change of either scale must be
        // made in the texts as well.
        Text(screenNode, "Scale", {10, display.h - 72, display.w - 20, 26}, "25 mm/s    10 mm/mV", 16, kDisplayText);
        if (!portrait) {
            // What the printout holds, as printed on the recorder's face.
            const char* lines[] = {"12-lead printout", "I   II   III", "aVR   aVL   aVF", "V1 - V6",
                                   "rhythm strip: II"};
            for (int k = 0; k < 5; ++k)
                Text(body, "Legend" + std::to_string(k), {24, display.y - 50 - 30.0f * k, recorder.w - 48, 26},
                     lines[k], k == 0 ? 18 : 16, kRecorderText, TextAnchor::UpperLeft, k == 0);
        }
        auto& status = Text(screenNode, "Status", {10, 8, display.w - 20, 26}, "", 16, kDisplayText);

        // The slot, and the paper coming out of it.
        const Area slot = portrait ? Area{(canvas.x - paperW) / 2 - 6, recorder.y - 6, paperW + 12, 8}
                                   : Area{recorder.right() - 8, (canvas.y - paperH) / 2 - 6, 8, paperH + 12};
        Fill(Place(root, "Slot", slot), kSlot);
        const float paperX = portrait ? (canvas.x - paperW) / 2 : recorder.right() + 10;
        const float paperY = portrait ? recorder.y - 10 - paperH : (canvas.y - paperH) / 2;
        Node& paper = Place(root, "Paper", {paperX, paperY, paperW, paperH});
        // Hides the part of the sheet that lies outside the paper's current rectangle.
        paper.AddComponent<ClipRect>();
        auto& printer = paper.AddComponent<EKG::EKGPrinting>();
        printer.minHeight = paperH;
        printer.speed = paperW / 3; // three seconds to print a page

        // What was printed first leads: the printout is fixed to the paper's far edge.
        Node& sheet = paper.CreateChild("Sheet");
        // Both anchors and the pivot sit on the paper's right edge, so the sheet keeps its full
        // size and moves with that edge. While the paper is narrower than paperW, the sheet's
        // right end is what shows; anchoring at the left would show the left end first.
        sheet.rect().anchorMin = sheet.rect().anchorMax = {1, 0};
        sheet.rect().pivot = {1, 0};
        sheet.rect().anchoredPosition = {0, 0};
        sheet.rect().sizeDelta = {paperW, paperH};
        auto& grid = sheet.AddComponent<EKG::EKGPaper>();
        grid.unitsPerMm = u;
        grid.calibrationX = 0;
        // The header runs from 3 to 11 mm below the top edge, inside the 15 mm kept free above the
        // rows.
        auto& header = Text(sheet, "Header", {kLeftMm * u, paperH - 11 * u, kTraceMm * u, 8 * u}, "", 16, kInk,
                            TextAnchor::UpperLeft);
        header.richText(false);

        auto& handler = root.CreateChild("EKGHandler").AddComponent<EKG::EKGHandler>();
        handler.x_scale = xScale;
        // The part of the paper's width that carries no trace: 15 mm, or 51 units at u = 3.4.
        // Taken from 901 it leaves 850, which is the 250 mm given to the rows.
        handler.widthOffset = (kLeftMm + kRightMm) * u;
        handler.RootCanvas = &paper;
        handler.printerRef = &printer;
        for (std::size_t r = 0; r < kRows.size(); ++r) {
            // Heights count up from the sheet's bottom, so the distance from the top is
            // subtracted. At u = 3.4 the first baseline is 696.2 - 153 = 543.2 and the fourth
            // 696.2 - 612 = 84.2. The grid and the row take the same number, which keeps the
            // paper's marks level with the trace.
            const float baseline = paperH - (kHeaderMm + kRowMm * static_cast<float>(r) + kBaselineMm) * u;
            grid.baselines.push_back(baseline);
            Node& row = Place(sheet, "Row" + std::to_string(r + 1),
                              {kLeftMm * u, baseline - (kRowMm - kBaselineMm) * u, kTraceMm * u, kRowMm * u});
            auto& stack = row.AddComponent<EKG::EKGStack>();
            stack.leads = kRows[r];
            // Canvas units per stored sample unit: 10 mm of paper per millivolt, divided by the
            // sample units in a millivolt.
            stack.height_scale = static_cast<float>(10 * u / EKGCore::kUnitsPerMillivolt);
            // The row starts 15 mm below its baseline, so the line is raised by the same 15 mm to
            // have its zero on the baseline.
            Node& lineNode = Place(row, "Line", {0, (kRowMm - kBaselineMm) * u, kTraceMm * u, 1});
            auto& line = lineNode.AddComponent<Polyline>();
            line.color(kInk);
            // About 0.35 mm of ink, but at least 1.2 units so that a small paper keeps a visible
            // trace: u = 3.4 gives 1.19, raised to 1.2, and u = 4 gives 1.4.
            line.lineThickness = std::max(1.2f, 0.35f * u);
            stack.EKGLine = &line;
            handler.ekgStacks.emplace_back(&stack);
        }

        auto& out = root.CreateChild("EKGPrintOut").AddComponent<EKG::EKGPrintOut>();
        out.handler = &handler;
        out.printer = &printer;
        out.folder = PrintsFolder(settings);
        // Looks the name up when called, so a patient admitted after the screen was built is
        // found. With no manager, or nobody admitted, the name is empty.
        out.patientName = [] {
            auto* patients = PatientManager::ins();
            if (!patients) return std::string();
            const std::string name = patients->GetActivePatientName();
            return name == PatientManager::NOT_ADMITTED ? std::string() : name;
        };

        // The keys, named after what they do.
        const auto keyArea = [&](int k) {
            // Key 0 comes first, from the left in portrait and from the top in landscape. There
            // the heights are 190, 110 and 30, since they count from the bottom.
            return portrait ? Area{recorder.w - (3 - k) * (keyW + 14), (recorder.h - keyH) / 2, keyW, keyH}
                            : Area{20, 30 + (2 - k) * (keyH + 16), keyW, keyH};
        };
        // The press is logged even if the target has gone; the handle then just stops the request.
        // The action keeps the op pointer itself, so op must outlive the key, as the ops constants
        // do.
        const auto press = [&scene](Node& target, const char* op) {
            return [&scene, target = Handle<Node>(&target), op] {
                scene.eventLog().Write("press", {{"name", op}});
                if (target) target->Request(op);
            };
        };
        Key(body, ops::kStaticMode, keyArea(0), "Still", press(handler.node(), ops::kStaticMode));
        Key(body, ops::kMovingMode, keyArea(1), "Moving", press(handler.node(), ops::kMovingMode));
        Key(body, ops::kPrintStrip, keyArea(2), "Print", press(out.node(), ops::kPrintStrip));

        auto& bind = root.AddComponent<ScreenBindings>();
        // Handles are captured because the local references end with this build step and a part
        // may be destroyed before the binding. Each label is compared first and set only on a
        // change.
        bind.each.push_back([rhythm = Handle<Label>(&rhythm), header = Handle<Label>(&header),
                             status = Handle<Label>(&status), handler = Handle<EKG::EKGHandler>(&handler),
                             printer = Handle<EKG::EKGPrinting>(&printer)] {
            const std::string name = EKGManager::waveDefinition().Name;
            if (rhythm && rhythm->text() != name) rhythm->text(name);
            auto* patients = PatientManager::ins();
            const std::string patient = patients ? patients->GetActivePatientName() : std::string();
            const std::string line =
                (patient.empty() || patient == PatientManager::NOT_ADMITTED ? "" : patient + "    ") + name +
                "    25 mm/s    10 mm/mV";
            if (header && header->text() != line) header->text(line);
            if (status && handler && printer) {
                // Feeding is tested first, so a running print hides the mode, which shows again
                // when the feed ends.
                const char* text = printer->feeding()                                      ? "Printing..."
                                   : handler->currentMode == EKG::EKGHandler::Mode::Moving ? "Moving"
                                                                                           : "Still";
                if (status->text() != text) status->text(text);
            }
        });
    });
}

} // namespace app
