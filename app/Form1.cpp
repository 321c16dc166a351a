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
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <limits>

#include "SheetFile.h"
#include "SheetPdf.h"
#include "SheetPrinter.h"

namespace zenovaris {

namespace {

constexpr std::size_t Index(Control control) { return static_cast<std::size_t>(control); }

const QColor kDisabledGrey(128, 128, 128);
// The focus ring: 8.4:1 on the window's black, which lies on both sides of it.
const QColor kFocusRing(0x3d, 0xae, 0xe9);

Qt::Alignment AlignmentOf(Align align)
{
    switch (align) {
    case Align::Centre: return Qt::AlignHCenter;
    case Align::Right: return Qt::AlignRight;
    case Align::Left: break;
    }
    return Qt::AlignLeft;
}

// The boxes whose text the user edits, in ScreenInput's order.
constexpr std::array kBoxes{Control::Text1, Control::Text2, Control::Text3, Control::Text4};

std::size_t EditIndex(Control box)
{
    return static_cast<std::size_t>(std::find(kBoxes.begin(), kBoxes.end(), box) - kBoxes.begin());
}

// Returns whether a text reads back from a multi-line box as it is: its only line breaks are
// CRLFs, and it holds none of the characters a box takes as one (U+2028, U+2029, U+FDD0, U+FDD1).
bool CrlfBreaksOnly(std::string_view text)
{
    // One pass, byte by byte: this runs on every box write.
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        switch (static_cast<unsigned char>(text[i])) {
        case '\r':
            if (i + 1 == n || text[i + 1] != '\n') return false;
            ++i;
            break;
        case '\n':
            return false;
        case 0xe2:  // U+2028 and U+2029 are E2 80 A8 and E2 80 A9
            if (text.substr(i, 3) == "\u2028" || text.substr(i, 3) == "\u2029") return false;
            break;
        case 0xef:  // U+FDD0 and U+FDD1 are EF B7 90 and EF B7 91
            if (text.substr(i, 3) == "\ufdd0" || text.substr(i, 3) == "\ufdd1") return false;
            break;
        default:
            break;
        }
    }
    return true;
}

}  // namespace

Form1::Form1(std::unique_ptr<RandomSource> source, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), source_(std::move(source))
{
    const Layout& layout = WindowLayout();
    setObjectName(QString::fromStdString(layout.Title));
    setWindowTitle(QString::fromStdString(layout.Title));
    setAccessibleName(QString::fromStdString(layout.SpokenName));
    setFont(MakeFont(Face::Default));
    setFixedSize(Px(layout.Width), Px(layout.Height));
    CreateControls();

    saveChooser_ = [](QWidget* owner, const SaveChoice& offered) {
        // The dialog is handed each type's extension in every case, since GTK's dialog matches
        // case for case; it shows the user only the words of the filter.
        QStringList filters;
        for (const SaveType& type : SaveTypes()) filters << ToQString(type.DialogFilter);
        QString filter = ToQString(SaveTypeOfFilter(offered.Filter.toStdString()).DialogFilter);
        const QString path =
            QFileDialog::getSaveFileName(owner, QStringLiteral("Save Character"), offered.Path,
                                         filters.join(QStringLiteral(";;")), &filter, QFileDialog::HideNameFilterDetails);
        return SaveChoice(path, ToQString(SaveTypeOfFilter(filter.toStdString()).Filter));
    };
    // The print system may take its time, or never answer: the window goes on meanwhile.
    sheetPrint_ = [this](const QString& text, PrintDone done) { PrintSheetInBackground(text, this, std::move(done)); };
    reporter_ = [this](const QString& message) {
        QMessageBox::warning(this, QStringLiteral("Zenovaris Character Generator"), message);
    };

    if (const QScreen* screen = QGuiApplication::primaryScreen()) move(CentredIn(size(), screen->availableGeometry()));
    KeepOutOfTaskbar(this);
    Widget(model_.State().Focus)->setFocus();
}

Form1::~Form1()
{
    // Closing the window moves the focus once this is no Form1 any more.
    disconnect(focusRingUpdates_);
    if (busyShown_) QGuiApplication::restoreOverrideCursor();
}

void Form1::CreateControls()
{
    ++drawing_;
    const FormState& state = model_.State();
    for (const ControlPlace& place : WindowLayout().Controls) {
        const ControlState& start = state[place.Id];
        QWidget* control = nullptr;
        switch (place.Kind) {
        case ControlKind::Label: {
            auto* label = new QLabel(ToQString(start.Caption), this);
            label->setAlignment(AlignmentOf(place.Alignment) | Qt::AlignTop);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(place.WordWrap);
            // A colour set for every group would make a disabled caption look enabled: the
            // disabled group gets its own grey.
            QPalette palette = label->palette();
            const QColor fore = place.Fore == Colour::Red ? QColor(255, 0, 0) : QColor(255, 255, 255);
            palette.setColor(QPalette::Active, QPalette::WindowText, fore);
            palette.setColor(QPalette::Inactive, QPalette::WindowText, fore);
            palette.setColor(QPalette::Disabled, QPalette::WindowText, kDisabledGrey);
            if (place.BackIsButtonText) {
                palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::ButtonText));
                label->setAutoFillBackground(true);
            }
            label->setPalette(palette);
            control = label;
            break;
        }
        case ControlKind::List: {
            auto* list = new ItemList(this);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            list->setSortingEnabled(false);
            SetItems(list, start.Items);
            control = list;
            break;
        }
        case ControlKind::MultiLineBox: {
            auto* box = new TextBox(this);
            box->setTabChangesFocus(true);
            box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            box->setVerticalScrollBarPolicy(place.VerticalScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            if (!start.Text.empty()) SetBoxText(box, ToQString(start.Text));
            control = box;
            break;
        }
        case ControlKind::LineBox: {
            auto* line = new QLineEdit(ToQString(start.Text), this);
            line->setMaxLength(std::numeric_limits<int>::max());  // a long name is kept whole, not cut at 32767
            // A pasted name with a break in it would split the sheet's NAME line.
            KeepOnOneLine(line);
            control = line;
            break;
        }
        case ControlKind::Button: {
            auto* button = new CommandButton(ToQString(start.Caption), this);
            button->setAutoDefault(false);
            control = button;
            break;
        }
        }
        control->setObjectName(ToQString(NameOf(place.Id)));
        if (place.Font != Face::Default || place.Kind == ControlKind::Label) control->setFont(MakeFont(place.Font));
        // Screen readers speak a box or a list by the caption above it.
        if (!place.SpokenName.empty()) control->setAccessibleName(ToQString(place.SpokenName));
        control->setGeometry(Px(place.Left), Px(place.Top), Px(place.Width), Px(place.Height));
        control->setEnabled(start.Enabled);
        if (!start.Visible) control->hide();
        widgets_[Index(place.Id)] = control;
        drawnRevision_[Index(place.Id)] = start.Revision;
    }

    announcer_ = new Announcer(this);
    spokenRevision_ = state.Spoken.Revision;

    const std::vector<Control>& focusOrder = WindowLayout().FocusOrder;
    for (std::size_t i = 1; i < focusOrder.size(); ++i) setTabOrder(Widget(focusOrder[i - 1]), Widget(focusOrder[i]));

    for (const ControlPlace& place : WindowLayout().Controls) {
        const Control id = place.Id;
        if (place.Kind == ControlKind::Button)
            connect(static_cast<QPushButton*>(Widget(id)), &QPushButton::clicked, this, [this, id] { Act(id, QString()); });
        // The item's text is taken before the handler runs: the handlers clear their own list.
        if (place.Kind == ControlKind::List)
            connect(static_cast<QListWidget*>(Widget(id)), &QListWidget::itemClicked, this,
                    [this, id](QListWidgetItem* item) { Act(id, item->text()); });
        if (place.Kind == ControlKind::LineBox)
            connect(static_cast<QLineEdit*>(Widget(id)), &QLineEdit::returnPressed, this, &Form1::ReturnInNameBox);
    }
    focusRingUpdates_ = connect(qApp, &QApplication::focusChanged, this, &Form1::UpdateFocusRing);

    // What the user types is taken at the next action; the program's own writes are drawn.
    for (std::size_t i = 0; i < kBoxes.size(); ++i) {
        auto edited = [this, i] {
            if (drawing_ == 0) edited_[i] = true;
        };
        if (QWidget* box = Widget(kBoxes[i]); auto* line = qobject_cast<QLineEdit*>(box))
            connect(line, &QLineEdit::textChanged, this, edited);
        else
            connect(static_cast<QPlainTextEdit*>(box), &QPlainTextEdit::textChanged, this, edited);
    }
    --drawing_;
}

Control Form1::ControlOf(const QWidget* widget) const
{
    const auto found = std::find(widgets_.begin(), widgets_.end(), widget);
    return widget == nullptr || found == widgets_.end() ? Control::None
                                                        : static_cast<Control>(found - widgets_.begin());
}

ScreenInput Form1::Input() const
{
    // Only the boxes the user edited are read and handed in: the model holds the others' text.
    ScreenInput input;
    std::string* texts[] = {&input.Text1, &input.Text2, &input.Text3, &input.Text4};
    input.Edited = 0;
    for (std::size_t i = 0; i < kBoxes.size(); ++i) {
        if (!edited_[i]) continue;
        input.Edited |= 1u << i;
        QWidget* box = Widget(kBoxes[i]);
        if (auto* line = qobject_cast<QLineEdit*>(box))
            *texts[i] = line->text().toStdString();
        else
            *texts[i] = BoxText(static_cast<QPlainTextEdit*>(box)).toStdString();
    }
    input.Focus = ControlOf(focusWidget());
    return input;
}

std::string Form1::Replay(const std::string& code)
{
    std::string problem = model_.Replay(code);
    edited_ = {};
    Draw();
    return problem;
}

void Form1::Act(Control control, const QString& item)
{
    Finish(control, model_.Click(control, item.toStdString(), Input()));
}

void Form1::ReturnInNameBox() { Finish(Control::Text3, model_.ReturnInNameBox(Input())); }

void Form1::Finish(Control control, Task task)
{
    edited_ = {};
    Draw();
    // The second press of a double click on this control, if one follows, is a new click only
    // when the model's rule says so.
    const bool ignored = model_.SecondPressOf(control) == SecondPress::Ignored;
    if (control >= Control::Command1 && control <= Control::Command7)
        static_cast<CommandButton*>(Widget(control))->SetSecondPressIgnored(ignored);
    else if (control >= Control::List1 && control <= Control::List3)
        static_cast<ItemList*>(Widget(control))->SetSecondPressIgnored(ignored);
    CarryOut(std::move(task));
}

void Form1::Draw()
{
    ++drawing_;
    const FormState& state = model_.State();
    for (std::size_t i = 0; i < kControls; ++i) {
        const ControlState& now = state.Controls[i];
        if (now.Revision == drawnRevision_[i]) continue;
        DrawControl(static_cast<Control>(i), now);
        drawnRevision_[i] = now.Revision;
    }
    --drawing_;
    // The whole window shows a print under way, the boxes too, though it takes clicks and keys.
    if (state.PrintUnderWay != busyShown_) {
        busyShown_ = state.PrintUnderWay;
        if (busyShown_)
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    }
    if (state.Focus != Control::None)
        if (QWidget* focus = Widget(state.Focus); focusWidget() != focus) focus->setFocus(Qt::OtherFocusReason);
    // Once the focus is placed: what a screen reader says of a focus change would cut the line off.
    Speak();
}

void Form1::Speak()
{
    const Announcement& spoken = model_.State().Spoken;
    if (spoken.Revision == spokenRevision_) return;
    spokenRevision_ = spoken.Revision;
    announcer_->Announce(ToQString(spoken.Text()));
}

// Draws a control the model wrote, changing only what differs from what it shows.
void Form1::DrawControl(Control control, const ControlState& now)
{
    QWidget* widget = Widget(control);
    // A label's or a button's own setText does nothing for the caption it shows.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(ToQString(now.Caption));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(ToQString(now.Caption));
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        // Items added to the ones shown are only added; anything else makes a new list.
        const int shown = list->count();
        bool added = static_cast<std::size_t>(shown) <= now.Items.size();
        for (int i = 0; added && i < shown; ++i)
            added = list->item(i)->text() == ToQString(now.Items[static_cast<std::size_t>(i)]);
        if (!added) list->clear();
        for (std::size_t i = added ? static_cast<std::size_t>(shown) : 0; i < now.Items.size(); ++i)
            list->addItem(ToQString(now.Items[i]));
    } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        if (const QString text = ToQString(now.Text); line->text() != text) line->setText(text);
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
        // Only the part that differs is written: the box keeps what the user typed elsewhere.
        SetBoxText(box, ToQString(now.Text));
        // A box holds every line break as a CRLF: one written otherwise (a name with a break, on
        // the sheet) reads back as the box holds it.
        if (!CrlfBreaksOnly(now.Text)) edited_[EditIndex(control)] = true;
    }
    if (widget->isEnabledTo(this) != now.Enabled) widget->setEnabled(now.Enabled);
    if (widget->isVisibleTo(this) != now.Visible) {
        widget->setVisible(now.Visible);
        if (now.Visible) widget->raise();
    }
}

void Form1::CarryOut(Task task)
{
    switch (task.What) {
    case TaskKind::None:
        return;
    case TaskKind::ChooseFileAndSave:
        Save(task);
        return;
    case TaskKind::Print:
        model_.PrintUnderWay(ControlOf(focusWidget()));
        Draw();
        sheetPrint_(ToQString(task.Text), [this](const QString& message) { PrintBack(message); });
        return;
    case TaskKind::Tell:
        Tell(ToQString(task.Text));
        return;
    case TaskKind::Quit:
        close();
        QCoreApplication::quit();
        return;
    }
}

void Form1::PrintBack(const QString& message)
{
    const Task task = model_.Printed(message.toStdString(), ControlOf(focusWidget()));
    Draw();
    CarryOut(task);
}

void Form1::Tell(const QString& message)
{
    heldMessages_.append(message);
    // A message that comes while a dialog is open (a print's, during the save dialog) would
    // open a second dialog over the first.
    TellHeldMessages();
}

void Form1::TellHeldMessages()
{
    if (dialogs_ > 0) return;
    while (!heldMessages_.isEmpty()) {
        const QString message = heldMessages_.takeFirst();
        ++dialogs_;
        reporter_(message);
        --dialogs_;
    }
}

namespace {

// The user's settings of this program, in the desktop's folder for them ($XDG_CONFIG_HOME, else
// ~/.config), where a settings file of the organization's and program's names lies.
QString SettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/zenovaris/zenovaris-chargen.conf");
}

const QString kSaveFolderKey = QStringLiteral("Save/Folder");
const QString kSaveTypeKey = QStringLiteral("Save/Type");

}  // namespace

void Form1::ReadSaveSettings()
{
    if (saveSettingsRead_) return;
    saveSettingsRead_ = true;
    const QSettings settings(SettingsFile(), QSettings::IniFormat);
    saveFolder_ = settings.value(kSaveFolderKey).toString();
    saveType_ = &SaveTypeNamed(settings.value(kSaveTypeKey).toString().toStdString());
}

void Form1::WriteSaveSettings() const
{
    // Settings that cannot be written only cost the next run its starting folder.
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    settings.setValue(kSaveFolderKey, saveFolder_);
    settings.setValue(kSaveTypeKey, ToQString(saveType_->Key));
}

void Form1::Save(const Task& task)
{
    // The dialog opens where the last save went, in this run or an earlier one, on its file
    // type, offering the character's name; in the working folder the first time, and in the
    // home folder when the last one has gone.
    ReadSaveSettings();
    QString folder = saveFolder_;
    if (folder.isEmpty())
        folder = QDir::currentPath();
    else if (!QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString offeredName = ToQString(task.OfferedName(*saveType_));
    const SaveChoice offered(offeredName.isEmpty() ? folder : QDir(folder).filePath(offeredName),
                             ToQString(saveType_->Filter));
    ++dialogs_;
    const SaveChoice choice = saveChooser_(this, offered);
    --dialogs_;
    ActivateAgain(this);
    TellHeldMessages();
    if (choice.Path.isEmpty()) return;
    // A typed extension picks the file type, whatever the filter.
    const SavedFile file = task.SaveAs(choice.Path.toStdString(), choice.Filter.toStdString());
    if (!file.Refused.empty()) {
        CarryOut(model_.Reported(file.Refused));
        return;
    }
    const QString path = ToQString(file.Path);
    const QString error = file.Type->DrawnAsPdf
                              ? SaveSheetPdf(path, ToQString(task.Text))
                              : SaveBytes(path, QByteArray(file.Bytes.data(), static_cast<qsizetype>(file.Bytes.size())));
    CarryOut(model_.Reported(error.toStdString()));
    Speak();
    if (!error.isEmpty()) return;
    saveFolder_ = QFileInfo(path).absolutePath();
    saveType_ = file.Type;
    WriteSaveSettings();
}

bool Form1::focusNextPrevChild(bool next)
{
    // While the model's state is drawn, a control switched off gives the focus to nobody (and one
    // hidden keeps it), and the drawing then gives it where the model says: passed along the
    // focus order first, it would visit a control only to leave it, each visit laying out that
    // control's cursor line or list items again and telling screen readers of a focus that is
    // not meant.
    if (drawing_ > 0) return false;
    if (!model_.State().SheetShown) return QWidget::focusNextPrevChild(next);
    // With the sheet shown, Tab goes round what the user can see: the controls under the sheet
    // would take keys out of sight.
    const Control to = model_.TabFrom(ControlOf(focusWidget()), next);
    if (to != Control::None) Widget(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void Form1::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    for (const LinePlace& line : WindowLayout().Lines) {
        painter.setPen(QPen(QColor(255, 0, 0), line.WidthPx, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(Px(line.X1), Px(line.Y), Px(line.X2), Px(line.Y));
    }
    // Where the keys go, seen at a glance: the style's own sign of the focus is a pixel or two at
    // 2.4:1 on the buttons and the name box, and nothing round the lists and the other boxes.
    if (QWidget* focus = focusWidget(); focus != nullptr && isActiveWindow() && ControlOf(focus) != Control::None) {
        painter.setClipRegion(FocusRing(focus));
        painter.fillRect(rect(), kFocusRing);
    }
}

QRegion Form1::FocusRing(const QWidget* control)
{
    // Two pixels wide, a pixel of black between it and the control; the controls that take the
    // focus stand at least seven pixels apart, and as far from the window's edges.
    const QRect around = control->geometry();
    return QRegion(around.adjusted(-3, -3, 3, 3)).subtracted(QRegion(around.adjusted(-1, -1, 1, 1)));
}

void Form1::UpdateFocusRing(QWidget* from, QWidget* to)
{
    for (QWidget* control : {from, to})
        if (control != nullptr && control->parentWidget() == this) update(FocusRing(control));
}

void Form1::changeEvent(QEvent* event)
{
    // The ring shows only while keys reach the window.
    if (event->type() == QEvent::ActivationChange)
        if (QWidget* focus = focusWidget(); focus != nullptr && focus->parentWidget() == this) update(FocusRing(focus));
    QWidget::changeEvent(event);
}

}  // namespace zenovaris
