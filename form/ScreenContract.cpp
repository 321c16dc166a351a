#include "ScreenContract.h"

#include <algorithm>

#include "SaveNames.h"

namespace zenovaris {

// WindowLayout.cpp's table names the five kinds, in this order.
static_assert(static_cast<int>(TaskKind::Quit) == 4, "one name for each kind of task");

namespace {

constexpr std::string_view kCrlf = "\r\n";

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::vector<SaveType> MakeSaveTypes()
{
    std::vector<SaveType> types;
    for (const SheetFileType& row : kSheetFileTypes) {
        SaveType type;
        type.Key = row.Key;
        type.Filter = row.Filter;
        type.DialogFilter = DialogFilterOf(row.Type);
        type.Extensions = {std::string(row.Extension)};
        if (std::string lower = Lower(row.Extension); lower != row.Extension) type.Extensions.push_back(std::move(lower));
        type.MediaType = row.MediaType;
        type.ContentType = std::string(row.MediaType);
        if (row.MediaType.starts_with("text/")) type.ContentType += ";charset=utf-8";
        type.DrawnAsPdf = row.Type == SheetType::Pdf;
        types.push_back(std::move(type));
    }
    return types;
}

SheetType SheetTypeOf(const SaveType& type) { return TypeOfKey(type.Key); }

}  // namespace

std::string CleanName(std::string_view typed) { return OneLineName(typed); }

const std::vector<SaveType>& SaveTypes()
{
    static const std::vector<SaveType> types = MakeSaveTypes();
    return types;
}

const SaveType& SaveTypeNamed(std::string_view key)
{
    for (const SaveType& type : SaveTypes())
        if (type.Key == key) return type;
    return SaveTypes().front();
}

const SaveType& SaveTypeOfFilter(std::string_view filter)
{
    return SaveTypeNamed(FileTypeOf(TypeOfFilter(filter)).Key);
}

const SaveType& SaveTypeOfFile(std::string_view chosen, std::string_view filter)
{
    return SaveTypeNamed(FileTypeOf(ResolveSavePath(chosen, TypeOfFilter(filter)).Type).Key);
}

std::string Task::OfferedName(const SaveType& type) const { return SuggestedFileName(SuggestedName, SheetTypeOf(type)); }

std::string Task::OfferedNameWithExtension(const SaveType& type) const
{
    return SuggestedFileName(SuggestedName, SheetTypeOf(type), true);
}

std::string_view Task::BytesAs(const SaveType& type) const
{
    switch (SheetTypeOf(type)) {
    case SheetType::Text: return Bytes;
    case SheetType::Json: return Json;
    case SheetType::Pdf: break;
    }
    return {};
}

SavedFile Task::SaveAs(std::string_view chosen, std::string_view filter) const
{
    SavedFile file;
    SaveTarget target = ResolveSavePath(chosen, TypeOfFilter(filter));
    file.Refused = RefusedFileName(target.Path);
    file.Path = std::move(target.Path);
    file.Type = &SaveTypeNamed(FileTypeOf(target.Type).Key);
    file.Bytes = BytesAs(*file.Type);
    return file;
}

// ---------------------------------------------------------------------------------------------
// The state, its revisions, the focus and Tab

ScreenContract::ScreenContract()
{
    for (const ControlPlace& place : WindowLayout().Controls) {
        ControlState& control = Write(place.Id);
        (place.Kind == ControlKind::Label || place.Kind == ControlKind::Button ? control.Caption : control.Text) =
            place.Start;
        control.Enabled = place.StartsEnabled;
    }
    Write(Control::Text4).Visible = false;
    state_.Focus = Control::Text1;
    UpdateTabOrder();
}

SecondPress ScreenContract::SecondPressOf(Control control) const
{
    if (control == Control::None) return SecondPress::Counts;
    const ControlKind kind = PlaceOf(control).Kind;
    for (const DoubleClickRule& rule : kDoubleClickRules)
        if (rule.Kind == kind) return state_[control].MeaningChanged ? rule.WhenMeaningChanged : rule.WhenMeaningKept;
    return SecondPress::Counts;
}

Control ScreenContract::TabFrom(Control from, bool forward) const
{
    const std::vector<Control>& order = state_.TabOrder;
    if (order.empty()) return Control::None;
    const auto n = static_cast<std::ptrdiff_t>(order.size());
    const std::ptrdiff_t at = std::find(order.begin(), order.end(), from) - order.begin();
    const std::ptrdiff_t to = at == n ? (forward ? 0 : n - 1) : ((forward ? at + 1 : at - 1) + n) % n;
    return order[static_cast<std::size_t>(to)];
}

void ScreenContract::BeginAction(const ScreenInput& input)
{
    TakeInput(input);
    for (ControlState& control : state_.Controls) control.MeaningChanged = false;
    promptLines_.clear();
    acting_ = true;
}

void ScreenContract::EndAction()
{
    acting_ = false;
    // The prompt is written once, with every line the handler gave it.
    if (pendingPrompt_) {
        SetText(Control::Text2, *pendingPrompt_);
        pendingPrompt_.reset();
    }
}

void ScreenContract::AnnounceAction(std::string result)
{
    if (result.empty() && promptLines_.empty()) return;
    state_.Spoken.Result = std::move(result);
    state_.Spoken.Prompt = std::move(promptLines_);
    promptLines_.clear();
    ++state_.Spoken.Revision;
}

void ScreenContract::AnnounceResult(std::string result)
{
    state_.Spoken.Result = std::move(result);
    state_.Spoken.Prompt.clear();
    ++state_.Spoken.Revision;
}

void ScreenContract::TakeInput(const ScreenInput& input)
{
    // What the user typed is the boxes' text now; the screen shows it already.
    auto take = [&](unsigned bit, Control box, const std::string& text) {
        if ((input.Edited & bit) != 0) Write(box).Text = text;
    };
    take(1, Control::Text1, input.Text1);
    take(2, Control::Text2, input.Text2);
    take(8, Control::Text4, input.Text4);
    if ((input.Edited & 4) == 0) return;
    // A name is one line; a screen that let a break or a tab in is shown the name as taken.
    take(4, Control::Text3, input.Text3);
    if (std::string oneLine = CleanName(input.Text3); oneLine != input.Text3) SetText(Control::Text3, oneLine);
}

// A control that a handler switches off or hides would leave the focus to the screen, which
// passes it along the focus order, often to Quit: a second key press would end the program.
// The focus stays with the control if the handler left it on, else it goes to the next choice.
// The controls the shown sheet covers are no place for the focus either: keys would go to a
// control the user cannot see.
void ScreenContract::PlaceFocus(Control focused, Control nextChoice)
{
    if (focused == Control::None) {
        state_.Focus = Control::None;
        return;
    }
    state_.Focus = Open(focused) ? focused : nextChoice;
}

bool ScreenContract::Open(Control control) const
{
    if (control == Control::None) return false;
    const ControlState& state = state_[control];
    return state.Enabled && state.Visible && !(state_[Control::Text4].Visible && PlaceOf(control).UnderSheet);
}

void ScreenContract::UpdateTabOrder()
{
    state_.SheetShown = state_[Control::Text4].Visible;
    state_.TabOrder.clear();
    for (Control control : WindowLayout().FocusOrder)
        if (Open(control)) state_.TabOrder.push_back(control);
}

// ---------------------------------------------------------------------------------------------
// Control writes: each counts a change, and a change of caption or of the enabled flag changes
// what the control means.

void ScreenContract::SetEnabled(Control control, bool enabled)
{
    ControlState& state = Write(control);
    if (state.Enabled == enabled) return;
    state.Enabled = enabled;
    state.MeaningChanged = true;
    ++state.Revision;
}

void ScreenContract::SetEnabled(std::initializer_list<Control> controls, bool enabled)
{
    for (Control control : controls) SetEnabled(control, enabled);
}

void ScreenContract::SetVisible(Control control, bool visible)
{
    ControlState& state = Write(control);
    if (state.Visible == visible) return;
    state.Visible = visible;
    ++state.Revision;
}

// A caption or text written counts even when it is the one there: the screen may show another.
void ScreenContract::SetCaption(Control control, std::string_view caption)
{
    ControlState& state = Write(control);
    if (state.Caption != caption) {
        state.Caption = std::string(caption);
        state.MeaningChanged = true;
    }
    ++state.Revision;
}

void ScreenContract::SetText(Control control, std::string_view text)
{
    ControlState& state = Write(control);
    if (state.Text != text) state.Text = std::string(text);
    ++state.Revision;
}

void ScreenContract::ClearItems(Control list)
{
    ControlState& state = Write(list);
    state.Items.clear();
    ++state.Revision;
}

void ScreenContract::AddItem(Control list, std::string_view item)
{
    ControlState& state = Write(list);
    state.Items.emplace_back(item);
    ++state.Revision;
}

// ---------------------------------------------------------------------------------------------
// Prompt writes

void ScreenContract::SetPrompt(std::string_view message) { WritePrompt(false, message, kCrlf); }
void ScreenContract::AppendPrompt(std::string_view message) { WritePrompt(true, message, kCrlf); }
void ScreenContract::AppendPromptNoBreak(std::string_view message) { WritePrompt(true, message, {}); }
void ScreenContract::SetPromptNoBreak(std::string_view message) { WritePrompt(false, message, {}); }

// Within an action the prompt's lines gather, and the prompt is written once at its end. An
// append follows the prompt as written so far: what the user typed in the box stays in it.
void ScreenContract::WritePrompt(bool append, std::string_view message, std::string_view end)
{
    if (!pendingPrompt_) pendingPrompt_ = append ? TextOf(Control::Text2) : std::string();
    if (!append) pendingPrompt_->clear();
    pendingPrompt_->append(message).append(end);
    if (acting_) {
        // Screen readers are told the lines the box keeps, each whole.
        if (!append) promptLines_.clear();
        if (!message.empty()) promptLines_.emplace_back(message);
        return;
    }
    SetText(Control::Text2, *pendingPrompt_);
    pendingPrompt_.reset();
}

}  // namespace zenovaris
