#include "FormModel.h"

#include <algorithm>

#include "Benefits.h"
#include "Career.h"
#include "CharacterSheet.h"
#include "ReplayCode.h"
#include "SavedBytes.h"
#include "SkillTables.h"

namespace zenovaris {

namespace {

using enum Control;

constexpr std::string_view kProgramTitle = "Zenovaris Character Generator";

}  // namespace

FormModel::FormModel(RandomSource& source) : source_(source) {}

// ---------------------------------------------------------------------------------------------
// Actions

Task FormModel::Click(Control control, const std::string& item, const ScreenInput& input)
{
    Task task = Act(input, [&] {
        if (!Open(control)) return;
        const std::vector<std::string>& items = StateOf(control).Items;
        const bool isList = PlaceOf(control).Kind == ControlKind::List;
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
    if (control == Command1) SetFocus(NextChoice());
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
    return seed ? zenovaris::ReplayCode(*seed, record_.Log) : std::string();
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
    SetPrintUnderWay(true);
    SetEnabled(Command4, false);
    PlaceFocus(focused, NextChoice());
    focusTakenFromPrint_ = focused == Command4 ? State().Focus : Control::None;
    if (State().Focus == focused) SetFocus(Control::None);  // it stays where it is
    UpdateTabOrder();
}

Task FormModel::Printed(const std::string& message, Control focused)
{
    SetPrintUnderWay(false);
    if (StateOf(Text4).Visible) SetEnabled(Command4, true);
    // Print takes back the focus the print took from it, unless the user has moved it or acted
    // since: a second Space there prints again rather than opening the save dialog.
    SetFocus(Control::None);
    if (focusTakenFromPrint_ != Control::None && focused == focusTakenFromPrint_ && Open(Command4)) SetFocus(Command4);
    focusTakenFromPrint_ = Control::None;
    UpdateTabOrder();
    if (!message.empty()) return Reported(message);
    Announce(ActionKind::Printed);
    return {};
}

template <typename Handler>
Task FormModel::Act(const ScreenInput& input, Handler&& handler)
{
    BeginAction(input);
    focusTakenFromPrint_ = Control::None;  // the focus is the user's again
    task_ = {};
    action_ = ActionKind::None;
    const CharacterRecord before = record_;
    handler();
    EndAction();
    Announce(before);
    if (task_.What == TaskKind::ChooseFileAndSave || task_.What == TaskKind::Print) lastTask_ = task_.What;
    PlaceFocus(input.Focus, NextChoice());
    UpdateTabOrder();
    return std::move(task_);
}

ActionKind FormModel::ActionOf(Control control) const
{
    switch (control) {
    case Command1: return ActionKind::NewCharacter;
    case Command2: return ActionKind::View;
    case Command4: return ActionKind::Print;
    // The mode the handler runs.
    case Command6: return mode_ == Mode::MusteringOut ? ActionKind::Benefit : ActionKind::Reenlistment;
    case Command7: return mode_ == Mode::MusteringOut ? ActionKind::Cash : ActionKind::Reenlistment;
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
    AnnounceAction(ResultLine({action_, before, record_, cascadeOpened ? StateOf(List3).Items : kNothing, benefitRoll_,
                               StateOf(Text4).Visible}));
}

void FormModel::Announce(ActionKind kind)
{
    static const std::vector<std::string> kNothing;
    AnnounceResult(ResultLine({kind, record_, record_, kNothing, 0, StateOf(Text4).Visible}));
}

Control FormModel::NextChoice() const
{
    for (Control control : {List1, List3, List2, Command6, Command7})
        if (StateOf(control).Enabled) return control;
    if (StateOf(Command3).Enabled) return Command3;  // the sheet is shown: save it
    if (StateOf(Command2).Enabled) return Text3;     // the name is asked for
    return Text1;  // nothing to choose but New Character, which a stray key must not press
}

// ---------------------------------------------------------------------------------------------
// Label refreshes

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
    SetMode(Mode::Reenlistment);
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

// Each button runs the mode it shows, mustering out tested first: a Yes or No that musters the
// character out rolls on no mustering-out table in the same click.
void FormModel::Command6_Click()
{
    if (mode_ == Mode::MusteringOut)
        BenefitsMode();
    else
        YesMode();
}

void FormModel::Command7_Click()
{
    if (mode_ == Mode::MusteringOut)
        CashMode();
    else
        NoMode();
}

// The mode and the captions that show it change together.
void FormModel::SetMode(Mode mode)
{
    mode_ = mode;
    const bool reenlisting = mode == Mode::Reenlistment;
    SetCaption(Command6, reenlisting ? "Yes" : "Benefits");
    SetCaption(Command7, reenlisting ? "No" : "Cash");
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
    SetMode(Mode::MusteringOut);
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
    SetEnabled(Command4, !State().PrintUnderWay);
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

}  // namespace zenovaris
