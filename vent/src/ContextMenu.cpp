#include "vent/ContextMenu.h"

#include "platform/Clock.h"
#include "platform/Log.h"

namespace {
// The highlighted look of an entry: the parameter's colours on the black background.
void Look(SelectableOption& option, bool on) {
    if (auto* bg = option.BGImage.get()) bg->node().shown(on);
    if (auto* t = option.myText.get())
        t->color(on ? SelectableParameter::SELECTED_TEXT : SelectableParameter::UNSELECTED_TEXT);
}
// An entry can be chosen when it and its parameter (if any) are selectable: the mode makes
// some limits unselectable (the tidal volume limits in volume control).
bool Choosable(const SelectableOption& option) {
    if (!option.isSelectable) return false;
    const auto* param = option.selectableParam.get();
    return !param || param->isSelectable;
}
} // namespace

// ---------------------------------------------------------------- entries

void SelectableOption::Select() {
    if (isSelectable) Look(*this, true);
}

void SelectableOption::Unselect() {
    if (isSelectable) Look(*this, false);
}

void SelectableOption::Choose() {
    if (operation.empty()) return;
    if (auto* target = operationTarget.get()) {
        if (target->Request(operation) == 0)
            platform::Log::Warning("Nothing on {} answers the menu's {}", target->name(), operation);
    }
}

void SelectableMenuOption::SelectVentSettings() {
    Ventilator* v = ventilator ? ventilator.get() : Ventilator::Instance();
    if (!v) return;
    if (auto* s = ventSettings.get()) {
        v->SetVentSettings(*s);
        // The applied mode decides which values can be edited (SetVentSettings leaves that).
        v->UpdateMode();
    } else {
        platform::Log::Warning("The start menu's entry has no settings: {}", node().name());
    }
    v->UpdateDisplayedPanels("StartMenu", false);
}

// ---------------------------------------------------------------- panel

Ventilator* ContextMenu::vent() const {
    if (auto* v = ventilator.get()) return v;
    return Ventilator::Instance();
}

bool ContextMenu::isStartMenu() const {
    return node().tag() == START_MENU_TAG;
}

SelectableOption* ContextMenu::currentOption() const {
    if (currentIndx < 0 || static_cast<std::size_t>(currentIndx) >= listOfSelectableOptions.size()) return nullptr;
    return listOfSelectableOptions[static_cast<std::size_t>(currentIndx)].get();
}

void ContextMenu::Select() {
    if (auto* v = vent()) v->selectedCtxMnu = &node();
    unselectTimer = timeOutTime;
    CycleSelectable(+1);
}

void ContextMenu::CycleSelectable(int direction) {
    unselectTimer = timeOutTime;
    const int n = static_cast<int>(listOfSelectableOptions.size());
    if (n == 0) return;
    if (auto* current = currentOption()) {
        current->Unselect();
        current->isSelected = false;
    }
    const int step = direction > 0 ? 1 : -1;
    // One pass at most: a list without a selectable entry selects nothing.
    for (int tries = 0; tries < n; ++tries) {
        currentIndx = ((currentIndx + step) % n + n) % n;
        auto* option = currentOption();
        if (option && Choosable(*option)) {
            option->isSelected = true;
            option->Select();
            return;
        }
    }
}

void ContextMenu::SelectParam() {
    auto* option = currentOption();
    if (!option || !option->isSelected || !Choosable(*option)) return;
    if (auto* param = option->selectableParam.get()) {
        param->isSelected = true;
        param->Select();
    } else {
        option->Choose();
    }
}

void ContextMenu::Unselect() {
    if (isStartMenu()) return;
    node().Hide();
    if (auto* v = vent()) v->UpdateDisplayedPanels("Context", false);
    unselectTimer = 0;
}

void ContextMenu::HighlightCurrent(bool on) {
    auto* option = currentOption();
    if (!option || !option->isSelected) return;
    if (on)
        option->Select();
    else
        option->Unselect();
}

void ContextMenu::OnFixedStep() {
    if (unselectTimer <= 0) return;
    unselectTimer -= clock().deltaTime();
    if (unselectTimer > 0) return;
    unselectTimer = 0;
    Unselect();
}

void ContextMenu::OnHide() {
    if (auto* current = currentOption()) {
        current->Unselect();
        current->isSelected = false;
    }
    currentIndx = 0;
    unselectTimer = 0;
    // A hidden panel is no longer the one the keys work on.
    if (auto* v = vent(); v && v->selectedCtxMnu.get() == &node()) v->selectedCtxMnu = nullptr;
}
