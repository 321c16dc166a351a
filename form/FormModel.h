#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CharacterRecord.h"
#include "Dice.h"
#include "RandomSource.h"
#include "ScreenContract.h"
#include "Spoken.h"
#include "WindowLayout.h"

namespace zenovaris {

// The window's behaviour, with no screen: the career flow, from New Character to the saved
// sheet. Its handlers run on the user's clicks and keys and write the controls' state
// (ScreenContract.h), which every screen draws.
class FormModel : public ScreenContract {
public:
    // The model reads every draw from `source`, and reseeds it at New Character.
    explicit FormModel(RandomSource& source);

    // Takes a click on a control, with the item's text for a list. A click on a control that is
    // switched off, hidden or under the shown sheet, or on an item the list does not hold, does
    // nothing.
    Task Click(Control control, const std::string& item, const ScreenInput& input);
    // Takes Return in the name box: View Character, while it is on.
    Task ReturnInNameBox(const ScreenInput& input);
    // Takes how a save or print the screen carried out went: "" or the reason, one sentence.
    Task Reported(const std::string& error);
    // Takes that the screen carries out the print just asked for in the background, the focus
    // now being on `focused`: the rest of the window stays open, and Print stays off until
    // Printed, wherever the sheet is shown meanwhile, so a sheet is never sent twice by a second
    // click. A screen that prints at once, and reports with Reported, needs neither call.
    void PrintUnderWay(Control focused);
    // Takes how the print under way went ("" or the message for the user), the focus being on
    // `focused`: Print is on again where the sheet is shown.
    Task Printed(const std::string& message, Control focused);

    const CharacterRecord& Record() const { return record_; }
    // Returns the replay code of the character as the last action left it (ReplayCode.h): the
    // seed its New Character took and every choice since, not what was typed into the boxes. ""
    // before the first New Character, and with dice that no code can name.
    std::string ReplayCode() const;
    // Rebuilds the window as the code names it: New Character from the code's seed, then each of
    // its choices clicked in turn, as a user clicks them. Returns "", or why the code cannot be
    // played (ReplayCode.h), and then changes nothing.
    std::string Replay(std::string_view code);

private:
    // What Command6 and Command7 ask: another term (Yes, No), or the mustering-out table
    // (Benefits, Cash). Their captions say the same.
    enum class Mode { Reenlistment, MusteringOut };

    // Runs one action: takes the screen's texts, runs the handler, writes the prompt once and
    // places the focus.
    template <typename Handler>
    Task Act(const ScreenInput& input, Handler&& handler);
    // Returns the control that takes the user's next choice.
    Control NextChoice() const;
    // Returns what a click on the control does, as its result line tells it.
    ActionKind ActionOf(Control control) const;
    // Tells screen readers what the action just run did, and the prompt lines it wrote.
    void Announce(const CharacterRecord& before);
    void Announce(ActionKind kind);

    // The handlers, which Click runs.
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void List1_Click(const std::string& item);
    void List2_Click(const std::string& item);
    void List3_Click(const std::string& item);

    // Rule sequences shared by the handlers.
    void TermOfService();
    void ReportTerm(bool firstTerm);
    void DecideNextTerm();
    void GoOn(bool anotherTerm, std::string_view anotherTermMessage, std::string_view leavingMessage);
    void SetMode(Mode mode);
    void YesMode();
    void NoMode();
    void BenefitsMode();
    void CashMode();
    void MusterOut();
    void OpenCascade(const std::vector<std::string_view>& items);
    void OfferSkillTables();
    void EndOnDeath();
    void ShowMusterChoice();
    void AskForName();
    void ShowSkillText();
    void RefreshProfile();
    void RefreshCareer();

    CharacterRecord record_;
    RandomSource& source_;
    Dice dice_{source_};
    Mode mode_ = Mode::Reenlistment;
    Task task_;  // what the running action asks of the screen
    // Where the focus went when a print under way switched Print off with the focus on it.
    Control focusTakenFromPrint_ = Control::None;
    std::optional<DiceSeed> replaySeed_;  // the seed the next New Character takes, for a replay
    // What the running action is, for its result line; the benefits roll it made.
    ActionKind action_ = ActionKind::None;
    int benefitRoll_ = 0;
    TaskKind lastTask_ = TaskKind::None;  // the last Save or Print asked for, which Reported answers
};

}  // namespace zenovaris
