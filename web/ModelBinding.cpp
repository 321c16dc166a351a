// The form model as the page sees it: a few plain C functions that take texts (UTF-8, with their
// lengths) and answer with JSON text; ModelBinding.js wraps them into the objects the page uses.
// Each action answers with only the controls whose state moved since the page last drew them.
// Plain functions and JSON text keep the module and its JavaScript small: every byte of them is
// on the way to a phone's first screen.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <emscripten/emscripten.h>

#include "FormModel.h"
#include "JsonWriter.h"
#include "LogLines.h"
#include "PageSource.h"

namespace {

// The names of these controls, as a JSON list.
JsonWriter& Names(JsonWriter& json, const std::vector<Control>& controls)
{
    json.OpenList();
    for (Control control : controls) json.String(NameOf(control));
    return json.CloseList();
}

std::string LayoutJson()
{
    const Layout& layout = WindowLayout();
    std::string out;
    JsonWriter json(out);
    json.Open().Key("Width").Number(layout.Width).Key("Height").Number(layout.Height).Key("Title").String(layout.Title);
    json.Key("Controls").OpenList();
    for (const ControlPlace& place : layout.Controls) {
        json.Open().Key("Name").String(NameOf(place.Id)).Key("Kind").String(NameOf(place.Kind));
        json.Key("Left").Number(place.Left).Key("Top").Number(place.Top);
        json.Key("Width").Number(place.Width).Key("Height").Number(place.Height);
        json.Key("Font").String(NameOf(place.Font)).Key("Fore").String(NameOf(place.Fore));
        json.Key("Align").String(NameOf(place.Alignment)).Key("WordWrap").Boolean(place.WordWrap);
        json.Key("BackIsButtonText").Boolean(place.BackIsButtonText).Key("VerticalScrollBar").Boolean(place.VerticalScrollBar);
        json.Key("SpokenName").String(place.SpokenName).Key("UnderSheet").Boolean(place.UnderSheet).Close();
    }
    json.CloseList().Key("Lines").OpenList();
    for (const LinePlace& line : layout.Lines) {
        json.Open().Key("Name").String(line.Name).Key("X1").Number(line.X1).Key("Y").Number(line.Y);
        json.Key("X2").Number(line.X2).Key("WidthPx").Number(line.WidthPx).Close();
    }
    json.CloseList().Key("FocusOrder");
    Names(json, layout.FocusOrder).Key("ReadingOrder");
    Names(json, layout.ReadingOrder).Close();
    return out;
}

std::string_view Text(const char* bytes, int size) { return {bytes, static_cast<std::size_t>(size)}; }

}  // namespace

// One model and its dice, as the page holds it.
class PageForm {
public:
    // `scripted`: the dice come from draws the page queues (the test build's hook), else from
    // the page's own source.
    explicit PageForm(bool scripted)
    {
#if defined(ZENOVARIS_TEST_HOOKS)
        if (scripted) source_ = std::make_unique<QueuedSource>();
#else
        (void)scripted;
#endif
        // Reached with source_ still null unless a test build asked for scripted dice. The source
        // must exist before the next line, which dereferences it for the model.
        if (!source_) source_ = std::make_unique<PageSource>();
        model_ = std::make_unique<FormModel>(*source_);
    }

    // The whole state, every control: for the first drawing.
    const char* State()
    {
        drawn_.assign(kControls, 0);
        return Answer(true);
    }

    const char* Act(Task task)
    {
        task_ = std::move(task);
        return Answer(false);
    }

    // Rebuilds the window from a replay code; the answer holds every control, and why the code
    // could not be played ("" when it was).
    const char* Replay(std::string_view code)
    {
        task_ = {};
        problem_ = model_->Replay(code);
        drawn_.assign(kControls, 0);
        const char* answer = Answer(true);
        problem_.clear();
        return answer;
    }

    FormModel& Model() { return *model_; }
    const Task& LastTask() const { return task_; }
    RandomSource& Source() { return *source_; }

private:
    const char* Answer(bool everything)
    {
        const FormState& state = model_->State();
        answer_.clear();
        JsonWriter json(answer_);
        json.Open().Key("Changed").OpenList();
        for (std::size_t i = 0; i < kControls; ++i) {
            const ControlState& control = state.Controls[i];
            if (!everything && control.Revision == drawn_[i]) continue;
            drawn_[i] = control.Revision;
            json.Open().Key("Name").String(NameOf(static_cast<Control>(i)));
            json.Key("Caption").String(control.Caption).Key("Text").String(control.Text);
            json.Key("Enabled").Boolean(control.Enabled).Key("Visible").Boolean(control.Visible).Key("Items").OpenList();
            for (const std::string& item : control.Items) json.String(item);
            json.CloseList().Close();
        }
        json.CloseList().Key("Focus").String(NameOf(state.Focus)).Key("TabOrder");
        Names(json, state.TabOrder);
        json.Key("SheetShown").Boolean(state.SheetShown);
        // What the last action tells screen readers; the page speaks it when Revision moves.
        json.Key("Spoken").Open().Key("Text").String(state.Spoken.Text());
        json.Key("Revision").Number(static_cast<int>(state.Spoken.Revision)).Close();
        json.Key("Task").Open().Key("What").String(NameOf(task_.What));
        json.Key("Text").String(task_.Text).Key("Title").String(task_.Title);
        if (task_.What == TaskKind::ChooseFileAndSave) SaveTypesJson(json);
        json.Close();
        json.Key("Code").String(model_->ReplayCode());
        if (!problem_.empty()) json.Key("Problem").String(problem_);
        DiceLines(json, everything);
        json.Close();
        return answer_.c_str();
    }

    // The types a save offers, in the dialog's order, each with the file name the page offers
    // under it (the page's picker and its downloads add no extension of their own); their bytes
    // are zenovaris_form_file's.
    void SaveTypesJson(JsonWriter& json) const
    {
        json.Key("Types").OpenList();
        for (const SaveType& type : SaveTypes()) {
            json.Open().Key("Key").String(type.Key).Key("Filter").String(type.Filter);
            json.Key("MediaType").String(type.MediaType).Key("ContentType").String(type.ContentType);
            json.Key("DrawnAsPdf").Boolean(type.DrawnAsPdf);
            json.Key("Extensions").OpenList();
            for (const std::string& extension : type.Extensions) json.String(extension);
            json.CloseList().Key("Name").String(task_.OfferedNameWithExtension(type)).Close();
        }
        json.CloseList();
    }

    // The dice panel's new lines: the rolls logged since the last answer, or all of them (Reset)
    // when the log is another character's or the page draws everything.
    void DiceLines(JsonWriter& json, bool everything)
    {
        const CareerLog& log = model_->Record().Log;
        const bool continues = !everything && shownLog_.size() <= log.size() &&
                               std::equal(shownLog_.begin(), shownLog_.end(), log.begin());
        const std::size_t from = continues ? shownLog_.size() : 0;
        json.Key("Dice").Open().Key("Reset").Boolean(!continues).Key("Lines").OpenList();
        for (const std::string& line : LogLines(model_->Record(), from)) json.String(line);
        json.CloseList().Close();
        shownLog_.assign(log.begin(), log.end());
    }

    std::unique_ptr<RandomSource> source_;
    std::unique_ptr<FormModel> model_;
    std::vector<unsigned> drawn_ = std::vector<unsigned>(kControls, 0);
    Task task_;
    std::string answer_;
    std::string problem_;
    CareerLog shownLog_;  // the log as the dice panel was last given it
};

namespace {

// What the screen holds: the four boxes' texts and the control with the focus.
ScreenInput Input(const char* t1, int n1, const char* t2, int n2, const char* t3, int n3, const char* t4, int n4,
                  const char* focus, int nFocus)
{
    ScreenInput input;
    input.Text1 = Text(t1, n1);
    input.Text2 = Text(t2, n2);
    input.Text3 = Text(t3, n3);
    input.Text4 = Text(t4, n4);
    input.Focus = ControlNamed(Text(focus, nFocus));
    return input;
}

std::string scratch;  // a text answered by a function that belongs to no model

}  // namespace

#define ZENOVARIS_TYPED                                                                                     \
    const char *t1, int n1, const char *t2, int n2, const char *t3, int n3, const char *t4, int n4, \
        const char *focus, int nFocus
#define ZENOVARIS_INPUT Input(t1, n1, t2, n2, t3, n3, t4, n4, focus, nFocus)

extern "C" {

// The layout table, as JSON.
EMSCRIPTEN_KEEPALIVE const char* zenovaris_layout()
{
    static const std::string layout = LayoutJson();
    return layout.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* zenovaris_clean_name(const char* typed, int size)
{
    scratch = CleanName(Text(typed, size));
    return scratch.c_str();
}

// The key of the type a file of this name is saved as, chosen in a picker that tells no filter:
// the type its extension names, else the first.
EMSCRIPTEN_KEEPALIVE const char* zenovaris_save_type(const char* name, int size)
{
    return SaveTypeOfFile(Text(name, size), SaveTypes().front().Filter).Key.data();
}

EMSCRIPTEN_KEEPALIVE PageForm* zenovaris_form_new(int scripted) { return new PageForm(scripted != 0); }
EMSCRIPTEN_KEEPALIVE void zenovaris_form_delete(PageForm* form) { delete form; }
EMSCRIPTEN_KEEPALIVE const char* zenovaris_form_state(PageForm* form) { return form->State(); }

EMSCRIPTEN_KEEPALIVE const char* zenovaris_form_click(PageForm* form, const char* name, int nName, const char* item,
                                                      int nItem, ZENOVARIS_TYPED)
{
    return form->Act(form->Model().Click(ControlNamed(Text(name, nName)), std::string(Text(item, nItem)), ZENOVARIS_INPUT));
}

EMSCRIPTEN_KEEPALIVE const char* zenovaris_form_return(PageForm* form, ZENOVARIS_TYPED)
{
    return form->Act(form->Model().ReturnInNameBox(ZENOVARIS_INPUT));
}

EMSCRIPTEN_KEEPALIVE const char* zenovaris_form_reported(PageForm* form, const char* error, int size)
{
    return form->Act(form->Model().Reported(std::string(Text(error, size))));
}

EMSCRIPTEN_KEEPALIVE const char* zenovaris_form_replay(PageForm* form, const char* code, int size)
{
    return form->Replay(Text(code, size));
}

// Where Tab (forward 1) or Shift+Tab (0) goes from the control: its name, "" when nowhere.
EMSCRIPTEN_KEEPALIVE const char* zenovaris_form_tab_from(PageForm* form, const char* name, int size, int forward)
{
    const std::string_view to = NameOf(form->Model().TabFrom(ControlNamed(Text(name, size)), forward != 0));
    return to.empty() ? "" : to.data();
}

// 1 when the second press of a double click on the control is a click of its own, else 0.
EMSCRIPTEN_KEEPALIVE int zenovaris_form_second_press_counts(PageForm* form, const char* name, int size)
{
    return form->Model().SecondPressOf(ControlNamed(Text(name, size))) == SecondPress::Counts ? 1 : 0;
}

// The last save's file as each type (its place among the save's Types), which the model keeps
// until its next action.
EMSCRIPTEN_KEEPALIVE const char* zenovaris_form_file(PageForm* form, int which)
{
    return form->LastTask().BytesAs(SaveTypes().at(static_cast<std::size_t>(which))).data();
}
EMSCRIPTEN_KEEPALIVE int zenovaris_form_file_size(PageForm* form, int which)
{
    return static_cast<int>(form->LastTask().BytesAs(SaveTypes().at(static_cast<std::size_t>(which))).size());
}

#if defined(ZENOVARIS_TEST_HOOKS)
// The test build's hook: queues draws in [0, 1) for the scripted dice.
EMSCRIPTEN_KEEPALIVE void zenovaris_form_queue_draws(PageForm* form, const double* draws, int count)
{
    auto* queued = dynamic_cast<QueuedSource*>(&form->Source());
    if (queued == nullptr) return;
    for (int i = 0; i < count; ++i) queued->Queue(draws[i]);
}

// The scripted dice's counters, as JSON: {Pending, Overruns, Reseeds}.
EMSCRIPTEN_KEEPALIVE const char* zenovaris_form_dice(PageForm* form)
{
    scratch.clear();
    JsonWriter json(scratch);
    json.Open();
    if (const auto* queued = dynamic_cast<const QueuedSource*>(&form->Source())) {
        json.Key("Pending").Number(static_cast<int>(queued->Pending()));
        json.Key("Overruns").Number(static_cast<int>(queued->Overruns()));
        json.Key("Reseeds").Number(static_cast<int>(queued->Reseeds()));
    }
    json.Close();
    return scratch.c_str();
}
#endif

}  // extern "C"
