// The form model as the page sees it: plain JavaScript objects in, plain objects out. Each action
// answers with only the controls whose state moved since the page last drew them.
#include <memory>
#include <string>
#include <vector>

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include "FormModel.h"
#include "PageSource.h"

using emscripten::val;

namespace {

const char* KindName(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Label: return "Label";
    case ControlKind::List: return "List";
    case ControlKind::LineBox: return "LineBox";
    case ControlKind::MultiLineBox: return "MultiLineBox";
    case ControlKind::Button: return "Button";
    }
    return "";
}

const char* FaceName(Face face)
{
    switch (face) {
    case Face::Default: return "Default";
    case Face::DefaultBold: return "DefaultBold";
    case Face::Serif12: return "Serif12";
    case Face::Serif12Italic: return "Serif12Italic";
    case Face::Serif13Italic: return "Serif13Italic";
    case Face::Serif28Italic: return "Serif28Italic";
    }
    return "";
}

const char* ColourName(Colour colour)
{
    switch (colour) {
    case Colour::System: return "System";
    case Colour::White: return "White";
    case Colour::Red: return "Red";
    }
    return "";
}

const char* AlignName(Align align)
{
    switch (align) {
    case Align::Left: return "Left";
    case Align::Centre: return "Centre";
    case Align::Right: return "Right";
    }
    return "";
}

val Name(Control control) { return val(std::string(ControlName(control))); }

val Names(const std::vector<Control>& controls)
{
    val names = val::array();
    for (Control control : controls) names.call<void>("push", Name(control));
    return names;
}

val Strings(const std::vector<std::string>& texts)
{
    val array = val::array();
    for (const std::string& text : texts) array.call<void>("push", val(text));
    return array;
}

std::string Field(const val& object, const char* name)
{
    const val field = object[name];
    return field.isString() ? field.as<std::string>() : std::string();
}

ScreenInput Input(const val& typed)
{
    ScreenInput input;
    input.Text1 = Field(typed, "Text1");
    input.Text2 = Field(typed, "Text2");
    input.Text3 = Field(typed, "Text3");
    input.Text4 = Field(typed, "Text4");
    input.Focus = ControlNamed(Field(typed, "Focus"));
    return input;
}

val LayoutObject()
{
    const Layout& layout = WindowLayout();
    val object = val::object();
    object.set("Width", layout.Width);
    object.set("Height", layout.Height);
    object.set("Title", layout.Title);
    val controls = val::array();
    for (const ControlPlace& place : layout.Controls) {
        val entry = val::object();
        entry.set("Name", Name(place.Id));
        entry.set("Kind", val(KindName(place.Kind)));
        entry.set("Left", place.Left);
        entry.set("Top", place.Top);
        entry.set("Width", place.Width);
        entry.set("Height", place.Height);
        entry.set("Font", val(FaceName(place.Font)));
        entry.set("Fore", val(ColourName(place.Fore)));
        entry.set("Align", val(AlignName(place.Alignment)));
        entry.set("WordWrap", place.WordWrap);
        entry.set("BackIsButtonText", place.BackIsButtonText);
        entry.set("VerticalScrollBar", place.VerticalScrollBar);
        entry.set("SpokenName", place.SpokenName);
        controls.call<void>("push", entry);
    }
    object.set("Controls", controls);
    val lines = val::array();
    for (const LinePlace& line : layout.Lines) {
        val entry = val::object();
        entry.set("Name", line.Name);
        entry.set("X1", line.X1);
        entry.set("Y", line.Y);
        entry.set("X2", line.X2);
        entry.set("WidthPx", line.WidthPx);
        lines.call<void>("push", entry);
    }
    object.set("Lines", lines);
    object.set("FocusOrder", Names(layout.FocusOrder));
    return object;
}

std::string CleanedName(const std::string& typed) { return CleanName(typed); }

// A view of bytes the model keeps, as a Uint8Array over the module's memory.
val Bytes(const std::string& bytes)
{
    return val(emscripten::typed_memory_view(bytes.size(), reinterpret_cast<const unsigned char*>(bytes.data())));
}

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
        if (!source_) source_ = std::make_unique<PageSource>();
        model_ = std::make_unique<FormModel>(*source_);
    }

    // The whole state, every control: for the first drawing.
    val State()
    {
        drawn_.assign(kControls, 0);
        return Answer(true);
    }

    val Click(const std::string& name, const std::string& item, const val& typed)
    {
        task_ = model_->Click(ControlNamed(name), item, Input(typed));
        return Answer(false);
    }

    val ReturnInNameBox(const val& typed)
    {
        task_ = model_->ReturnInNameBox(Input(typed));
        return Answer(false);
    }

    val Reported(const std::string& error)
    {
        task_ = model_->Reported(error);
        return Answer(false);
    }

    // "Counts" or "Ignored": whether the second press of a double click on the control is a click.
    std::string SecondPressOf(const std::string& name) const
    {
        return model_->SecondPressOf(ControlNamed(name)) == SecondPress::Counts ? "Counts" : "Ignored";
    }

#if defined(ZENOVARIS_TEST_HOOKS)
    // The test build's hook: queues draws in [0, 1) for the scripted dice.
    void QueueDraws(const val& draws)
    {
        auto* queued = dynamic_cast<QueuedSource*>(source_.get());
        if (queued == nullptr) return;
        const int n = draws["length"].as<int>();
        for (int i = 0; i < n; ++i) queued->Queue(draws[i].as<double>());
    }

    // The scripted dice's counters: {Pending, Overruns, Reseeds}.
    val Dice() const
    {
        val counts = val::object();
        if (const auto* queued = dynamic_cast<const QueuedSource*>(source_.get())) {
            counts.set("Pending", queued->Pending());
            counts.set("Overruns", queued->Overruns());
            counts.set("Reseeds", queued->Reseeds());
        }
        return counts;
    }
#endif

private:
    val Answer(bool everything)
    {
        const FormState& state = model_->State();
        val answer = val::object();
        val changed = val::array();
        for (std::size_t i = 0; i < kControls; ++i) {
            const ControlState& control = state.Controls[i];
            if (!everything && control.Revision == drawn_[i]) continue;
            drawn_[i] = control.Revision;
            val entry = val::object();
            entry.set("Name", Name(static_cast<Control>(i)));
            entry.set("Caption", control.Caption);
            entry.set("Text", control.Text);
            entry.set("Enabled", control.Enabled);
            entry.set("Visible", control.Visible);
            entry.set("Items", Strings(control.Items));
            changed.call<void>("push", entry);
        }
        answer.set("Changed", changed);
        answer.set("Focus", Name(state.Focus));
        answer.set("TabOrder", Names(state.TabOrder));
        answer.set("SheetShown", state.SheetShown);
        val task = val::object();
        task.set("What", val(TaskKindName(task_.What)));
        if (task_.What == TaskKind::ChooseFileAndSave) {
            // Views of the files the model keeps until the next action; the page copies them.
            task.set("Bytes", Bytes(task_.Bytes));
            task.set("Json", Bytes(task_.Json));
            task.set("SuggestedName", task_.SuggestedName);
        }
        task.set("Text", task_.Text);
        task.set("Title", task_.Title);
        answer.set("Task", task);
        return answer;
    }

    std::unique_ptr<RandomSource> source_;
    std::unique_ptr<FormModel> model_;
    std::vector<unsigned> drawn_ = std::vector<unsigned>(kControls, 0);
    Task task_;
};

#if !defined(ZENOVARIS_TEST_HOOKS)
PageForm* MakePageForm() { return new PageForm(false); }
#endif

}  // namespace

EMSCRIPTEN_BINDINGS(zenovaris)
{
    emscripten::function("Layout", &LayoutObject);
    emscripten::function("CleanName", &CleanedName);
    auto form = emscripten::class_<PageForm>("PageForm")
                    .function("State", &PageForm::State)
                    .function("Click", &PageForm::Click)
                    .function("ReturnInNameBox", &PageForm::ReturnInNameBox)
                    .function("Reported", &PageForm::Reported)
                    .function("SecondPressOf", &PageForm::SecondPressOf);
#if defined(ZENOVARIS_TEST_HOOKS)
    form.constructor<bool>().function("QueueDraws", &PageForm::QueueDraws).function("Dice", &PageForm::Dice);
#else
    // The shipped page has no way to hand in dice.
    form.constructor(&MakePageForm);
#endif
}
