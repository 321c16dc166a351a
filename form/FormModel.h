#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CharacterRecord.h"
#include "Dice.h"
#include "RandomSource.h"
#include "SaveNames.h"
#include "Spoken.h"

// The window's behaviour, with no screen: the state of every control, the handlers and the
// sequences they share, the focus, the prompt and the layout. A screen draws State() and hands
// the user's clicks and keys back; it decides nothing. Texts are UTF-8 with CRLF line breaks.

// The window's 36 controls, under their window names. Values index FormState::Controls.
enum class Control {
    Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8, Label9, Label10, Label11,
    Label12, Label13, Label14, Label15, Label16, Label17, Label18, Label19, Label20, Label21,
    Label22,
    List1, List2, List3,
    Text1, Text2, Text3, Text4,
    Command1, Command2, Command3, Command4, Command5, Command6, Command7,
    None,  // no control: nobody has the focus, or the focus stays where the screen has it
};
inline constexpr std::size_t kControls = 36;

// Returns the control's window name ("Label13"), "" for None.
std::string_view ControlName(Control control);
// Returns the control with this window name, or None.
Control ControlNamed(std::string_view name);

enum class ControlKind {
    Label,
    List,          // single choice, unsorted; a click means a click on an item
    LineBox,       // one-line text box (the name box)
    MultiLineBox,  // multi-line text box; Tab leaves it
    Button,
};

// The window's faces; each screen maps them to its fonts.
enum class Face { Default, DefaultBold, Serif12, Serif12Italic, Serif13Italic, Serif28Italic };
enum class Colour { System, White, Red };
enum class Align { Left, Centre, Right };

// One control's place, size (twips, 1/1440 inch; 15 make one pixel at 96 dpi) and look.
struct ControlPlace {
    Control Id = Control::None;
    ControlKind Kind = ControlKind::Label;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    Face Font = Face::Default;
    Colour Fore = Colour::System;
    Align Alignment = Align::Left;
    bool WordWrap = false;         // a caption two lines high
    bool BackIsButtonText = false; // its back colour is the system's button-text colour
    bool VerticalScrollBar = false;
    std::string SpokenName;        // what screen readers call a box or list; "" for none
};

// A straight red line across the window, from (X1, Y) to (X2, Y) in twips.
struct LinePlace {
    std::string Name;  // "Line1"
    int X1 = 0, Y = 0, X2 = 0;
    int WidthPx = 4;
};

// The window and every control and line in it: the one layout every screen draws.
struct Layout {
    int Width = 7920, Height = 7095;  // twips, all client area; black, borderless, fixed
    std::string Title = "Form1";
    // What screen readers call the window; its title stays the one above.
    std::string SpokenName = "Zenovaris Character Generator";
    std::vector<ControlPlace> Controls;  // all 36, in the order they are stacked (Text4 on top)
    std::vector<LinePlace> Lines;
    std::vector<Control> FocusOrder;     // the 14 controls that take the focus, in Tab order
    // All 36, in the order a screen reader reads them: the titles, the profile and the career
    // figures, each list under its caption, the instructions and the skills, the name, the
    // buttons, the credits.
    std::vector<Control> ReadingOrder;
};
// Returns the window's layout.
const Layout& WindowLayout();

// One control as the screen draws it.
struct ControlState {
    std::string Caption;             // labels and buttons
    std::string Text;                // the four boxes
    bool Enabled = true;
    bool Visible = true;
    std::vector<std::string> Items;  // lists
    // Counts the model's writes to this control, even of what it held already (the screen may
    // show something else): a screen redraws a control only when it moved, and then changes only
    // what differs from what it shows. What the screen handed in with an action does not count.
    unsigned Revision = 0;
    // The last action changed what this control means: its caption changed, or it was switched
    // off or on (even back again). See SecondPressOf.
    bool MeaningChanged = false;
};

// What the last action that had something to say says to a screen reader, spoken once, politely
// and without moving the focus (Spoken.h): nothing shows it.
struct Announcement {
    std::string Result;               // what the action did ("Pilot-1 gained."); may be ""
    std::vector<std::string> Prompt;  // the lines it wrote into the prompt box, each whole, in order
    unsigned Revision = 0;            // counts the announcements: a new one is spoken even if it says the same
    std::string Text() const { return SpokenText(Result, Prompt); }
};

struct FormState {
    std::vector<ControlState> Controls = std::vector<ControlState>(kControls);  // by Control
    // Where the focus goes after the last action; None leaves it where the screen has it.
    Control Focus = Control::Text1;
    // The controls Tab goes round now, in order: enabled, visible and not under the shown sheet.
    std::vector<Control> TabOrder;
    bool SheetShown = false;  // Text4 is visible; the controls under it are out of sight
    // A print the screen carries out in the background is out (PrintUnderWay): the screen shows
    // it is busy, and Print stays off until the print is back (Printed).
    bool PrintUnderWay = false;
    Announcement Spoken;

    const ControlState& operator[](Control control) const { return Controls[static_cast<std::size_t>(control)]; }
};

// The second press of a double click: a new click, or no new choice.
enum class SecondPress { Counts, Ignored };
// Which presses of a double click count, by kind of control and whether the first press changed
// what the control means. A choice the user never saw asked is no choice.
struct DoubleClickRule {
    ControlKind Kind;
    SecondPress WhenMeaningKept;
    SecondPress WhenMeaningChanged;
};
inline constexpr DoubleClickRule kDoubleClickRules[] = {
    {ControlKind::Button, SecondPress::Counts, SecondPress::Ignored},
    // A double click on an item is one click of it.
    {ControlKind::List, SecondPress::Ignored, SecondPress::Ignored},
};

// What the screen must carry out after an action.
enum class TaskKind {
    None,
    // Ask for a file (offering SuggestedFileName(SuggestedName, type)); save Bytes to it, or Text
    // as the type ResolveSavePath gives (SaveNames.h).
    ChooseFileAndSave,
    Print,              // print Text on the default printer
    Tell,               // tell the user Text, under Title
    Quit,               // close the window and end the program
};
// The kind's name as a screen or a test log spells it ("ChooseFileAndSave").
const char* TaskKindName(TaskKind kind);
struct Task {
    TaskKind What = TaskKind::None;
    std::string Bytes;          // ChooseFileAndSave: the text file, UTF-8, one CRLF at the end
    std::string Json;           // ChooseFileAndSave: the JSON file, the character's object and one LF
    std::string Text;           // the sheet text to save or print, or the message to tell
    std::string SuggestedName;  // ChooseFileAndSave: the character's name, no extension
    std::string Title;          // Tell: the message box's title
};

// What the screen holds that the user may have changed since the last action: the four boxes'
// texts (CRLF breaks) and the control with the focus (None when no control has it). The name box
// is kept on one line (OneLineName, SaveNames.h): a screen that let a break in is given the name
// as the model takes it.
struct ScreenInput {
    std::string Text1, Text2, Text3, Text4;
    Control Focus = Control::None;
    // Which of the four texts the model takes: bit 0 for Text1 to bit 3 for Text4. A screen that
    // knows which boxes the user left alone since the last action may leave them out.
    unsigned Edited = 0b1111;
};

// Returns the name box's text as the model takes it: each line break and tab one space.
inline std::string CleanName(std::string_view typed) { return OneLineName(typed); }

class FormModel {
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

    const FormState& State() const { return state_; }
    const CharacterRecord& Record() const { return record_; }
    // Returns the replay code of the character as the last action left it (ReplayCode.h): the
    // seed its New Character took and every choice since, not what was typed into the boxes. ""
    // before the first New Character, and with dice that no code can name.
    std::string ReplayCode() const;
    // Rebuilds the window as the code names it: New Character from the code's seed, then each of
    // its choices clicked in turn, as a user clicks them. Returns "", or why the code cannot be
    // played (ReplayCode.h), and then changes nothing.
    std::string Replay(std::string_view code);
    // Returns whether the second press of a double click on `control` is a new click.
    SecondPress SecondPressOf(Control control) const;
    // Returns where Tab (forward) or Shift+Tab goes from `from`, round State().TabOrder; from a
    // control not in it, the first one forward or the last one back. None when nothing takes it.
    Control TabFrom(Control from, bool forward) const;

    // The handlers, which Click runs; tests may call them, and the prompt writes, directly.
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

    // The prompt writes; within an action the lines gather and the prompt changes once.
    void SetPrompt(std::string_view message);
    void AppendPrompt(std::string_view message);
    void AppendPromptNoBreak(std::string_view message);
    void SetPromptNoBreak(std::string_view message);

private:
    // Runs one action: takes the screen's texts, runs the handler, writes the prompt once and
    // places the focus.
    template <typename Handler>
    Task Act(const ScreenInput& input, Handler&& handler);
    void TakeInput(const ScreenInput& input);
    void PlaceFocus(Control focused);
    // Returns whether the control takes clicks and keys: on, shown and not under the shown sheet.
    bool Open(Control control) const;
    bool CoveredBySheet(Control control) const;
    // Returns the control that takes the user's next choice.
    Control NextChoice() const;
    void UpdateTabOrder();
    // Returns what a click on the control does, as its result line tells it.
    ActionKind ActionOf(Control control) const;
    // Tells screen readers what the action just run did, and the prompt lines it wrote.
    void Announce(const CharacterRecord& before);
    void Announce(ActionKind kind);

    // Control writes.
    void SetEnabled(Control control, bool enabled);
    void SetEnabled(std::initializer_list<Control> controls, bool enabled);
    void SetVisible(Control control, bool visible);
    void SetCaption(Control control, std::string_view caption);
    void SetText(Control control, std::string_view text);
    void ClearItems(Control list);
    void AddItem(Control list, std::string_view item);
    const std::string& TextOf(Control control) const;
    const std::string& CaptionOf(Control control) const;
    void WritePrompt(bool append, std::string_view message, std::string_view end);

    // Rule sequences shared by the handlers.
    void TermOfService();
    void ReportTerm(bool firstTerm);
    void DecideNextTerm();
    void GoOn(bool anotherTerm, std::string_view anotherTermMessage, std::string_view leavingMessage);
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

    FormState state_;
    CharacterRecord record_;
    RandomSource& source_;
    Dice dice_{source_};
    Task task_;  // what the running action asks of the screen
    // Where the focus went when a print under way switched Print off with the focus on it.
    Control focusTakenFromPrint_ = Control::None;
    bool acting_ = false;
    std::optional<std::string> pendingPrompt_;
    std::optional<DiceSeed> replaySeed_;  // the seed the next New Character takes, for a replay
    // What the running action is, for its result line; the prompt lines it wrote that the prompt
    // still holds; the benefits roll it made.
    ActionKind action_ = ActionKind::None;
    std::vector<std::string> promptLines_;
    int benefitRoll_ = 0;
    TaskKind lastTask_ = TaskKind::None;  // the last Save or Print asked for, which Reported answers
};
