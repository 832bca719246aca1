#pragma once
// The ventilator's context panels, menu and start menu: a list of entries the dial steps
// through (skipping entries that cannot be chosen), the confirm key chooses, and ten seconds
// without a key closes (except the start menu, which stays until a settings entry is chosen).
//
// An entry selects a parameter inside the panel (an alarm limit, say), applies a saved set
// of settings (SelectableMenuOption, the start menu), or asks its target node for a named
// operation (the menu's own commands).

#include "vent/SelectableParameter.h"
#include "vent/Ventilator.h"

#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/Node.h"

#include <string>
#include <vector>

class SelectableOption : public platform::Component {
public:
    platform::Handle<platform::ImageView> BGImage; // the black highlight background
    platform::Handle<platform::Label> myText;      // the entry's name
    bool isSelected = false;
    bool isSelectable = true;
    // The parameter that choosing the entry selects, or none.
    platform::Handle<SelectableParameter> selectableParam;
    // Without a parameter: the operation chosen asks this node for (Node::Request).
    std::string operation;
    platform::Handle<platform::Node> operationTarget;

    // Highlight on or off (only when selectable).
    void Select();
    void Unselect();
    // What choosing the entry does without a parameter: the operation, when set.
    virtual void Choose();
};

// An entry of the start menu: applies its settings (and the mode's editable values) and
// closes the start menu.
class SelectableMenuOption : public SelectableOption {
public:
    platform::Handle<VentSettings> ventSettings;
    platform::Handle<Ventilator> ventilator; // Ventilator::Instance() when unset

    void SelectVentSettings();
    void Choose() override { SelectVentSettings(); }
};

class ContextMenu : public platform::Component {
public:
    // The start menu's tag: it does not close on a time-out or the cancel key.
    static constexpr const char* START_MENU_TAG = "StartMenu";

    std::vector<platform::Handle<SelectableOption>> listOfSelectableOptions;
    int currentIndx = 0;
    float unselectTimer = 0; // seconds left (0: not running)
    float timeOutTime = 10;
    platform::Handle<Ventilator> ventilator; // Ventilator::Instance() when unset

    Ventilator* vent() const;
    bool isStartMenu() const;
    SelectableOption* currentOption() const;

    // Becomes the ventilator's selectedCtxMnu and steps to the next entry.
    void Select();
    // Moves to the next (positive) or previous entry that can be chosen, wrapping; with none,
    // one pass and nothing is highlighted.
    void CycleSelectable(int direction);
    // Chooses the current entry: selects its parameter, or applies it (SelectableOption::Choose).
    void SelectParam();
    // Hides the panel and forgets it as the open one (not the start menu).
    void Unselect();
    // Highlights the current entry again (after its parameter was confirmed or cancelled), or
    // takes the highlight off it (while its parameter is edited).
    void HighlightCurrent(bool on);

    void OnFixedStep() override;
    void OnHide() override;
};
