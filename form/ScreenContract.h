#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Spoken.h"
#include "WindowLayout.h"

namespace zenovaris {

// What the model and a screen owe each other: the state of every control that a screen draws,
// what the user hands back with each action, and what the screen must carry out after it. A
// screen draws the state and hands the user's clicks and keys back; it decides nothing. Texts
// are UTF-8 with CRLF line breaks.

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

// What the screen holds that the user may have changed since the last action: the four boxes'
// texts (CRLF breaks) and the control with the focus (None when no control has it). The name box
// is kept on one line (CleanName): a screen that let a break in is given the name as the model
// takes it.
struct ScreenInput {
    std::string Text1, Text2, Text3, Text4;
    Control Focus = Control::None;
    // Which of the four texts the model takes: bit 0 for Text1 to bit 3 for Text4. A screen that
    // knows which boxes the user left alone since the last action may leave them out.
    unsigned Edited = 0b1111;
};

// Returns the name box's text as the model takes it: each line break and tab one space.
std::string CleanName(std::string_view typed);

// A type a sheet is saved as, as the save dialogs offer it.
struct SaveType {
    std::string_view Key;        // its name in the user's settings and on the page: "text", "pdf", "json"
    std::string_view Filter;     // the save dialog's filter as the user reads it: "Text files (*.TXT)"
    // The filter as a file dialog is handed it: the user's words, then the extension in every mix
    // of upper and lower case, for a dialog that matches case for case (GTK's). A dialog told to
    // hide a filter's details shows only the words.
    std::string DialogFilter;
    // The extension as the type spells it, then in lower case where that differs: the ones a
    // browser's save picker takes.
    std::vector<std::string> Extensions;
    std::string_view MediaType;  // "text/plain"
    std::string ContentType;     // the media type, with the charset of a text type's UTF-8 bytes
    bool DrawnAsPdf = false;     // a PDF: the screen draws it from the sheet text; it has no bytes of its own
};
// The types in the save dialog's order: the first is the one it starts with.
const std::vector<SaveType>& SaveTypes();
// Returns the type with this key, or the first for a key that names none.
const SaveType& SaveTypeNamed(std::string_view key);
// Returns the type of a save dialog's filter (Filter or DialogFilter), or the first for a filter
// that is none of them.
const SaveType& SaveTypeOfFilter(std::string_view filter);

// Returns the type a file chosen under a filter is written as: the type whose extension ends its
// name, else the filter's (Task::SaveAs says the rest).
const SaveType& SaveTypeOfFile(std::string_view chosen, std::string_view filter);

// A file chosen in the save dialog, as it is saved.
struct SavedFile {
    // Why nothing is saved, one sentence for the user; "" when the file is saved.
    std::string Refused;
    // Where it is written: the chosen file, with the type's extension where the type adds one.
    std::string Path;
    const SaveType* Type = nullptr;  // what it is written as
    std::string_view Bytes;  // Task::BytesAs(*Type)
};

// What the screen must carry out after an action.
enum class TaskKind {
    None,
    // Ask for a file, offering OfferedName under the type of the last save; save the chosen file
    // as SaveAs resolves it.
    ChooseFileAndSave,
    Print,              // print Text on the default printer
    Tell,               // tell the user Text, under Title
    Quit,               // close the window and end the program
};
struct Task {
    TaskKind What = TaskKind::None;
    std::string Bytes;          // ChooseFileAndSave: the text file, UTF-8, one CRLF at the end
    std::string Json;           // ChooseFileAndSave: the JSON file, the character's object and one LF
    std::string Text;           // the sheet text to save or print, or the message to tell
    std::string SuggestedName;  // ChooseFileAndSave: the character's name, no extension
    std::string Title;          // Tell: the message box's title

    // ChooseFileAndSave: the file name a save dialog offers under a type: the character's name
    // without surrounding blanks, a slash (which would name a folder) read as a dash, and the
    // extension where the type adds one, all within the bytes a file name may take; "" when
    // nothing of the name is left to offer.
    std::string OfferedName(const SaveType& type) const;
    // The same name with the type's extension whatever the type: for a screen that names the file
    // itself, or whose picker adds no extension (the page's download and save picker).
    std::string OfferedNameWithExtension(const SaveType& type) const;
    // The file's bytes as a type, which the task holds; none for a type drawn as a PDF.
    std::string_view BytesAs(const SaveType& type) const;
    // How the file chosen under a filter is saved: a name that ends in a type's extension is
    // written as that type, whatever the filter; a name of only blanks is refused.
    SavedFile SaveAs(std::string_view chosen, std::string_view filter) const;
};

// The screen's side of the model: the state every screen draws, and the writes that keep what
// the state promises. Each write counts a revision; the prompt's lines gather within an action
// and the prompt is written once at its end; the focus is never left on a control that takes no
// keys; Tab goes round what the user can see.
class ScreenContract {
public:
    const FormState& State() const { return state_; }
    // Returns whether the second press of a double click on `control` is a new click.
    SecondPress SecondPressOf(Control control) const;
    // Returns where Tab (forward) or Shift+Tab goes from `from`, round State().TabOrder; from a
    // control not in it, the first one forward or the last one back. None when nothing takes it.
    Control TabFrom(Control from, bool forward) const;

protected:
    // The window as it opens: every control as the layout starts it, the sheet hidden.
    ScreenContract();

    // An action's frame: BeginAction takes what the screen handed in and starts gathering the
    // prompt's lines; EndAction writes the prompt once, with every line the action gave it.
    void BeginAction(const ScreenInput& input);
    void EndAction();
    // Tells screen readers an action's result line and the prompt lines it wrote; an action with
    // neither leaves the last announcement as it was.
    void AnnounceAction(std::string result);
    // Tells screen readers a result line alone (a save or print the screen carried out).
    void AnnounceResult(std::string result);
    // Places the focus on the control that had it, if it still takes keys; else on `nextChoice`.
    // None leaves it where the screen has it.
    void PlaceFocus(Control focused, Control nextChoice);
    void SetFocus(Control control) { state_.Focus = control; }
    void SetPrintUnderWay(bool underWay) { state_.PrintUnderWay = underWay; }
    void UpdateTabOrder();
    // Returns whether the control takes clicks and keys: on, shown and not under the shown sheet.
    bool Open(Control control) const;

    // Control writes.
    void SetEnabled(Control control, bool enabled);
    void SetEnabled(std::initializer_list<Control> controls, bool enabled);
    void SetVisible(Control control, bool visible);
    void SetCaption(Control control, std::string_view caption);
    void SetText(Control control, std::string_view text);
    void ClearItems(Control list);
    void AddItem(Control list, std::string_view item);
    const ControlState& StateOf(Control control) const { return state_[control]; }
    const std::string& TextOf(Control control) const { return state_[control].Text; }
    const std::string& CaptionOf(Control control) const { return state_[control].Caption; }

    // The prompt writes; within an action the lines gather and the prompt changes once.
    void SetPrompt(std::string_view message);
    void AppendPrompt(std::string_view message);
    void AppendPromptNoBreak(std::string_view message);
    void SetPromptNoBreak(std::string_view message);

private:
    ControlState& Write(Control control) { return state_.Controls[static_cast<std::size_t>(control)]; }
    void TakeInput(const ScreenInput& input);
    void WritePrompt(bool append, std::string_view message, std::string_view end);

    FormState state_;
    bool acting_ = false;
    std::optional<std::string> pendingPrompt_;
    // The prompt lines the running action wrote that the prompt still holds.
    std::vector<std::string> promptLines_;
};

}  // namespace zenovaris
