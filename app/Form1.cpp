#include "Form1.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <vector>

#include "Benefits.h"
#include "Career.h"
#include "CharacterSheet.h"
#include "SheetFile.h"
#include "SheetPdf.h"
#include "SheetPrinter.h"
#include "SkillCatalogue.h"
#include "SkillTables.h"

namespace {

// Layout figures are twips (1/1440 inch); 15 twips make one pixel at 96 dpi, rounded.
constexpr int Px(int twips) { return (twips + 7) / 15; }

constexpr int kFormWidth = 7920;
constexpr int kFormHeight = 7095;

enum class Colour { White, Red };

// Every label of the window: caption at start and look. Places are in the layout table.
struct LabelSpec {
    QLabel* Form1::*Member;
    const char* Name;
    const char* Caption;
    Colour Fore;
    Face Font;
    Qt::Alignment Align;
    bool Enabled;
};

// One control's place and size in twips.
struct Placement {
    QWidget* Control;
    int Left, Top, Width, Height;
};

// The two red rules across the window: from (x1, y) to (x2, y), in twips.
struct Rule {
    int X1, Y, X2;
};
constexpr std::array kRules{Rule{120, 480, 7800}, Rule{120, 3720, 7800}};
constexpr int kRuleWidthPx = 4;

const QColor kDisabledGrey(128, 128, 128);

// Writes a sheet text to a file of a type; returns "" or a message for the user.
QString SaveSheetAs(SheetType type, const QString& path, const QString& sheetText)
{
    switch (type) {
    case SheetType::Pdf:
        return SaveSheetPdf(path, sheetText);
    case SheetType::Text:
        break;
    }
    return SaveSheet(path, sheetText);
}

}  // namespace

Form1::Form1(std::unique_ptr<RandomSource> source, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), source_(std::move(source))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    setFont(MakeFont(Face::Default));
    setFixedSize(Px(kFormWidth), Px(kFormHeight));
    CreateControls();

    saveChooser_ = [](QWidget* owner, const SaveChoice& offered) {
        QStringList filters;
        for (const SheetFileType& type : kSheetFileTypes) filters << ToQString(type.Filter);
        QString filter = offered.Filter;
        const QString path = QFileDialog::getSaveFileName(owner, QStringLiteral("Save Character"), offered.Path,
                                                          filters.join(QStringLiteral(";;")), &filter);
        return SaveChoice(path, filter);
    };
    sheetPrint_ = [](const QString& text) { return PrintSheetOnDefaultPrinter(text); };
    reporter_ = [this](const QString& message) {
        QMessageBox::warning(this, QStringLiteral("Zenovaris Character Generator"), message);
    };

    if (const QScreen* screen = QGuiApplication::primaryScreen()) move(CentredIn(size(), screen->availableGeometry()));
    KeepOutOfTaskbar(this);
    Text1->setFocus();
}

void Form1::CreateControls()
{
    const std::array labels{
        LabelSpec{&Form1::Label2, "Label2", "Character Generator", Colour::White, Face::Serif12Italic, Qt::AlignLeft, true},
        LabelSpec{&Form1::Label1, "Label1", "ZENOVARIS", Colour::Red, Face::Serif28Italic, Qt::AlignLeft, true},
        LabelSpec{&Form1::Label3, "Label3", "Player Character Creation", Colour::White, Face::Serif13Italic, Qt::AlignLeft, true},
        LabelSpec{&Form1::Label8, "Label8", "UPP", Colour::Red, Face::DefaultBold, Qt::AlignHCenter, true},
        LabelSpec{&Form1::Label13, "Label13", "Strength:-", Colour::White, Face::Default, Qt::AlignLeft, true},
        LabelSpec{&Form1::Label14, "Label14", "Dexterity:-", Colour::White, Face::Default, Qt::AlignLeft, true},
        LabelSpec{&Form1::Label15, "Label15", "Endurance:-", Colour::White, Face::Default, Qt::AlignLeft, true},
        LabelSpec{&Form1::Label16, "Label16", "Intelligence:-", Colour::White, Face::Default, Qt::AlignLeft, true},
        LabelSpec{&Form1::Label17, "Label17", "Education:-", Colour::White, Face::Default, Qt::AlignLeft, true},
        LabelSpec{&Form1::Label18, "Label18", "Social:-", Colour::White, Face::Default, Qt::AlignLeft, true},
        LabelSpec{&Form1::Label4, "Label4", "Service", Colour::White, Face::DefaultBold, Qt::AlignHCenter, false},
        LabelSpec{&Form1::Label5, "Label5", "Skill Table Select", Colour::White, Face::DefaultBold, Qt::AlignHCenter, false},
        LabelSpec{&Form1::Label7, "Label7", "Cascade Skills Table", Colour::White, Face::DefaultBold, Qt::AlignHCenter, false},
        LabelSpec{&Form1::Label11, "Label11", "Instructions", Colour::Red, Face::DefaultBold, Qt::AlignHCenter, true},
        LabelSpec{&Form1::Label12, "Label12", "Character Skills", Colour::Red, Face::DefaultBold, Qt::AlignHCenter, true},
        LabelSpec{&Form1::Label19, "Label19", "Other Info", Colour::Red, Face::DefaultBold, Qt::AlignHCenter, true},
        LabelSpec{&Form1::Label20, "Label20", "Age:-", Colour::White, Face::Default, Qt::AlignLeft, true},
        LabelSpec{&Form1::Label21, "Label21", "Terms:-", Colour::White, Face::Default, Qt::AlignLeft, true},
        LabelSpec{&Form1::Label22, "Label22", "Rank:-", Colour::White, Face::Default, Qt::AlignLeft, true},
        LabelSpec{&Form1::Label6, "Label6", "Character Name", Colour::White, Face::DefaultBold, Qt::AlignHCenter, false},
        LabelSpec{&Form1::Label9, "Label9", "Free software", Colour::Red, Face::Serif12, Qt::AlignLeft, true},
        LabelSpec{&Form1::Label10, "Label10", "Zenovaris Character Generator", Colour::Red, Face::Serif12, Qt::AlignRight, true},
    };
    for (const LabelSpec& entry : labels) {
        auto* label = new QLabel(QString::fromLatin1(entry.Caption), this);
        label->setObjectName(QString::fromLatin1(entry.Name));
        label->setFont(MakeFont(entry.Font));
        label->setAlignment(entry.Align | Qt::AlignTop);
        label->setTextFormat(Qt::PlainText);
        // A colour set for every group would make a disabled caption look enabled: the
        // disabled group gets its own grey.
        QPalette palette = label->palette();
        const QColor fore = entry.Fore == Colour::Red ? QColor(255, 0, 0) : QColor(255, 255, 255);
        palette.setColor(QPalette::Active, QPalette::WindowText, fore);
        palette.setColor(QPalette::Inactive, QPalette::WindowText, fore);
        palette.setColor(QPalette::Disabled, QPalette::WindowText, kDisabledGrey);
        label->setPalette(palette);
        label->setEnabled(entry.Enabled);
        this->*entry.Member = label;
    }
    Label7->setWordWrap(true);
    // Its back colour is the system's button-text colour rather than the window's black.
    {
        QPalette palette = Label10->palette();
        palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::ButtonText));
        Label10->setPalette(palette);
        Label10->setAutoFillBackground(true);
    }

    auto makeList = [this](const char* name) {
        auto* list = new ItemList(this);
        list->setObjectName(QString::fromLatin1(name));
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setSortingEnabled(false);
        list->setEnabled(false);
        return list;
    };
    List1 = makeList("List1");
    List2 = makeList("List2");
    List3 = makeList("List3");

    auto makeBox = [this](const char* name, bool verticalScrollBar) {
        auto* box = new TextBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setTabChangesFocus(true);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setVerticalScrollBarPolicy(verticalScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        return box;
    };
    Text2 = makeBox("Text2", false);
    Text1 = makeBox("Text1", true);

    Text3 = new QLineEdit(QStringLiteral(" "), this);
    Text3->setObjectName(QStringLiteral("Text3"));
    Text3->setMaxLength(std::numeric_limits<int>::max());  // a long name is kept whole, not cut at 32767
    Text3->setEnabled(false);
    // A pasted name with a break in it would split the sheet's NAME line.
    KeepOnOneLine(Text3);

    auto makeButton = [this](const char* name, const char* caption, bool enabled) {
        auto* button = new CommandButton(QString::fromLatin1(caption), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        button->setEnabled(enabled);
        return button;
    };
    Command6 = makeButton("Command6", "Yes", false);
    Command7 = makeButton("Command7", "No", false);
    Command1 = makeButton("Command1", "New Character", true);
    Command2 = makeButton("Command2", "View Character", false);
    Command3 = makeButton("Command3", "Save Character", false);
    Command4 = makeButton("Command4", "Print Character", false);
    Command5 = makeButton("Command5", "Quit", true);

    // Made last so that, once shown, it lies above everything it overlaps.
    Text4 = makeBox("Text4", true);
    SetBoxText(Text4, QStringLiteral("Text4"));
    Text4->hide();

    // Screen readers speak a box or a list by the caption above it.
    const std::pair<QWidget*, const char*> spoken[] = {
        {List1, "Service"},          {List2, "Skill Table Select"}, {List3, "Cascade Skills Table"},
        {Text2, "Instructions"},     {Text1, "Character Skills"},   {Text3, "Character Name"},
        {Text4, "Character Sheet"},
    };
    for (const auto& [control, name] : spoken) control->setAccessibleName(QString::fromLatin1(name));

    // Every control's place and size, in twips.
    const std::array layout{
        Placement{Label2, 120, 120, 2172, 372},
        Placement{Label1, 4680, 480, 3132, 612},
        Placement{Label3, 4680, 1080, 3012, 612},
        Placement{Label8, 120, 1920, 1452, 252},
        Placement{Label13, 120, 2160, 1452, 252},
        Placement{Label14, 120, 2400, 1452, 252},
        Placement{Label15, 120, 2640, 1452, 252},
        Placement{Label16, 120, 2880, 1452, 252},
        Placement{Label17, 120, 3120, 1452, 252},
        Placement{Label18, 120, 3360, 1455, 255},
        Placement{Label4, 1680, 1920, 1455, 255},
        Placement{Label5, 3240, 1920, 3015, 255},
        Placement{Label7, 6360, 1800, 1455, 495},
        Placement{Label11, 1560, 3840, 3135, 255},
        Placement{Label12, 4800, 3840, 2775, 255},
        Placement{Label19, 120, 4200, 1455, 255},
        Placement{Label20, 120, 4560, 1455, 255},
        Placement{Label21, 120, 4800, 1455, 255},
        Placement{Label22, 120, 5040, 1455, 255},
        Placement{Label6, 120, 5520, 1455, 255},
        Placement{Label9, 120, 6720, 2895, 255},
        Placement{Label10, 4560, 6720, 3255, 255},
        Placement{List1, 1680, 2280, 1452, 1230},
        Placement{List2, 3240, 2280, 3012, 1230},
        Placement{List3, 6360, 2280, 1452, 1230},
        Placement{Text3, 120, 5880, 1452, 288},
        Placement{Text2, 1680, 4200, 3012, 1575},
        Placement{Command6, 1680, 5880, 1452, 252},
        Placement{Command7, 3240, 5880, 1452, 252},
        Placement{Text1, 4800, 4200, 3012, 1935},
        Placement{Command1, 120, 6360, 1452, 252},
        Placement{Command2, 1680, 6360, 1452, 252},
        Placement{Command3, 3240, 6360, 1452, 252},
        Placement{Command4, 4800, 6360, 1452, 252},
        Placement{Command5, 6360, 6360, 1452, 252},
        Placement{Text4, 120, 1800, 7692, 4455},
    };
    for (const Placement& place : layout)
        place.Control->setGeometry(Px(place.Left), Px(place.Top), Px(place.Width), Px(place.Height));

    const std::array<QWidget*, 14> focusOrder = FocusOrder();
    for (std::size_t i = 1; i < focusOrder.size(); ++i) setTabOrder(focusOrder[i - 1], focusOrder[i]);

    // Every handler runs through Handle, which keeps the focus on the work.
    connect(Command1, &QPushButton::clicked, this, [this] {
        Handle([this] { Command1_Click(); });
        // The service is asked for next; left on the button, the focus would reach Quit at the next Tab.
        NextChoice()->setFocus(Qt::OtherFocusReason);
    });
    connect(Command2, &QPushButton::clicked, this, [this] { Handle([this] { Command2_Click(); }); });
    connect(Command3, &QPushButton::clicked, this, [this] { Handle([this] { Command3_Click(); }); });
    connect(Command4, &QPushButton::clicked, this, [this] { Handle([this] { Command4_Click(); }); });
    connect(Command5, &QPushButton::clicked, this, &Form1::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, [this] { Handle([this] { Command6_Click(); }); });
    connect(Command7, &QPushButton::clicked, this, [this] { Handle([this] { Command7_Click(); }); });
    // The item's text is taken before the handler runs: the handlers clear their own list.
    connect(List1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { Handle([this, text = item->text()] { List1_Click(text); }); });
    connect(List2, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { Handle([this, text = item->text()] { List2_Click(text); }); });
    connect(List3, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { Handle([this, text = item->text()] { List3_Click(text); }); });
    // Return after typing the name asked for is View Character, as a user who was just told
    // "Enter character name." expects; while View is switched off, the click does nothing.
    connect(Text3, &QLineEdit::returnPressed, Command2, &QAbstractButton::click);
}

void Form1::Handle(const std::function<void()>& handler)
{
    QWidget* focused = focusWidget();
    ++handling_;
    handler();
    --handling_;
    // The prompt is written once, with every line the handler gave it: each write lays the new
    // text out and shapes it.
    if (handling_ == 0 && pendingPrompt_) {
        SetBoxText(Text2, *pendingPrompt_);
        pendingPrompt_.reset();
    }
    // A control that a handler switches off or hides would lose the focus to the next one in the
    // focus order, which is often Quit: a second key press would end the program. The focus
    // stays with the control, or goes back to it, if the handler left it on or switched it on
    // again, else it goes to the next choice.
    if (focused == nullptr) return;
    // The controls the shown sheet covers are no place for the focus either: keys would go to a
    // control the user cannot see.
    if (focused->isEnabled() && focused->isVisible() && !CoveredBySheet(focused)) {
        if (focusWidget() != focused) focused->setFocus(Qt::OtherFocusReason);
    } else {
        NextChoice()->setFocus(Qt::OtherFocusReason);
    }
}

bool Form1::focusNextPrevChild(bool next)
{
    // While a handler runs, a control it switches off gives the focus to nobody (and one it hides
    // keeps it), and Handle then gives it where it belongs: passed along the focus order first,
    // it would visit a control only to leave it, each visit laying out that control's cursor
    // line or list items again and telling screen readers of a focus that is not meant.
    if (handling_ > 0) return false;
    if (!Text4->isVisible()) return QWidget::focusNextPrevChild(next);
    // With the sheet shown, Tab goes round what the user can see, the bottom row of buttons and the
    // sheet, in the focus order: the controls under the sheet would take keys out of sight.
    std::vector<QWidget*> inSight;
    for (QWidget* control : FocusOrder())
        if (control->isEnabled() && !CoveredBySheet(control)) inSight.push_back(control);
    const auto n = static_cast<std::ptrdiff_t>(inSight.size());
    const std::ptrdiff_t at = std::find(inSight.begin(), inSight.end(), focusWidget()) - inSight.begin();
    // From a control out of sight, the first one forward or the last one back.
    const std::ptrdiff_t to = at == n ? (next ? 0 : n - 1) : ((next ? at + 1 : at - 1) + n) % n;
    inSight[static_cast<std::size_t>(to)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

std::array<QWidget*, 14> Form1::FocusOrder() const
{
    return {List1,    List2,    List3,    Text1,    Command1, Command2, Command3,
            Command4, Command5, Command6, Command7, Text2,    Text3,    Text4};
}

bool Form1::CoveredBySheet(const QWidget* control) const
{
    return control != Text4 && Text4->isVisible() && Text4->geometry().contains(control->geometry());
}

QWidget* Form1::NextChoice() const
{
    for (QWidget* control : std::initializer_list<QWidget*>{List1, List3, List2, Command6, Command7})
        if (control->isEnabled()) return control;
    if (Command3->isEnabled()) return Command3;  // the sheet is shown: save it
    if (Command2->isEnabled()) return Text3;     // the name is asked for
    return Text1;  // nothing to choose but New Character, which a stray key must not press
}

void Form1::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setPen(QPen(QColor(255, 0, 0), kRuleWidthPx, Qt::SolidLine, Qt::FlatCap));
    for (const Rule& rule : kRules) painter.drawLine(Px(rule.X1), Px(rule.Y), Px(rule.X2), Px(rule.Y));
}

// ---------------------------------------------------------------------------------------------
// Prompt writes and label refreshes

void Form1::SetPrompt(const QString& message) { WritePrompt(message + QStringLiteral("\r\n")); }
void Form1::AppendPrompt(const QString& message) { WritePrompt(PromptText() + message + QStringLiteral("\r\n")); }
void Form1::AppendPromptNoBreak(const QString& message) { WritePrompt(PromptText() + message); }
void Form1::SetPromptNoBreak(const QString& message) { WritePrompt(message); }

// The prompt as the handler has written it so far: what the user typed in the box stays in it.
QString Form1::PromptText() const { return pendingPrompt_ ? *pendingPrompt_ : BoxText(Text2); }

void Form1::WritePrompt(const QString& text)
{
    if (handling_ > 0)
        pendingPrompt_ = text;
    else
        SetBoxText(Text2, text);
}

void Form1::RefreshProfile()
{
    Label13->setText(QStringLiteral("Strength:- %1").arg(record_.Strength));
    Label14->setText(QStringLiteral("Dexterity:- %1").arg(record_.Dexterity));
    Label15->setText(QStringLiteral("Endurance:- %1").arg(record_.Endurance));
    Label16->setText(QStringLiteral("Intelligence:- %1").arg(record_.Intelligence));
    Label17->setText(QStringLiteral("Education:- %1").arg(record_.Education));
    Label18->setText(QStringLiteral("Social:- %1").arg(record_.Social));
}

void Form1::RefreshCareer()
{
    Label20->setText(QStringLiteral("Age:- %1 years").arg(record_.Age));
    Label21->setText(QStringLiteral("Terms:- %1").arg(record_.Terms));
    Label22->setText(QStringLiteral("Rank:- ") + ToQString(record_.Rank));
}

// ---------------------------------------------------------------------------------------------
// Shared control sequences

void Form1::OfferSkillTables()
{
    Label5->setEnabled(true);
    List2->setEnabled(true);
    SetItems(List2, OfferedSkillTables(record_.Education));
}

void Form1::EndOnDeath()
{
    for (QPushButton* button : {Command2, Command3, Command4, Command6, Command7}) button->setEnabled(false);
    List2->clear();
    List3->clear();
    for (QWidget* control : std::initializer_list<QWidget*>{Label4, List1, Label5, List2, List3, Label7, Label12})
        control->setEnabled(false);
    AppendPrompt(QStringLiteral("Start New Character."));
}

void Form1::ShowMusterChoice()
{
    Command6->setEnabled(true);
    Command7->setEnabled(true);
    if (!CashRollLeft(record_)) Command7->setEnabled(false);
    if (MusteringOutRollLeft(record_)) AppendPromptNoBreak(QStringLiteral("Select which mustering out table to use."));
    record_.Roll = 0;
    if (!MusteringOutRollLeft(record_)) AskForName();
}

void Form1::AskForName()
{
    Command6->setEnabled(false);
    Command7->setEnabled(false);
    Label6->setEnabled(true);
    Text3->setEnabled(true);
    AppendPrompt(QStringLiteral("Enter character name."));
    Command2->setEnabled(true);
}

void Form1::ShowSkillText() { SetBoxText(Text1, ToQString(record_.SkillText)); }

// ---------------------------------------------------------------------------------------------
// New Character and Quit

void Form1::Command1_Click()
{
    Text1->clear();
    SetPromptNoBreak(QString());
    Text3->clear();
    Command6->setText(QStringLiteral("Yes"));
    Command7->setText(QStringLiteral("No"));
    for (QPushButton* button : {Command2, Command3, Command4, Command6, Command7}) button->setEnabled(false);
    List1->clear();
    List2->clear();
    List3->clear();
    for (QWidget* control : std::initializer_list<QWidget*>{Label4, List1, Label5, List2, List3, Label6, Label7})
        control->setEnabled(false);
    // The old sheet stays in the hidden box; View rebuilds it from scratch.
    Text4->hide();
    source_->ReseedFromClock();
    StartCharacter(record_, dice_);
    RefreshProfile();
    RefreshCareer();
    SetPromptNoBreak(QStringLiteral("Select service in which you wish to enlist."));
    SetItems(List1, kServices);
    Label4->setEnabled(true);
    List1->setEnabled(true);
}

void Form1::Command5_Click()
{
    close();
    QCoreApplication::quit();
}

// ---------------------------------------------------------------------------------------------
// Enlistment and terms of service

void Form1::List1_Click(const QString& item)
{
    const bool enlisted = EnlistOrDraft(record_, dice_, item.toStdString());
    SetPrompt(enlisted ? QStringLiteral("You have successfully enlisted.")
                       : QStringLiteral("Your application to enlist failed. You have been drafted."));
    List1->clear();
    List1->addItem(ToQString(record_.Service));
    Label4->setEnabled(false);
    List1->setEnabled(false);
    ReportTerm(true);
}

void Form1::TermOfService()
{
    if (record_.MusteredOut != 0) return;
    ReportTerm(false);
}

// Serves one term and writes what happened, in the order it happened.
void Form1::ReportTerm(bool firstTerm)
{
    const TermReport report = ServeTerm(record_, dice_);
    if (report.Survived) {
        AppendPrompt(QStringLiteral("You have survived this term of service."));
    } else {
        AppendPrompt(QStringLiteral("You have died during this term of service."));
        EndOnDeath();
    }
    if (report.Commissioned) AppendPrompt(QStringLiteral("You have been commissioned."));
    if (report.Promoted) AppendPrompt(QStringLiteral("You have been promoted."));
    if (report.DiedOfAgingCrisis) {
        SetPrompt(QStringLiteral("You have died due to an aging crisis."));
        EndOnDeath();
    }
    RefreshProfile();
    RefreshCareer();
    if (record_.Dead != 0) return;
    OfferSkillTables();
    if (firstTerm)
        AppendPrompt(QStringLiteral("Select Acquired Skills."));
    else
        AppendPromptNoBreak(QStringLiteral("Select Acquired Skills."));
}

void Form1::DecideNextTerm()
{
    if (!RetirementRollDue(record_)) {
        Command6->setEnabled(true);
        Command7->setEnabled(true);
        SetPrompt(QStringLiteral("Do you want to re-enlist for another term?"));
        return;
    }
    GoOn(RollMandatoryReenlistment(record_, dice_), QStringLiteral("You have received a mandatory re-enlistment."),
         QStringLiteral("You have been retired from service."));
}

// Tells the outcome of an end-of-career roll, then serves the next term or musters out.
void Form1::GoOn(bool anotherTerm, const QString& anotherTermMessage, const QString& leavingMessage)
{
    SetPrompt(anotherTerm ? anotherTermMessage : leavingMessage);
    if (anotherTerm)
        TermOfService();
    else
        MusterOut();
}

// Each button reads its caption twice; no mode changes it before the second test, so one
// click runs one mode.
void Form1::Command6_Click()
{
    if (CaptionOf(Command6) == QStringLiteral("Benefits")) BenefitsMode();
    if (CaptionOf(Command6) == QStringLiteral("Yes")) YesMode();
}

void Form1::Command7_Click()
{
    if (CaptionOf(Command7) == QStringLiteral("Cash")) CashMode();
    if (CaptionOf(Command7) == QStringLiteral("No")) NoMode();
}

void Form1::YesMode()
{
    Command6->setEnabled(false);
    Command7->setEnabled(false);
    GoOn(RollReenlistment(record_, dice_), QStringLiteral("You have re-enlisted for another term."),
         QStringLiteral("You have been mustered-out of service."));
}

void Form1::NoMode()
{
    Command6->setEnabled(false);
    Command7->setEnabled(false);
    GoOn(RollMandatoryReenlistment(record_, dice_), QStringLiteral("You have been received a mandatory re-enlistment."),
         QStringLiteral("You have mustered-out of service."));
}

void Form1::MusterOut()
{
    BeginMusteringOut(record_);
    AppendPrompt(QStringLiteral("Select which mustering out table to use."));
    Command6->setText(QStringLiteral("Benefits"));
    Command7->setText(QStringLiteral("Cash"));
    Command6->setEnabled(true);
    Command7->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Skill tables and cascades

void Form1::List2_Click(const QString& item)
{
    const SkillRoll roll = RollOnSkillTable(record_, dice_, item.toStdString());
    if (!roll.Rolled) return;
    if (roll.OnProfileTable) RefreshProfile();
    OpenCascade(roll.CascadeItems);
    if (TermDecisionDue(record_)) {
        List2->clear();
        Label5->setEnabled(false);
        List2->setEnabled(false);
    }
    ShowSkillText();
    if (TermDecisionDue(record_)) DecideNextTerm();
}

void Form1::OpenCascade(const std::vector<std::string_view>& items)
{
    if (items.empty()) return;
    SetItems(List3, items);
    List2->clear();
    Label5->setEnabled(false);
    List2->setEnabled(false);
    Label7->setEnabled(true);
    List3->setEnabled(true);
}

void Form1::List3_Click(const QString& item)
{
    ChooseCascade(record_, item.toStdString());
    List3->clear();
    Label7->setEnabled(false);
    List3->setEnabled(false);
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

void Form1::BenefitsMode()
{
    Command6->setEnabled(false);
    Command7->setEnabled(false);
    RollBenefit(record_, dice_);
    OpenCascade(TakePendingCascade(record_));
    SetPrompt(QStringLiteral("You have received a benefit."));
    RefreshProfile();
    if (record_.CascadeOpen == 0) ShowMusterChoice();
}

void Form1::CashMode()
{
    Command6->setEnabled(false);
    Command7->setEnabled(false);
    if (RollCash(record_, dice_)) SetPrompt(QStringLiteral("You have received cash."));
    ShowMusterChoice();
}

// ---------------------------------------------------------------------------------------------
// The character sheet, saving and printing

void Form1::Command2_Click()
{
    const QString name = Text3->text();
    if (name.isEmpty()) return;
    NameCharacter(record_, name.toStdString());
    Text4->show();
    Text4->raise();
    SetBoxText(Text4, ToQString(BuildCharacterSheet(record_, BoxText(Text1).toStdString())));
    Command2->setEnabled(false);
    Command3->setEnabled(true);
    Command4->setEnabled(true);
}

void Form1::Command3_Click()
{
    // The dialog opens where the last save of this run went, on its file type, offering the
    // character's name.
    const QString folder = saveFolder_.isEmpty() ? QDir::currentPath() : saveFolder_;
    const QString offeredName = ToQString(SuggestedFileName(record_.CharacterName, saveType_));
    const SaveChoice offered(offeredName.isEmpty() ? folder : QDir(folder).filePath(offeredName),
                             ToQString(FileTypeOf(saveType_).Filter));
    const SaveChoice choice = saveChooser_(this, offered);
    if (choice.Path.isEmpty()) return;
    // A typed extension picks the file type, whatever the filter.
    const SaveTarget target = ResolveSavePath(choice.Path.toStdString(), TypeOfFilter(choice.Filter.toStdString()));
    const QString path = ToQString(target.Path);
    const QString error = SaveSheetAs(target.Type, path, BoxText(Text4));
    if (!error.isEmpty()) {
        reporter_(error);
        return;
    }
    saveFolder_ = QFileInfo(path).absolutePath();
    saveType_ = target.Type;
}

void Form1::Command4_Click()
{
    if (const QString error = sheetPrint_(BoxText(Text4)); !error.isEmpty()) reporter_(error);
}
