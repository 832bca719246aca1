/*
 * Lets the user change one displayed ventilator value with a dial and then apply or drop it. The
 * label's text is the working state: selecting reads it, each dial click parses it, steps it and
 * writes it back, and confirming sends the text to the ventilator under the node's tag.
 * Cancelling, hiding or running out of time puts the ventilator's current text back. The three
 * kinds share this path and differ in how text maps to a whole number: the number itself, an index
 * into a list of texts, or tenths.
 */
#include "vent/SelectableParameter.h"

#include "vent/ContextMenu.h"
#include "vent/PanelKeys.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Node.h"

#include <algorithm>
#include <cstdlib>

// ---------------------------------------------------------------- SelectableParameter

const std::string& SelectableParameter::tag() const {
    return node().tag();
}

// A reference set on the parameter wins over the shared instance; callers test the result for
// null.
Ventilator* SelectableParameter::vent() const {
    if (auto* v = ventilator.get()) return v;
    return Ventilator::Instance();
}

platform::Label* SelectableParameter::label() const {
    if (auto* l = text.get()) return l;
    return node().GetComponent<platform::Label>();
}

std::string SelectableParameter::shownText() const {
    if (auto* l = label()) return l->text();
    return {};
}

void SelectableParameter::Show(const std::string& value) {
    if (auto* l = label()) l->text(value);
}

void SelectableParameter::OnCreate() {
    if (!text) text = node().GetComponent<platform::Label>();
}

void SelectableParameter::OnStart() {
    StartStep();
    m_started = true;
}

void SelectableParameter::OnShow() {
    // Shown again: cancelling falls back to the value the parameter started with (when there
    // is no ventilator to ask for the current one).
    if (m_started) oldValue = defValue;
}

// Hiding in the middle of an edit drops the unconfirmed value; a parameter that is not selected
// keeps its text.
void SelectableParameter::OnHide() {
    if (auto* v = vent(); v && v->selectedParam() == this) UnSelectAndCancel();
}

std::optional<std::int32_t> SelectableParameter::ReadShown() const {
    const std::string shown = shownText();
    const auto value = Ventilator::ParseInteger(shown);
    if (!value) platform::Log::Error("The ventilator's {} does not show a whole number: \"{}\"", tag(), shown);
    return value;
}

std::string SelectableParameter::Format(std::int32_t value) const {
    return std::to_string(value);
}

// Takes the starting values from the label, not from the ventilator. If the text cannot be read,
// the three values stay as they were.
void SelectableParameter::StartStep() {
    if (const auto value = ReadShown()) {
        defValue = *value;
        oldValue = *value;
        newValue = *value;
    }
    ToggleBlackBG(false);
}

// The ventilator's own text comes first because it may have changed during the edit; oldValue
// serves only when there is no ventilator or it has no text for this tag.
std::string SelectableParameter::RestoreText() const {
    if (const auto* v = vent())
        if (auto current = v->CurrentText(tag())) return *current;
    return Format(oldValue);
}

// Only 1 counts up; any other dialValue counts down. Passing a limit wraps to the other end: with
// 20 to 200 in steps of 5, 200 goes up to 20, and so does 198, because 203 is past the limit. The
// sum is made in 64 bits so that it cannot overflow before the comparison.
std::int32_t SelectableParameter::Step(std::int32_t value, int dialValue) const {
    const std::int64_t step = increment;
    std::int64_t next = 0;
    if (dialValue == 1) {
        next = static_cast<std::int64_t>(value) + step;
        if (next > maxValue) next = minValue;
    } else {
        next = static_cast<std::int64_t>(value) - step;
        if (next < minValue) next = maxValue;
    }
    // A value shown outside the range comes back into it.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(next, std::min(minValue, maxValue), maxValue));
}

// On unreadable text it returns false and leaves both label and timer alone; otherwise each click
// restarts the full waiting time.
bool SelectableParameter::ChangeValue(int dialValue) {
    const auto value = ReadShown();
    if (!value) return false;
    unselectTimer = UNSELECT_SECONDS;
    newValue = Step(*value, dialValue);
    Show(Format(newValue));
    return true;
}

void SelectableParameter::Select() {
    ToggleBlackBG(true);
    if (auto* v = vent()) v->selectedParam(this);
    unselectTimer = UNSELECT_SECONDS;
    // Confirming without a dial click applies what is shown.
    if (const auto shown = ReadShown()) newValue = *shown;
}

// Sends the text on the label, not newValue. The selection is given up first, so the ventilator
// has no selected parameter when UpdateParam runs. Returns false without a ventilator, else
// UpdateParam's answer.
bool SelectableParameter::Confirm() {
    ResetLastKey();
    oldValue = newValue;
    UnSelect();
    auto* v = vent();
    return v && v->UpdateParam(tag(), shownText());
}

void SelectableParameter::Cancel() {
    Show(RestoreText());
    UnSelect();
    HighlightOpenContextEntry();
    ResetLastKey();
}

// Unlike Cancel, this leaves the last key's index alone; OnFixedStep resets it before calling
// here.
void SelectableParameter::UnSelectAndCancel() {
    ToggleBlackBG(false);
    isSelected = false;
    Show(RestoreText());
    if (auto* v = vent(); v && v->selectedParam() == this) v->selectedParam(nullptr);
    unselectTimer = 0;
    HighlightOpenContextEntry();
}

void SelectableParameter::UnSelect() {
    ToggleBlackBG(false);
    isSelected = false;
    if (auto* v = vent(); v && v->selectedParam() == this) v->selectedParam(nullptr);
    unselectTimer = 0;
}

// The flag blocks switching off as well as on, so a highlight has to be removed before
// isSelectable is cleared.
void SelectableParameter::ToggleBlackBG(bool on) {
    if (!isSelectable) return;
    if (auto* bg = BGImage.get()) bg->node().shown(on);
    if (auto* l = label()) l->color(on ? selectedColor : unselectedColor);
}

void SelectableParameter::ResetLastKey() {
    auto* v = vent();
    if (!v) return;
    if (auto* keyNode = v->lastParamBtnClicked.get())
        if (auto* key = keyNode->GetComponent<ParameterButton>()) key->currentIndx = 0;
}

void SelectableParameter::HighlightOpenContextEntry() {
    auto* v = vent();
    if (!v) return;
    if (auto* panel = v->selectedCtxMnu.get())
        if (auto* menu = panel->GetComponent<ContextMenu>()) menu->HighlightCurrent(true);
}

// Zero means that no countdown is running. Select and ChangeValue start it, and confirming or
// cancelling stops it.
void SelectableParameter::OnFixedStep() {
    if (unselectTimer <= 0) return;
    unselectTimer -= clock().deltaTime();
    if (unselectTimer > 0) return;
    unselectTimer = 0;
    auto* v = vent();
    if (!v) return;
    if (auto* edited = v->selectedParam()) {
        ResetLastKey();
        edited->UnSelectAndCancel();
    }
}

// ---------------------------------------------------------------- ModeSelectable

void ModeSelectable::StartStep() {
    if (modeOptions.empty()) {
        platform::Log::Error("The ventilator's {} has no texts to choose from", tag());
        return;
    }
    const auto last = static_cast<std::int32_t>(modeOptions.size()) - 1;
    // The limits become valid indexes, so a step cannot land beyond the texts: with three texts a
    // maxValue of 5 becomes 2. minValue goes first because it is the lower bound for maxValue.
    minValue = std::clamp(minValue, 0, last);
    maxValue = std::clamp(maxValue, minValue, last);
    // Falls back to the first text when the ventilator's current one is not in the list.
    std::int32_t start = 0;
    if (const auto* v = vent())
        if (const auto current = v->CurrentText(tag())) {
            const auto it = std::find(modeOptions.begin(), modeOptions.end(), *current);
            if (it != modeOptions.end()) start = static_cast<std::int32_t>(it - modeOptions.begin());
        }
    Show(modeOptions[static_cast<std::size_t>(start)]);
    defValue = oldValue = newValue = start;
    ToggleBlackBG(false);
}

std::optional<std::int32_t> ModeSelectable::ReadShown() const {
    const std::string shown = shownText();
    const auto it = std::find(modeOptions.begin(), modeOptions.end(), shown);
    if (it == modeOptions.end()) {
        platform::Log::Error("The ventilator's {} shows a text it does not offer: \"{}\"", tag(), shown);
        return std::nullopt;
    }
    return static_cast<std::int32_t>(it - modeOptions.begin());
}

std::string ModeSelectable::Format(std::int32_t value) const {
    if (value < 0 || static_cast<std::size_t>(value) >= modeOptions.size()) return shownText();
    return modeOptions[static_cast<std::size_t>(value)];
}

// A text outside the list is not restored, since ReadShown could not find its index at the next
// click.
std::string ModeSelectable::RestoreText() const {
    if (const auto* v = vent())
        if (auto current = v->CurrentText(tag());
            current && std::find(modeOptions.begin(), modeOptions.end(), *current) != modeOptions.end())
            return *current;
    return Format(oldValue);
}

// ---------------------------------------------------------------- IESelectable

std::optional<std::int32_t> IESelectable::ParseTenths(std::string_view text) {
    const auto point = text.find('.');
    if (point == std::string_view::npos) {
        const auto whole = Ventilator::ParseInteger(text);
        // Keeps the multiplication by ten within 32 bits.
        if (!whole || *whole > INT32_MAX / 10 || *whole < INT32_MIN / 10) return std::nullopt;
        return *whole * 10;
    }
    const std::string_view wholePart = text.substr(0, point);
    const std::string_view tenth = text.substr(point + 1);
    if (tenth.size() != 1 || tenth[0] < '0' || tenth[0] > '9') return std::nullopt;
    // The sign is kept apart because "-0" parses to 0 and loses it: "-0.5" gives 0 * 10 - 5 = -5.
    // Exactly one decimal is accepted, so "2.0" gives 20 and "2.05" is refused.
    const bool negative = !wholePart.empty() && wholePart[0] == '-';
    const auto whole = Ventilator::ParseInteger(negative && wholePart.size() == 1 ? "-0" : wholePart);
    if (!whole || *whole > INT32_MAX / 10 - 1 || *whole < INT32_MIN / 10 + 1) return std::nullopt;
    const std::int32_t digit = tenth[0] - '0';
    return negative ? *whole * 10 - digit : *whole * 10 + digit;
}

std::string IESelectable::FormatTenths(std::int32_t tenths) {
    // In 64 bits even the smallest 32-bit number can be negated. The sign is written by hand
    // because -5 has the whole part 0 and must still read "-0.5".
    const std::int64_t v = tenths;
    const std::int64_t a = v < 0 ? -v : v;
    std::string out;
    if (v < 0) out.push_back('-');
    out.append(std::to_string(a / 10));
    out.push_back('.');
    out.append(std::to_string(a % 10));
    return out;
}

void IESelectable::StartStep() {
    if (const auto* v = vent()) Show(v->IERatio);
    // Keeps the exact text, which Format might not reproduce: "2" would come back as "2.0".
    oldValueText = shownText();
    if (const auto value = ReadShown()) defValue = oldValue = newValue = *value;
    ToggleBlackBG(false);
}

std::optional<std::int32_t> IESelectable::ReadShown() const {
    const std::string shown = shownText();
    const auto value = ParseTenths(shown);
    if (!value) platform::Log::Error("The ventilator's I:E ratio is not a number with one decimal: \"{}\"", shown);
    return value;
}

std::string IESelectable::Format(std::int32_t value) const {
    return FormatTenths(value);
}

std::string IESelectable::RestoreText() const {
    if (const auto* v = vent()) return v->IERatio;
    return oldValueText;
}
