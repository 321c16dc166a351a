#include "FormModel.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "Benefits.h"
#include "Career.h"
#include "CharacterSheet.h"
#include "SavedBytes.h"
#include "ReplayCode.h"
#include "SkillTables.h"

namespace {

constexpr std::size_t Index(Control control) { return static_cast<std::size_t>(control); }

constexpr std::array<std::string_view, kControls> kNames{
    "Label1",  "Label2",  "Label3",  "Label4",  "Label5",   "Label6",   "Label7",   "Label8",   "Label9",
    "Label10", "Label11", "Label12", "Label13", "Label14",  "Label15",  "Label16",  "Label17",  "Label18",
    "Label19", "Label20", "Label21", "Label22", "List1",    "List2",    "List3",    "Text1",    "Text2",
    "Text3",   "Text4",   "Command1", "Command2", "Command3", "Command4", "Command5", "Command6", "Command7",
};
static_assert(Index(Control::None) == kControls, "one name for each control");

// Every control: its kind, place and look, and its state at start. Rows go in stacking order:
// a later control lies above an earlier one it overlaps, so the sheet box comes last.
struct Row {
    Control Id;
    ControlKind Kind;
    int Left, Top, Width, Height;
    std::string_view Caption;  // or the box's text
    bool Enabled;
    Face Font = Face::Default;
    Colour Fore = Colour::System;
    Align Alignment = Align::Left;
    std::string_view SpokenName = {};
};

using enum Control;
using K = ControlKind;
constexpr Colour kWhite = Colour::White;
constexpr Colour kRed = Colour::Red;
constexpr Align kCentre = Align::Centre;

constexpr std::array kRows{
    Row{Label2, K::Label, 120, 120, 2172, 372, "Character Generator", true, Face::Serif12Italic, kWhite},
    Row{Label1, K::Label, 4680, 480, 3132, 612, "ZENOVARIS", true, Face::Serif28Italic, kRed},
    Row{Label3, K::Label, 4680, 1080, 3012, 612, "Player Character Creation", true, Face::Serif13Italic, kWhite},
    Row{Label8, K::Label, 120, 1920, 1452, 252, "UPP", true, Face::DefaultBold, kRed, kCentre},
    Row{Label13, K::Label, 120, 2160, 1452, 252, "Strength:-", true, Face::Default, kWhite},
    Row{Label14, K::Label, 120, 2400, 1452, 252, "Dexterity:-", true, Face::Default, kWhite},
    Row{Label15, K::Label, 120, 2640, 1452, 252, "Endurance:-", true, Face::Default, kWhite},
    Row{Label16, K::Label, 120, 2880, 1452, 252, "Intelligence:-", true, Face::Default, kWhite},
    Row{Label17, K::Label, 120, 3120, 1452, 252, "Education:-", true, Face::Default, kWhite},
    Row{Label18, K::Label, 120, 3360, 1455, 255, "Social:-", true, Face::Default, kWhite},
    Row{Label4, K::Label, 1680, 1920, 1455, 255, "Service", false, Face::DefaultBold, kWhite, kCentre},
    Row{Label5, K::Label, 3240, 1920, 3015, 255, "Skill Table Select", false, Face::DefaultBold, kWhite, kCentre},
    Row{Label7, K::Label, 6360, 1800, 1455, 495, "Cascade Skills Table", false, Face::DefaultBold, kWhite, kCentre},
    Row{Label11, K::Label, 1560, 3840, 3135, 255, "Instructions", true, Face::DefaultBold, kRed, kCentre},
    Row{Label12, K::Label, 4800, 3840, 2775, 255, "Character Skills", true, Face::DefaultBold, kRed, kCentre},
    Row{Label19, K::Label, 120, 4200, 1455, 255, "Other Info", true, Face::DefaultBold, kRed, kCentre},
    Row{Label20, K::Label, 120, 4560, 1455, 255, "Age:-", true, Face::Default, kWhite},
    Row{Label21, K::Label, 120, 4800, 1455, 255, "Terms:-", true, Face::Default, kWhite},
    Row{Label22, K::Label, 120, 5040, 1455, 255, "Rank:-", true, Face::Default, kWhite},
    Row{Label6, K::Label, 120, 5520, 1455, 255, "Character Name", false, Face::DefaultBold, kWhite, kCentre},
    Row{Label9, K::Label, 120, 6720, 2895, 255, "Free software", true, Face::Serif12, kRed},
    Row{Label10, K::Label, 4560, 6720, 3255, 255, "Zenovaris Character Generator", true, Face::Serif12, kRed,
        Align::Right},
    Row{List1, K::List, 1680, 2280, 1452, 1230, "", false, Face::Default, Colour::System, Align::Left, "Service"},
    Row{List2, K::List, 3240, 2280, 3012, 1230, "", false, Face::Default, Colour::System, Align::Left,
        "Skill Table Select"},
    Row{List3, K::List, 6360, 2280, 1452, 1230, "", false, Face::Default, Colour::System, Align::Left,
        "Cascade Skills Table"},
    Row{Text2, K::MultiLineBox, 1680, 4200, 3012, 1575, "", true, Face::Default, Colour::System, Align::Left,
        "Instructions"},
    Row{Text1, K::MultiLineBox, 4800, 4200, 3012, 1935, "", true, Face::Default, Colour::System, Align::Left,
        "Character Skills"},
    Row{Text3, K::LineBox, 120, 5880, 1452, 288, " ", false, Face::Default, Colour::System, Align::Left,
        "Character Name"},
    Row{Command6, K::Button, 1680, 5880, 1452, 252, "Yes", false},
    Row{Command7, K::Button, 3240, 5880, 1452, 252, "No", false},
    Row{Command1, K::Button, 120, 6360, 1452, 252, "New Character", true},
    Row{Command2, K::Button, 1680, 6360, 1452, 252, "View Character", false},
    Row{Command3, K::Button, 3240, 6360, 1452, 252, "Save Character", false},
    Row{Command4, K::Button, 4800, 6360, 1452, 252, "Print Character", false},
    Row{Command5, K::Button, 6360, 6360, 1452, 252, "Quit", true},
    Row{Text4, K::MultiLineBox, 120, 1800, 7692, 4455, "Text4", true, Face::Default, Colour::System, Align::Left,
        "Character Sheet"},
};
static_assert(kRows.size() == kControls, "every control has one row");

constexpr std::array kReadingOrder{
    Label2,  Label1,  Label3,  Label8,  Label13, Label14, Label15,  Label16,  Label17,  Label18,  Label19,  Label20,
    Label21, Label22, Label4,  List1,   Label5,  List2,   Label7,   List3,    Label11,  Text2,    Label12,  Text1,
    Label6,  Text3,   Command6, Command7, Text4, Command1, Command2, Command3, Command4, Command5, Label9,  Label10,
};
static_assert(kReadingOrder.size() == kControls, "every control is read once");

constexpr std::array kFocusOrder{List1,    List2,    List3,    Text1,    Command1, Command2, Command3,
                                 Command4, Command5, Command6, Command7, Text2,    Text3,    Text4};

// The row of each control, by its value.
constexpr std::array<std::size_t, kControls> kRowOf = [] {
    std::array<std::size_t, kControls> rows{};
    for (std::size_t i = 0; i < kRows.size(); ++i) rows[Index(kRows[i].Id)] = i;
    return rows;
}();

constexpr const Row& RowOf(Control control) { return kRows[kRowOf[Index(control)]]; }

Layout MakeLayout()
{
    Layout layout;
    for (const Row& row : kRows) {
        ControlPlace place;
        place.Id = row.Id;
        place.Kind = row.Kind;
        place.Left = row.Left;
        place.Top = row.Top;
        place.Width = row.Width;
        place.Height = row.Height;
        place.Font = row.Font;
        place.Fore = row.Fore;
        place.Alignment = row.Alignment;
        place.WordWrap = row.Id == Label7;  // "Cascade Skills Table" takes two lines
        // Its back colour is the system's button-text colour rather than the window's black.
        place.BackIsButtonText = row.Id == Label10;
        place.VerticalScrollBar = row.Id == Text1 || row.Id == Text4;
        place.SpokenName = std::string(row.SpokenName);
        layout.Controls.push_back(std::move(place));
    }
    layout.Lines = {LinePlace{"Line1", 120, 480, 7800, 4}, LinePlace{"Line2", 120, 3720, 7800, 4}};
    layout.FocusOrder.assign(kFocusOrder.begin(), kFocusOrder.end());
    layout.ReadingOrder.assign(kReadingOrder.begin(), kReadingOrder.end());
    return layout;
}

bool Inside(const Row& inner, const Row& outer)
{
    return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Left + inner.Width <= outer.Left + outer.Width &&
           inner.Top + inner.Height <= outer.Top + outer.Height;
}

constexpr std::string_view kCrlf = "\r\n";
constexpr std::string_view kProgramTitle = "Zenovaris Character Generator";

}  // namespace

std::string_view ControlName(Control control)
{
    return control == Control::None ? std::string_view{} : kNames[Index(control)];
}

Control ControlNamed(std::string_view name)
{
    for (std::size_t i = 0; i < kControls; ++i)
        if (kNames[i] == name) return static_cast<Control>(i);
    return Control::None;
}

const char* TaskKindName(TaskKind kind)
{
    switch (kind) {
    case TaskKind::None: return "None";
    case TaskKind::ChooseFileAndSave: return "ChooseFileAndSave";
    case TaskKind::Print: return "Print";
    case TaskKind::Tell: return "Tell";
    case TaskKind::Quit: return "Quit";
    }
    return "";
}

const Layout& WindowLayout()
{
    static const Layout layout = MakeLayout();
    return layout;
}

FormModel::FormModel(RandomSource& source) : source_(source)
{
    for (const Row& row : kRows) {
        ControlState& control = state_.Controls[Index(row.Id)];
        (row.Kind == ControlKind::Label || row.Kind == ControlKind::Button ? control.Caption : control.Text) =
            std::string(row.Caption);
        control.Enabled = row.Enabled;
    }
    state_.Controls[Index(Text4)].Visible = false;
    state_.Focus = Text1;
    UpdateTabOrder();
}

// ---------------------------------------------------------------------------------------------
// Actions

Task FormModel::Click(Control control, const std::string& item, const ScreenInput& input)
{
    Task task = Act(input, [&] {
        if (!Open(control)) return;
        const std::vector<std::string>& items = state_.Controls[Index(control)].Items;
        const bool isList = RowOf(control).Kind == ControlKind::List;
        if (isList && std::find(items.begin(), items.end(), item) == items.end()) return;
        action_ = ActionOf(control);
        switch (control) {
        case Command1: Command1_Click(); break;
        case Command2: Command2_Click(); break;
        case Command3: Command3_Click(); break;
        case Command4: Command4_Click(); break;
        case Command5: Command5_Click(); break;
        case Command6: Command6_Click(); break;
        case Command7: Command7_Click(); break;
        case List1: List1_Click(item); break;
        case List2: List2_Click(item); break;
        case List3: List3_Click(item); break;
        default: break;  // no handler
        }
    });
    // After New Character, however pressed, the service is asked for: left on the button, the
    // focus would reach Quit at the next Tab.
    if (control == Command1) state_.Focus = NextChoice();
    return task;
}

Task FormModel::ReturnInNameBox(const ScreenInput& input)
{
    // Return after typing the name asked for is View Character, as a user who was just told
    // "Enter character name." expects; while View is switched off, it does nothing.
    return Act(input, [&] {
        if (!Open(Command2)) return;
        action_ = ActionKind::View;
        Command2_Click();
    });
}

std::string FormModel::ReplayCode() const
{
    const std::optional<DiceSeed> seed = source_.LastSeed();
    return seed ? ::ReplayCode(*seed, record_.Log) : std::string();
}

std::string FormModel::Replay(std::string_view code)
{
    // The code is played through the rules first, so a code that cannot be played changes nothing.
    CharacterRecord played;
    ReplayedCareer career;
    if (std::string problem = PlayReplayCode(code, played, &career); !problem.empty()) return problem;
    if (!source_.Reseed(career.Seed)) return "these dice cannot be drawn from a replay code's seed";
    // Each click as a user makes it: on the control, which then holds the focus, with nothing typed.
    const auto click = [this](Control control, std::string_view item) {
        ScreenInput input;
        input.Edited = 0;
        input.Focus = control;
        Click(control, std::string(item), input);
    };
    replaySeed_ = career.Seed;
    click(Command1, {});
    for (const ReplayStep& step : career.Steps) {
        switch (step.Where) {
        case Waiting::Service: click(List1, step.Item); break;
        case Waiting::SkillTable: click(List2, step.Item); break;
        case Waiting::Cascade: click(List3, step.Item); break;
        default: click(step.Index == 0 ? Command6 : Command7, {}); break;
        }
    }
    return {};
}

Task FormModel::Reported(const std::string& error)
{
    if (error.empty()) {
        // A screen that prints at once reports the print here too.
        if (lastTask_ == TaskKind::ChooseFileAndSave) Announce(ActionKind::Saved);
        if (lastTask_ == TaskKind::Print) Announce(ActionKind::Printed);
        return {};
    }
    Task task;
    task.What = TaskKind::Tell;
    task.Text = error;
    task.Title = std::string(kProgramTitle);
    return task;
}

void FormModel::PrintUnderWay(Control focused)
{
    state_.PrintUnderWay = true;
    SetEnabled(Command4, false);
    PlaceFocus(focused);
    focusTakenFromPrint_ = focused == Command4 ? state_.Focus : Control::None;
    if (state_.Focus == focused) state_.Focus = Control::None;  // it stays where it is
    UpdateTabOrder();
}

Task FormModel::Printed(const std::string& message, Control focused)
{
    state_.PrintUnderWay = false;
    if (state_.Controls[Index(Text4)].Visible) SetEnabled(Command4, true);
    // Print takes back the focus the print took from it, unless the user has moved it or acted
    // since: a second Space there prints again rather than opening the save dialog.
    state_.Focus = Control::None;
    if (focusTakenFromPrint_ != Control::None && focused == focusTakenFromPrint_ && Open(Command4)) state_.Focus = Command4;
    focusTakenFromPrint_ = Control::None;
    UpdateTabOrder();
    if (!message.empty()) return Reported(message);
    Announce(ActionKind::Printed);
    return {};
}

SecondPress FormModel::SecondPressOf(Control control) const
{
    if (control == Control::None) return SecondPress::Counts;
    const ControlKind kind = RowOf(control).Kind;
    for (const DoubleClickRule& rule : kDoubleClickRules)
        if (rule.Kind == kind)
            return state_.Controls[Index(control)].MeaningChanged ? rule.WhenMeaningChanged : rule.WhenMeaningKept;
    return SecondPress::Counts;
}

Control FormModel::TabFrom(Control from, bool forward) const
{
    const std::vector<Control>& order = state_.TabOrder;
    if (order.empty()) return Control::None;
    const auto n = static_cast<std::ptrdiff_t>(order.size());
    const std::ptrdiff_t at = std::find(order.begin(), order.end(), from) - order.begin();
    const std::ptrdiff_t to = at == n ? (forward ? 0 : n - 1) : ((forward ? at + 1 : at - 1) + n) % n;
    return order[static_cast<std::size_t>(to)];
}

template <typename Handler>
Task FormModel::Act(const ScreenInput& input, Handler&& handler)
{
    TakeInput(input);
    focusTakenFromPrint_ = Control::None;  // the focus is the user's again
    for (ControlState& control : state_.Controls) control.MeaningChanged = false;
    task_ = {};
    action_ = ActionKind::None;
    promptLines_.clear();
    const CharacterRecord before = record_;
    acting_ = true;
    handler();
    acting_ = false;
    // The prompt is written once, with every line the handler gave it.
    if (pendingPrompt_) {
        SetText(Text2, *pendingPrompt_);
        pendingPrompt_.reset();
    }
    Announce(before);
    if (task_.What == TaskKind::ChooseFileAndSave || task_.What == TaskKind::Print) lastTask_ = task_.What;
    PlaceFocus(input.Focus);
    UpdateTabOrder();
    return std::move(task_);
}

ActionKind FormModel::ActionOf(Control control) const
{
    switch (control) {
    case Command1: return ActionKind::NewCharacter;
    case Command2: return ActionKind::View;
    case Command4: return ActionKind::Print;
    // The mode the handler's caption test picks.
    case Command6: return CaptionOf(Command6) == "Benefits" ? ActionKind::Benefit : ActionKind::Reenlistment;
    case Command7: return CaptionOf(Command7) == "Cash" ? ActionKind::Cash : ActionKind::Reenlistment;
    case List1: return ActionKind::Service;
    case List2: return ActionKind::SkillTable;
    case List3: return ActionKind::Cascade;
    default: return ActionKind::None;  // Save opens a dialog, which speaks for itself; Quit ends all
    }
}

void FormModel::Announce(const CharacterRecord& before)
{
    static const std::vector<std::string> kNothing;
    const bool cascadeOpened = before.CascadeOpen == 0 && record_.CascadeOpen == 1;
    std::string result = ResultLine({action_, before, record_, cascadeOpened ? state_.Controls[Index(List3)].Items : kNothing,
                                     benefitRoll_, state_.Controls[Index(Text4)].Visible});
    if (result.empty() && promptLines_.empty()) return;
    state_.Spoken.Result = std::move(result);
    state_.Spoken.Prompt = std::move(promptLines_);
    promptLines_.clear();
    ++state_.Spoken.Revision;
}

void FormModel::Announce(ActionKind kind)
{
    static const std::vector<std::string> kNothing;
    state_.Spoken.Result = ResultLine({kind, record_, record_, kNothing, 0, state_.Controls[Index(Text4)].Visible});
    state_.Spoken.Prompt.clear();
    ++state_.Spoken.Revision;
}

void FormModel::TakeInput(const ScreenInput& input)
{
    // What the user typed is the boxes' text now; the screen shows it already.
    auto take = [&](unsigned bit, Control box, const std::string& text) {
        if ((input.Edited & bit) != 0) state_.Controls[Index(box)].Text = text;
    };
    take(1, Text1, input.Text1);
    take(2, Text2, input.Text2);
    take(8, Text4, input.Text4);
    if ((input.Edited & 4) == 0) return;
    // A name is one line; a screen that let a break or a tab in is shown the name as taken.
    take(4, Text3, input.Text3);
    if (std::string oneLine = OneLineName(input.Text3); oneLine != input.Text3) SetText(Text3, oneLine);
}

// A control that a handler switches off or hides would leave the focus to the screen, which
// passes it along the focus order, often to Quit: a second key press would end the program.
// The focus stays with the control if the handler left it on, else it goes to the next choice.
// The controls the shown sheet covers are no place for the focus either: keys would go to a
// control the user cannot see.
void FormModel::PlaceFocus(Control focused)
{
    if (focused == Control::None) {
        state_.Focus = Control::None;
        return;
    }
    state_.Focus = Open(focused) ? focused : NextChoice();
}

bool FormModel::Open(Control control) const
{
    if (control == Control::None) return false;
    const ControlState& state = state_.Controls[Index(control)];
    return state.Enabled && state.Visible && !CoveredBySheet(control);
}

bool FormModel::CoveredBySheet(Control control) const
{
    return control != Text4 && state_.Controls[Index(Text4)].Visible && Inside(RowOf(control), RowOf(Text4));
}

Control FormModel::NextChoice() const
{
    for (Control control : {List1, List3, List2, Command6, Command7})
        if (state_.Controls[Index(control)].Enabled) return control;
    if (state_.Controls[Index(Command3)].Enabled) return Command3;  // the sheet is shown: save it
    if (state_.Controls[Index(Command2)].Enabled) return Text3;     // the name is asked for
    return Text1;  // nothing to choose but New Character, which a stray key must not press
}

void FormModel::UpdateTabOrder()
{
    state_.SheetShown = state_.Controls[Index(Text4)].Visible;
    state_.TabOrder.clear();
    for (Control control : kFocusOrder)
        if (Open(control)) state_.TabOrder.push_back(control);
}

// ---------------------------------------------------------------------------------------------
// Control writes: each counts a change, and a change of caption or of the enabled flag changes
// what the control means.

void FormModel::SetEnabled(Control control, bool enabled)
{
    ControlState& state = state_.Controls[Index(control)];
    if (state.Enabled == enabled) return;
    state.Enabled = enabled;
    state.MeaningChanged = true;
    ++state.Revision;
}

void FormModel::SetEnabled(std::initializer_list<Control> controls, bool enabled)
{
    for (Control control : controls) SetEnabled(control, enabled);
}

void FormModel::SetVisible(Control control, bool visible)
{
    ControlState& state = state_.Controls[Index(control)];
    if (state.Visible == visible) return;
    state.Visible = visible;
    ++state.Revision;
}

// A caption or text written counts even when it is the one there: the screen may show another.
void FormModel::SetCaption(Control control, std::string_view caption)
{
    ControlState& state = state_.Controls[Index(control)];
    if (state.Caption != caption) {
        state.Caption = std::string(caption);
        state.MeaningChanged = true;
    }
    ++state.Revision;
}

void FormModel::SetText(Control control, std::string_view text)
{
    ControlState& state = state_.Controls[Index(control)];
    if (state.Text != text) state.Text = std::string(text);
    ++state.Revision;
}

void FormModel::ClearItems(Control list)
{
    ControlState& state = state_.Controls[Index(list)];
    state.Items.clear();
    ++state.Revision;
}

void FormModel::AddItem(Control list, std::string_view item)
{
    ControlState& state = state_.Controls[Index(list)];
    state.Items.emplace_back(item);
    ++state.Revision;
}

const std::string& FormModel::TextOf(Control control) const { return state_.Controls[Index(control)].Text; }
const std::string& FormModel::CaptionOf(Control control) const { return state_.Controls[Index(control)].Caption; }

// ---------------------------------------------------------------------------------------------
// Prompt writes and label refreshes

void FormModel::SetPrompt(std::string_view message) { WritePrompt(false, message, kCrlf); }
void FormModel::AppendPrompt(std::string_view message) { WritePrompt(true, message, kCrlf); }
void FormModel::AppendPromptNoBreak(std::string_view message) { WritePrompt(true, message, {}); }
void FormModel::SetPromptNoBreak(std::string_view message) { WritePrompt(false, message, {}); }

// Within an action the prompt's lines gather, and the prompt is written once at its end. An
// append follows the prompt as written so far: what the user typed in the box stays in it.
void FormModel::WritePrompt(bool append, std::string_view message, std::string_view end)
{
    if (!pendingPrompt_) pendingPrompt_ = append ? TextOf(Text2) : std::string();
    if (!append) pendingPrompt_->clear();
    pendingPrompt_->append(message).append(end);
    if (acting_) {
        // Screen readers are told the lines the box keeps, each whole.
        if (!append) promptLines_.clear();
        if (!message.empty()) promptLines_.emplace_back(message);
        return;
    }
    SetText(Text2, *pendingPrompt_);
    pendingPrompt_.reset();
}

void FormModel::RefreshProfile()
{
    SetCaption(Label13, "Strength:- " + std::to_string(record_.Strength));
    SetCaption(Label14, "Dexterity:- " + std::to_string(record_.Dexterity));
    SetCaption(Label15, "Endurance:- " + std::to_string(record_.Endurance));
    SetCaption(Label16, "Intelligence:- " + std::to_string(record_.Intelligence));
    SetCaption(Label17, "Education:- " + std::to_string(record_.Education));
    SetCaption(Label18, "Social:- " + std::to_string(record_.Social));
}

void FormModel::RefreshCareer()
{
    SetCaption(Label20, "Age:- " + std::to_string(record_.Age) + " years");
    SetCaption(Label21, "Terms:- " + std::to_string(record_.Terms));
    SetCaption(Label22, "Rank:- " + record_.Rank);
}

// ---------------------------------------------------------------------------------------------
// Shared control sequences

void FormModel::OfferSkillTables()
{
    SetEnabled({Label5, List2}, true);
    for (std::string_view table : OfferedSkillTables(record_.Education)) AddItem(List2, table);
}

void FormModel::EndOnDeath()
{
    SetEnabled({Command2, Command3, Command4, Command6, Command7}, false);
    ClearItems(List2);
    ClearItems(List3);
    SetEnabled({Label4, List1, Label5, List2, List3, Label7, Label12}, false);
    AppendPrompt("Start New Character.");
}

void FormModel::ShowMusterChoice()
{
    SetEnabled({Command6, Command7}, true);
    if (!CashRollLeft(record_)) SetEnabled(Command7, false);
    if (MusteringOutRollLeft(record_)) AppendPromptNoBreak("Select which mustering out table to use.");
    record_.Roll = 0;
    if (!MusteringOutRollLeft(record_)) AskForName();
}

void FormModel::AskForName()
{
    SetEnabled({Command6, Command7}, false);
    SetEnabled({Label6, Text3}, true);
    AppendPrompt("Enter character name.");
    SetEnabled(Command2, true);
}

void FormModel::ShowSkillText() { SetText(Text1, record_.SkillText); }

// ---------------------------------------------------------------------------------------------
// New Character and Quit

void FormModel::Command1_Click()
{
    SetText(Text1, "");
    SetPromptNoBreak("");
    SetText(Text3, "");
    SetCaption(Command6, "Yes");
    SetCaption(Command7, "No");
    SetEnabled({Command2, Command3, Command4, Command6, Command7}, false);
    ClearItems(List1);
    ClearItems(List2);
    ClearItems(List3);
    SetEnabled({Label4, List1, Label5, List2, List3, Label6, Label7}, false);
    // The old sheet stays in the hidden box; View rebuilds it from scratch.
    SetVisible(Text4, false);
    if (replaySeed_) {
        source_.Reseed(*replaySeed_);
        replaySeed_.reset();
    } else {
        source_.ReseedFromClock();
    }
    StartCharacter(record_, dice_);
    RefreshProfile();
    RefreshCareer();
    SetPromptNoBreak("Select service in which you wish to enlist.");
    for (std::string_view service : kServices) AddItem(List1, service);
    SetEnabled({Label4, List1}, true);
}

void FormModel::Command5_Click() { task_.What = TaskKind::Quit; }

// ---------------------------------------------------------------------------------------------
// Enlistment and terms of service

void FormModel::List1_Click(const std::string& item)
{
    const bool enlisted = EnlistOrDraft(record_, dice_, item);
    SetPrompt(enlisted ? "You have successfully enlisted." : "Your application to enlist failed. You have been drafted.");
    ClearItems(List1);
    AddItem(List1, record_.Service);
    SetEnabled({Label4, List1}, false);
    ReportTerm(true);
}

void FormModel::TermOfService()
{
    if (record_.MusteredOut != 0) return;
    ReportTerm(false);
}

// Serves one term and writes what happened, in the order it happened.
void FormModel::ReportTerm(bool firstTerm)
{
    const TermReport report = ServeTerm(record_, dice_);
    if (report.Survived) {
        AppendPrompt("You have survived this term of service.");
    } else {
        AppendPrompt("You have died during this term of service.");
        EndOnDeath();
    }
    if (report.Commissioned) AppendPrompt("You have been commissioned.");
    if (report.Promoted) AppendPrompt("You have been promoted.");
    if (report.DiedOfAgingCrisis) {
        SetPrompt("You have died due to an aging crisis.");
        EndOnDeath();
    }
    RefreshProfile();
    RefreshCareer();
    if (record_.Dead != 0) return;
    OfferSkillTables();
    if (firstTerm)
        AppendPrompt("Select Acquired Skills.");
    else
        AppendPromptNoBreak("Select Acquired Skills.");
}

void FormModel::DecideNextTerm()
{
    if (!RetirementRollDue(record_)) {
        SetEnabled({Command6, Command7}, true);
        SetPrompt("Do you want to re-enlist for another term?");
        return;
    }
    GoOn(RollMandatoryReenlistment(record_, dice_), "You have received a mandatory re-enlistment.",
         "You have been retired from service.");
}

// Tells the outcome of an end-of-career roll, then serves the next term or musters out.
void FormModel::GoOn(bool anotherTerm, std::string_view anotherTermMessage, std::string_view leavingMessage)
{
    SetPrompt(anotherTerm ? anotherTermMessage : leavingMessage);
    if (anotherTerm)
        TermOfService();
    else
        MusterOut();
}

// Each button reads its caption twice; no mode changes it before the second test, so one
// click runs one mode.
void FormModel::Command6_Click()
{
    if (CaptionOf(Command6) == "Benefits") BenefitsMode();
    if (CaptionOf(Command6) == "Yes") YesMode();
}

void FormModel::Command7_Click()
{
    if (CaptionOf(Command7) == "Cash") CashMode();
    if (CaptionOf(Command7) == "No") NoMode();
}

void FormModel::YesMode()
{
    SetEnabled({Command6, Command7}, false);
    GoOn(RollReenlistment(record_, dice_), "You have re-enlisted for another term.",
         "You have been mustered-out of service.");
}

void FormModel::NoMode()
{
    SetEnabled({Command6, Command7}, false);
    GoOn(RollMandatoryReenlistment(record_, dice_), "You have been received a mandatory re-enlistment.",
         "You have mustered-out of service.");
}

void FormModel::MusterOut()
{
    BeginMusteringOut(record_);
    AppendPrompt("Select which mustering out table to use.");
    SetCaption(Command6, "Benefits");
    SetCaption(Command7, "Cash");
    SetEnabled({Command6, Command7}, true);
}

// ---------------------------------------------------------------------------------------------
// Skill tables and cascades

void FormModel::List2_Click(const std::string& item)
{
    const SkillRoll roll = RollOnSkillTable(record_, dice_, item);
    if (!roll.Rolled) return;
    if (roll.OnProfileTable) RefreshProfile();
    OpenCascade(roll.CascadeItems);
    if (TermDecisionDue(record_)) {
        ClearItems(List2);
        SetEnabled({Label5, List2}, false);
    }
    ShowSkillText();
    if (TermDecisionDue(record_)) DecideNextTerm();
}

void FormModel::OpenCascade(const std::vector<std::string_view>& items)
{
    if (items.empty()) return;
    for (std::string_view item : items) AddItem(List3, item);
    ClearItems(List2);
    SetEnabled({Label5, List2}, false);
    SetEnabled({Label7, List3}, true);
}

void FormModel::List3_Click(const std::string& item)
{
    ChooseCascade(record_, item);
    ClearItems(List3);
    SetEnabled({Label7, List3}, false);
    ShowSkillText();
    if (record_.MusteredOut == 1)
        ShowMusterChoice();
    else if (record_.SkillRolls > 0)
        OfferSkillTables();
    else
        DecideNextTerm();
}

// ---------------------------------------------------------------------------------------------
// Mustering out

void FormModel::BenefitsMode()
{
    SetEnabled({Command6, Command7}, false);
    RollBenefit(record_, dice_);
    benefitRoll_ = record_.Roll;  // ShowMusterChoice clears it
    OpenCascade(TakePendingCascade(record_));
    SetPrompt("You have received a benefit.");
    RefreshProfile();
    if (record_.CascadeOpen == 0) ShowMusterChoice();
}

void FormModel::CashMode()
{
    SetEnabled({Command6, Command7}, false);
    if (RollCash(record_, dice_)) SetPrompt("You have received cash.");
    ShowMusterChoice();
}

// ---------------------------------------------------------------------------------------------
// The character sheet, saving and printing

void FormModel::Command2_Click()
{
    const std::string& name = TextOf(Text3);
    if (name.empty()) return;
    NameCharacter(record_, name);
    SetVisible(Text4, true);
    SetText(Text4, BuildCharacterSheet(record_, TextOf(Text1)));
    SetEnabled(Command2, false);
    SetEnabled(Command3, true);
    // A print still out keeps Print off until it is back.
    SetEnabled(Command4, !state_.PrintUnderWay);
}

void FormModel::Command3_Click()
{
    task_.What = TaskKind::ChooseFileAndSave;
    task_.Text = TextOf(Text4);
    // The saved file is the sheet exactly as the box holds it; the JSON's values come from the
    // record, and the sheet in it is the text file's.
    task_.Bytes = SavedBytes(task_.Text);
    task_.Json = SavedJson(record_, task_.Text, ReplayCode());
    task_.SuggestedName = record_.CharacterName;
}

void FormModel::Command4_Click()
{
    task_.What = TaskKind::Print;
    task_.Text = TextOf(Text4);
}
