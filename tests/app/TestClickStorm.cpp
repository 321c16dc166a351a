// Long random sequences of clicks, keys and pastes on the real window, checked after every event
// against the record's invariants and the window's state table.
//
// The storm is random but replayable: every session prints its seed. To replay one session, or to
// run a longer storm:
//   STORM_SEED=<seed> STORM_SESSIONS=1 STORM_EVENTS=<events> ./TestClickStorm
//   STORM_TRACE=1 prints every event as it is sent.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>

#include "Form1Driver.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;

namespace {

// Drives the real window with a seeded stream of clicks, keys and pastes, and stops a session at
// the first thing that does not fit. For each event Storm picks a target, judges from the window
// what the event will reach, notes what must stay the same, sends it, and then checks the outside
// answers, the record and the controls. The expected state comes from the record plus a little
// history that CheckAll keeps, so CheckAll has to run last, after the checks that need the values
// from before. Checks report through a QString: empty means nothing found, and other text travels
// up to Run, which adds the seed and the last events.
constexpr qint64 kDefaultEvents = 100000;
constexpr int kDefaultSessions = 4;
constexpr int kLogLength = 60;           // events shown before a failure
constexpr int kEventsBetweenPaints = 64;  // lets the window paint now and then, as a user would see it

enum class State { Start, Service, SkillTable, Cascade, YesNo, Muster, Name, Sheet, Dead };
// Must equal the number of enumerators in State: it sizes visits_, which is indexed by the state's
// value, and Summary casts 0 to 8 back into states.
constexpr int kStateCount = 9;

const char* StateName(State state)
{
    // With no default case here, a compiler that warns about switches can point at an enumerator
    // added without a name. The "?" below is for values outside the enum.
    switch (state) {
    case State::Start: return "Waiting for a new character";
    case State::Service: return "Waiting for a service";
    case State::SkillTable: return "Waiting for a skill table";
    case State::Cascade: return "Waiting for a cascade choice";
    case State::YesNo: return "Waiting for yes or no";
    case State::Muster: return "Mustering out";
    case State::Name: return "Waiting for a name";
    case State::Sheet: return "Sheet shown";
    case State::Dead: return "Locked after death";
    }
    return "?";
}

// The interaction state as the record and the history tell it; the window must agree.
State Derive(const CharacterRecord& r, bool started)
{
    // The first match wins, so the order matters. Before the first New Character the record has no
    // service either, and only `started` tells Start from Service. Death comes next, because a
    // dead character keeps the service and counters that the later tests look at.
    if (!started) return State::Start;
    if (r.Dead != 0) return State::Dead;
    if (r.Service.empty()) return State::Service;
    if (r.CascadeOpen != 0) return State::Cascade;
    // Until mustering out, open skill rolls decide: SkillRolls 2 means a table must be chosen, 0
    // means a yes or no question is waiting. After it, BenefitRolls 3 still means Muster, and 0
    // moves on to the name.
    if (r.MusteredOut == 0) return r.SkillRolls > 0 ? State::SkillTable : State::YesNo;
    if (r.BenefitRolls > 0) return State::Muster;
    // Only a name in the record separates these two, which is why a View with an empty name box
    // has to count as reaching nothing.
    return r.CharacterName.empty() ? State::Name : State::Sheet;
}

// Differences sees just the fields listed here. A field added to the record goes unnoticed by the
// checks for an unchanged, reset or frozen record until it gets an X entry.
#define RECORD_FIELDS(X)                                                                                          \
    X(Strength) X(Dexterity) X(Endurance) X(Intelligence) X(Education) X(Social) X(Service) X(SkillRolls) X(Age)  \
    X(Terms) X(Rank) X(MusteredOut) X(Commissioned) X(Roll) X(Dead) X(SkillText) X(ShowBasic) X(ShowWeapons)     \
    X(ShowTransport) X(BenefitRolls) X(CashRolls) X(Passage) X(AidSociety) X(ScoutShip) X(FreeTrader) X(Cash)     \
    X(CharacterName) X(Title) X(RetirementPay) X(WeaponBenefit) X(VehicleCascade) X(CascadeOpen) X(SkillLevel)

QStringList Differences(const CharacterRecord& a, const CharacterRecord& b)
{
    // Each entry of the field list becomes one comparison that adds the field's own name on a
    // mismatch, so a message can say "Terms, Cash". SkillLevel is compared as a whole and gives
    // one name, whichever skill differs.
    QStringList fields;
#define COMPARE_FIELD(field) \
    if (a.field != b.field) fields << QStringLiteral(#field);
    RECORD_FIELDS(COMPARE_FIELD)
#undef COMPARE_FIELD
    return fields;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The text a box holds, with CRLF breaks, read block by block (not through the window's helper).
QString HeldText(const QPlainTextEdit* box)
{
    // Blocks "a" and "b" give "a\r\nb": breaks stand between blocks and none follows the last. An
    // empty box has one empty block and so gives "".
    QStringList lines;
    for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) lines << block.text();
    QString text = lines.join(u"\r\n"_s);
    // Shift+Return, which TypeInto sometimes sends, breaks a line inside a block with this
    // character instead of starting a new block. Without the replacement it would stay in the text
    // as a single odd character.
    text.replace(QChar::LineSeparator, u"\r\n"_s);
    return text;
}

// Shows breaks, tabs and other control characters of a text, for messages.
QString Escaped(const QString& text)
{
    QString shown;
    for (const QChar c : text) {
        if (c == u'\r') shown += u"\\r"_s;
        else if (c == u'\n') shown += u"\\n"_s;
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c == QChar::LineSeparator)
            shown += u"\\u%1"_s.arg(static_cast<int>(c.unicode()), 4, 16, QChar(u'0'));
        else shown += c;
    }
    return shown;
}

// The lists here and below are compared with the window's lists as wholes, so both spelling and
// order count. The service names are also what CheckRecord accepts as the record's Service.
const QStringList kServiceItems{u"Navy"_s, u"Marines"_s, u"Army"_s, u"Scouts"_s, u"Merchants"_s, u"Other"_s};
const QStringList kTableItems{u"Personal Development"_s, u"Service Skills"_s, u"Advanced Education"_s};
const QString kTableForEducation8 = u"Advanced Education(8+)"_s;
const QStringList kBladeItems{u"Dagger"_s, u"Blade"_s,   u"Foil"_s,    u"Sword"_s, u"Cutlass"_s, u"Broadsword"_s,
                              u"Bayonet"_s, u"Spear"_s,  u"Halberd"_s, u"Pike"_s,  u"Cudgel"_s};
const QStringList kGunItems{u"Body Pistol"_s, u"Automatic Pistol"_s, u"Revolver"_s,
                            u"Carbine"_s,     u"Automatic Rifle"_s,  u"Shotgun"_s,
                            u"Submachinegun"_s, u"Laser Carbine"_s,  u"Laser Rifle"_s};
const QStringList kVehicleItems{u"Helicopter"_s,      u"Propeller"_s,       u"Jet"_s,        u"Grav Vehicle"_s,
                                u"Tracked Vehicle"_s, u"Wheeled Vehicle"_s, u"Small Watercraft"_s,
                                u"Hovercraft"_s,      u"Submersible"_s,     u"Large Watercraft"_s};
// Each commissioned service's rank ladder, lowest rung first.
const std::map<std::string, QStringList> kLadders{
    {"Navy", {u"Ensign"_s, u"Lieutenant"_s, u"Lt Cmdr"_s, u"Commander"_s, u"Captain"_s, u"Admiral"_s}},
    {"Marines", {u"Lieutenant"_s, u"Captain"_s, u"Force Cmdr"_s, u"Lt Colonel"_s, u"Colonel"_s, u"Brigadier"_s}},
    {"Army", {u"Lieutenant"_s, u"Captain"_s, u"Major"_s, u"Lt Colonel"_s, u"Colonel"_s, u"General"_s}},
    {"Merchants", {u"4th Officer"_s, u"3rd Officer"_s, u"2nd Officer"_s, u"1st Officer"_s, u"Captain"_s}},
};

// The rung of a rank in the service's ladder, 0 for "None", -1 when the ladder has no such rank.
int Rung(const CharacterRecord& r)
{
    // The ladder is chosen by service because ranks share names: "Captain" is rung 5 in the Navy
    // but rung 2 in the Marines. Scouts and Other have no ladder, so any rank but "None" gives -1
    // for them, which CheckRecord reports.
    if (r.Rank == "None") return 0;
    const auto ladder = kLadders.find(r.Service);
    if (ladder == kLadders.end()) return -1;
    const qsizetype index = ladder->second.indexOf(QString::fromStdString(r.Rank));
    return index < 0 ? -1 : static_cast<int>(index) + 1;
}

QString TitleForSocial(int social)
{
    // Social 15 and above share one title, which the switch cannot express. Below 11 the result is
    // a null string, and that compares equal to the record's empty title.
    if (social > 14) return u"Duke"_s;
    switch (social) {
    case 11: return u"Knight"_s;
    case 12: return u"Baron"_s;
    case 13: return u"Marquis"_s;
    case 14: return u"Count"_s;
    default: return {};
    }
}

// What one event will do, judged from the window before it is sent.
enum class Reach { Nothing, NewCharacter, Rule, SkillChoice, View, Save, Print };

// Everything a click that reaches no handler must leave as it was.
struct Snapshot {
    CharacterRecord Record;
    QStringList Texts;  // Text1, Text2, Text3, Text4
    // Counted from 0 while the controls count from 1: Lists[0] holds the items of List1.
    QStringList Lists[3];
    QList<bool> Flags;  // enabled and visible of every control
    QStringList Captions;
};

// Pieces of text a user might type: plain, accented, right-to-left, wide, astral.
const QStringList kTypedPieces{u"a"_s, u"Z"_s,  u"7"_s,  u" "_s,   u"-"_s,  u"."_s,  u"é"_s,  u"ß"_s,      u"Ж"_s,
                               u"ש"_s, u"ل"_s,  u"中"_s, u"😀"_s, u"\u00a0"_s, u"'"_s, u"\""_s, u"ZAS Form 2"_s};
// Pieces a paste may carry, control characters and stray breaks included.
const QStringList kPastedPieces{u"\r\n"_s, u"\n"_s, u"\r"_s, u"\t"_s, u"\u0001"_s, u"\u001b[0m"_s, u"\u202e"_s,
                                u"\u200f"_s, u"\u2028"_s, u"Navy"_s, u"CRLF\r\n\r\n"_s, u"    "_s, u"%1%2"_s};

// One session: one window, one folder for saves and one stream of choices. Inside TestClickStorm
// the class is written ::Storm, because the test function of the same name hides it there.
class Storm {
public:
    // The dice get the seed itself and the choices a changed one, so the two generators do not
    // start alike, yet one number replays both. The callbacks set below capture `this`, so the
    // object must stay where it was built.
    Storm(quint64 seed, qint64 events, QString tempPath)
        : seed_(seed),
          events_(events),
          choices_(seed ^ 0x9e3779b97f4a7c15ULL),
          tempPath_(std::move(tempPath)),
          driver_(std::make_unique<SeededSource>(seed)),
          form_(&driver_.Form())
    {
        // Both answers draw from choices_ like the events do, so a replay gives the same ones.
        // They are also left in chosen_ and printError_, where CheckOutput finds what to expect.
        driver_.AnswerSaves([this] { return ChooseFile(); });
        driver_.AnswerPrints([this] { return PrintAnswer(); });
        driver_.KeepMessages();
        // The arrays are indexed by the number in the control's name, so command_[3] is Command3.
        // Slot 0 stays null and must not be used.
        for (int i = 1; i <= 7; ++i) command_[i] = Get<QPushButton>("Command", i);
        for (int i = 1; i <= 3; ++i) list_[i] = Get<QListWidget>("List", i);
        for (int i = 1; i <= 22; ++i) label_[i] = Get<QLabel>("Label", i);
        text1_ = Get<QPlainTextEdit>("Text1");
        text2_ = Get<QPlainTextEdit>("Text2");
        text3_ = Get<QLineEdit>("Text3");
        text4_ = Get<QPlainTextEdit>("Text4");
        trace_ = qEnvironmentVariableIntValue("STORM_TRACE") != 0;
    }

    // Has to hold before Run: CheckControls demands visible controls, and a child of a window that
    // is not shown does not count as visible.
    bool Show() const { return driver_.Exposed(); }

    // Runs every event; returns "" or the first fault found, with the events that led to it.
    QString Run()
    {
        // Checks the untouched window before the first event, which also records one visit to
        // Start.
        if (QString error = CheckAll(Reach::Nothing); !error.isEmpty()) return Fail(error);
        for (event_ = 0; event_ < events_; ++event_) {
            if (QString error = Step(); !error.isEmpty()) return Fail(error);
            if (event_ % kEventsBetweenPaints == 0) QCoreApplication::processEvents();
        }
        // CheckOutput reads back only the file just written. This last pass reads them all, so a
        // later save that damaged an earlier file is found.
        if (QString error = CheckFilesOnDisk(); !error.isEmpty()) return Fail(error);
        return {};
    }

    QString Summary() const
    {
        // The counts can add up to more than the events: Run checks once before the first event,
        // and typing may send Return as a second step with its own check.
        QStringList states;
        for (int i = 0; i < kStateCount; ++i)
            states << u"%1 %2"_s.arg(QString::fromLatin1(StateName(static_cast<State>(i)))).arg(visits_[i]);
        return u"%1 characters, %2 deaths, %3 sheets, %4 saves (%5 files), %6 prints; events per state: %7"_s
            .arg(characters_)
            .arg(deaths_)
            .arg(sheets_)
            .arg(saves_)
            .arg(saved_.size())
            .arg(prints_)
            .arg(states.join(u", "_s));
    }

    int Visits(State state) const { return visits_[static_cast<int>(state)]; }
    int Saves() const { return saves_; }
    int Prints() const { return prints_; }

private:
    template <typename T>
    T* Get(const char* name, int number = 0) const
    {
        // Number 0 means the name is complete as given: ("Text3") stays "Text3", while ("Command",
        // 3) becomes "Command3".
        const QByteArray full = number == 0 ? QByteArray(name) : name + QByteArray::number(number);
        return driver_.Get<T>(full.constData());
    }

    // Gives 0 to count - 1. The count must be at least 1, because a distribution whose upper bound
    // is below its lower one is undefined; callers with a possibly empty list or rectangle guard
    // against that first.
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(choices_); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(choices_) < p; }

    void Log(const QString& what)
    {
        // Straight to the terminal: the test library stops showing messages after its first 2000.
        if (trace_) std::fprintf(stderr, "%lld: %s\n", static_cast<long long>(event_), qUtf8Printable(what));
        // The text goes in with the last arg, so a "%1" that was pasted and quoted in it is not
        // taken for a place marker. Dropping the oldest line keeps the 60 latest.
        log_.push_back(u"%1: %2"_s.arg(event_).arg(what));
        if (log_.size() > kLogLength) log_.pop_front();
    }

    QString Fail(const QString& error) const
    {
        // Events are numbered from 0, so the replay line asks for one more: a fault in event 41
        // needs 42 events to show again. The number of events does not influence the choices, so a
        // shorter replay takes the same path.
        QStringList lines{u"seed %1, event %2 of %3: %4"_s.arg(seed_).arg(event_).arg(events_).arg(error),
                          u"replay: STORM_SEED=%1 STORM_SESSIONS=1 STORM_EVENTS=%2 (STORM_TRACE=1 shows each event)"_s
                              .arg(seed_)
                              .arg(event_ + 1),
                          u"last events:"_s};
        for (const QString& line : log_) lines << u"  "_s + line;
        return lines.join(u'\n');
    }

    // ---- the user ----------------------------------------------------------------------------

    QString Step()
    {
        // The state only weighs the choice between starting over and the rest, and tells Choose
        // what is open. What an event should do is judged later, from the control it will hit.
        const State state = Derive(driver_.Record(), started_);
        // A user starts over more readily once a character is dead or finished.
        const double newCharacter = state == State::Dead ? 0.15 : state == State::Sheet ? 0.1 : 0.008;
        // One draw is compared with a growing edge. During a career the edges run 0.008, 0.098,
        // 0.188, 0.238, 0.278, 0.398, 0.458, 0.483, 0.493, and the remaining half or so follows
        // the prompt through Choose. For a dead character the last edge is 0.635. A new kind of
        // event therefore takes its share from Choose.
        const double roll = std::uniform_real_distribution<double>(0, 1)(choices_);
        double edge = newCharacter;
        if (roll < edge) return ClickAt(Centre(command_[1]), u"Command1 (New Character)"_s);
        if (roll < (edge += 0.09)) return ClickAnyButton();
        if (roll < (edge += 0.09)) return ClickAnyList();
        if (roll < (edge += 0.05)) return ClickAnywhere();
        if (roll < (edge += 0.04)) return KeyOnList();
        if (roll < (edge += 0.12)) return TypeInto(AnyBox(), RandomText(kTypedPieces, 1 + Pick(8)), u"types"_s);
        if (roll < (edge += 0.06)) return Erase();
        if (roll < (edge += 0.025)) return Paste();
        if (roll < (edge += 0.01)) return SendKeys(AnyBox(), {{Qt::Key_Z, Qt::ControlModifier}}, u"undo"_s);
        return Choose(state);
    }

    // A click on something that is open for the next choice, as a user following the prompt would.
    QString Choose(State state)
    {
        // Command2 does nothing while the name box is empty, so most of the time a name is typed
        // first. The other draws go on to click it with the box still empty.
        if (state == State::Name && text3_->text().isEmpty() && Chance(0.7))
            return TypeInto(text3_, RandomText(kTypedPieces, 1 + Pick(12)), u"types a name"_s);
        // The point is a code, not a place: a positive x is a button's number, a negative x is a
        // list with y as its row. Row 4 of List3 is stored as (-4, 4), and -1 - (-4) gives 3 again
        // when it is read below. Each row of an open list counts as one target, just like a
        // button.
        std::vector<std::pair<QPoint, QString>> targets;
        for (int i = 1; i <= 3; ++i) {
            if (!list_[i]->isEnabled()) continue;
            for (int row = 0; row < list_[i]->count(); ++row) targets.push_back({{-1 - i, row}, {}});
        }
        // Command1 is left out because Step gives it a share of its own, and Command5 because
        // ReachOf has no case for it.
        for (int i : {2, 3, 4, 6, 7})
            if (command_[i]->isEnabled()) targets.push_back({{i, 0}, {}});
        // Nothing is open before the first New Character or after a death, and Pick must not be
        // given 0.
        if (targets.empty()) return ClickAnyButton();
        const QPoint target = targets[static_cast<std::size_t>(Pick(static_cast<int>(targets.size())))].first;
        if (target.x() > 0) {
            QPushButton* button = command_[target.x()];
            return ClickAt(RandomPointIn(button), button->objectName());
        }
        return ClickItem(list_[-1 - target.x()], target.y());
    }

    QString ClickAnyButton()
    {
        // Disabled buttons are picked as readily as enabled ones. ReachOf then answers Nothing,
        // and the snapshot must come out unchanged.
        const int buttons[] = {1, 2, 3, 4, 6, 7};
        QPushButton* button = command_[buttons[Pick(6)]];
        return ClickAt(RandomPointIn(button), button->objectName() + (button->isEnabled() ? u""_s : u" (disabled)"_s));
    }

    QString ClickAnyList()
    {
        QListWidget* list = list_[1 + Pick(3)];
        if (list->count() > 0 && Chance(0.7)) return ClickItem(list, Pick(list->count()));
        // Empty space below the items, where there is any; else anywhere in the list.
        QWidget* viewport = list->viewport();
        QRect below(0, 0, viewport->width(), viewport->height());
        // Moving the top edge keeps the bottom one, so only the strip under the last item remains:
        // with a viewport 100 high and a last item ending at 59, it starts at 60 and is 40 high.
        // If the items reach the bottom, the height is 0 or less and the whole viewport is used
        // instead.
        if (list->count() > 0) below.setTop(list->visualItemRect(list->item(list->count() - 1)).bottom() + 1);
        if (below.height() <= 0) below = viewport->rect();
        const QPoint local(below.left() + Pick(below.width()), below.top() + Pick(below.height()));
        return ClickAt(viewport->mapTo(form_, local), list->objectName() + u" empty space"_s);
    }

    QString ClickItem(QListWidget* list, int row)
    {
        // An item's rectangle may have no width or height, and qMax keeps Pick from getting 0. The
        // point is then mapped to the window, since ClickAt takes window positions and finds the
        // control on top by itself.
        const QRect rect = Form1Driver::ItemRect(list, row);
        const QPoint local(rect.left() + Pick(qMax(1, rect.width())), rect.top() + Pick(qMax(1, rect.height())));
        return ClickAt(list->viewport()->mapTo(form_, local),
                       u"%1 item \"%2\"%3"_s.arg(list->objectName(), list->item(row)->text(),
                                                  list->isEnabled() ? u""_s : u" (disabled)"_s));
    }

    QString ClickAnywhere()
    {
        // Draws again while the point lies on Command5, the one control the storm must not click.
        for (;;) {
            const QPoint at(Pick(form_->width()), Pick(form_->height()));
            if (driver_.ControlAt(at) != command_[5]) return ClickAt(at, u"click at %1,%2"_s.arg(at.x()).arg(at.y()));
        }
    }

    QString KeyOnList()
    {
        QListWidget* list = list_[1 + Pick(3)];
        const Qt::Key keys[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End, Qt::Key_Space, Qt::Key_Return};
        const Qt::Key key = keys[Pick(6)];
        const bool choosing = key == Qt::Key_Space || key == Qt::Key_Return;
        Reach reach = Reach::Nothing;
        // Space and Return choose the current item, provided the list is open and has one. The
        // arrow keys, Home and End merely move the current item, so they count as Nothing and the
        // record must not change. This is judged before the key is sent, because a choice can
        // refill or close the list.
        if (choosing && list->isEnabled() && list->currentItem() != nullptr) reach = list == list_[1] ? Reach::Rule : Reach::SkillChoice;
        return Send(reach, nullptr, u"key %1 on %2"_s.arg(QKeySequence(key).toString(), list->objectName()),
                    [&] { QTest::keyClick(list, key); });
    }

    QWidget* AnyBox()
    {
        // The sheet box stands last, so picking from the first three leaves it out while it is
        // hidden.
        QWidget* boxes[] = {text1_, text2_, text3_, text4_};
        // A hidden sheet box cannot be reached; the others can, by the tab key, even when covered.
        return boxes[Pick(text4_->isVisible() ? 4 : 3)];
    }

    QString RandomText(const QStringList& pieces, int count)
    {
        // The count is in pieces, not characters: "ZAS Form 2" is one piece and adds ten
        // characters.
        QString text;
        for (int i = 0; i < count; ++i) text += pieces[Pick(static_cast<int>(pieces.size()))];
        return text;
    }

    QString TypeInto(QWidget* box, const QString& text, const QString& verb)
    {
        // The box is handed to Send so that its own text may change. The record, the other boxes
        // and the captions still may not.
        QString error = Send(Reach::Nothing, box, u"%1 \"%2\" into %3"_s.arg(verb, text, box->objectName()),
                             [&] { Form1Driver::Type(box, text); });
        if (!error.isEmpty() || !Chance(0.3)) return error;
        // Return in the name box, while a name is asked for and given, views the sheet.
        const Reach reach = box == text3_ && command_[2]->isEnabled() && !text3_->text().isEmpty() ? Reach::View : Reach::Nothing;
        // Return starts a new block in the multi-line boxes and Shift+Return breaks the line
        // within one; HeldText reads both as CRLF. In the name box Shift makes no difference to
        // what is expected.
        const Qt::KeyboardModifiers modifiers = Chance(0.2) ? Qt::ShiftModifier : Qt::NoModifier;
        return Send(reach, box, u"Return into "_s + box->objectName(), [&] { QTest::keyClick(box, Qt::Key_Return, modifiers); });
    }

    QString Erase()
    {
        QWidget* box = AnyBox();
        switch (Pick(4)) {
        case 0: return SendKeys(box, {{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Delete, {}}}, u"select all, delete"_s);
        case 1: return SendKeys(box, {{Qt::Key_Home, Qt::ControlModifier}, {Qt::Key_Delete, {}}}, u"delete first"_s);
        case 2: return SendKeys(box, {{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Up, {}}, {Qt::Key_Backspace, {}}},
                                u"backspace on the line above the end"_s);
        default: {
            std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys(1 + Pick(12), {Qt::Key_Backspace, {}});
            return SendKeys(box, keys, u"backspace %1 times"_s.arg(keys.size()));
        }
        }
    }

    QString Paste()
    {
        QWidget* box = AnyBox();
        const QString text = RandomText(Chance(0.5) ? kPastedPieces : kTypedPieces, 1 + Pick(6));
        QString shown = text;
        shown.replace(u'\r', u"\\r"_s).replace(u'\n', u"\\n"_s);
        // A pasted piece may itself read "%1%2". It goes in by a single arg and the box's name is
        // added with +, so no later arg fills in markers that belong to the pasted text.
        return Send(Reach::Nothing, box, u"paste \"%1\""_s.arg(shown) + u" in "_s + box->objectName(),
                    [&] { Form1Driver::Paste(box, text); });
    }

    QString SendKeys(QWidget* box, const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>& keys, const QString& what)
    {
        // All the keys together are one event: the snapshots are taken before the first and after
        // the last, and the states between are not checked.
        return Send(Reach::Nothing, box, what + u" in "_s + box->objectName(), [&] {
            for (const auto& [key, modifiers] : keys) QTest::keyClick(box, key, modifiers);
        });
    }

    // ---- clicks -------------------------------------------------------------------------------

    QPoint Centre(QWidget* control) const { return control->geometry().center(); }

    QPoint RandomPointIn(QWidget* control)
    {
        // The geometry is relative to the control's parent, which is the window itself for these
        // buttons. A button at 10 with width 80 gives 10 to 89, so the point stays inside it.
        const QRect rect = control->geometry();
        return {rect.left() + Pick(rect.width()), rect.top() + Pick(rect.height())};
    }

    // What a click at this spot will reach, judged before it is sent.
    Reach ReachOf(const Form1Driver::Spot& spot) const
    {
        // Judged by the control on top at the spot, not by the one aimed at, because controls can
        // cover each other. This list of cases has to follow the window's handlers: a handler
        // missing here shows up as an event that changed something it should not have.
        QWidget* control = driver_.ControlAt(spot.InWindow);
        if (!control->isEnabled()) return Reach::Nothing;
        if (control == command_[1]) return Reach::NewCharacter;
        if (control == command_[2]) return text3_->text().isEmpty() ? Reach::Nothing : Reach::View;
        if (control == command_[3]) return Reach::Save;
        if (control == command_[4]) return Reach::Print;
        if (control == command_[6] || control == command_[7]) return Reach::Rule;
        for (int i = 1; i <= 3; ++i) {
            // The list's frame and scroll bar belong to the list but not to its viewport. A click
            // there chooses no item and falls through to Nothing, as does one below the last row.
            if (control != list_[i] || spot.Widget != list_[i]->viewport()) continue;
            if (Form1Driver::RowAt(list_[i], spot.At) < 0) return Reach::Nothing;
            return i == 1 ? Reach::Rule : Reach::SkillChoice;
        }
        return Reach::Nothing;
    }

    // Clicks at a point of the window, as the mouse would: the control on top there gets it.
    QString ClickAt(QPoint at, const QString& what)
    {
        // The spot is worked out once and used for both the judgement and the click, so the two
        // cannot be about different places.
        const Form1Driver::Spot spot = driver_.SpotAt(at);
        QWidget* control = driver_.ControlAt(spot.InWindow);
        const Reach reach = ReachOf(spot);
        QString shown = what;
        // The first word of the description is taken as the control aimed at, so callers begin
        // with its object name. When another control lies on top, or the text starts with "click
        // at", the control really hit is added.
        if (control->objectName() != what.section(u' ', 0, 0)) shown += u" (lands on "_s + control->objectName() + u")"_s;
        return Send(reach, nullptr, shown, [&] { Form1Driver::ClickAt(spot); });
    }

    // ---- one event and its checks -------------------------------------------------------------

    template <typename Action>
    QString Send(Reach reach, QWidget* typedInto, const QString& what, Action action)
    {
        // Logged before it is sent, so that the failing event is the last line of the report, and
        // a crash still leaves it in the trace.
        Log(what);
        std::optional<Snapshot> before;
        // Saving and printing may not alter the window either, so they are held to the same
        // snapshot. The other reaches are meant to change it and are checked by their own rules.
        if (reach == Reach::Nothing || reach == Reach::Save || reach == Reach::Print) before = Take();
        // View and the outside checks compare against the texts as they were at the click, so
        // these have to be read before the action.
        const QString sheetBefore = HeldText(text4_);
        const QString skillsBefore = HeldText(text1_);
        const QString nameBefore = text3_->text();
        // CheckOutput counts dialogs, printouts and messages per event; what earlier events left
        // must be gone before this one starts.
        driver_.ForgetOutside();
        const QStringList filesBefore = reach == Reach::Save ? QDir(tempPath_).entryList(QDir::Files | QDir::Hidden) : QStringList{};

        action();

        if (before) {
            if (QString error = Unchanged(*before, typedInto); !error.isEmpty()) return error;
        }
        if (QString error = CheckOutput(reach, sheetBefore, filesBefore); !error.isEmpty()) return error;
        if (reach == Reach::View) {
            if (QString error = CheckView(skillsBefore, nameBefore); !error.isEmpty()) return error;
        }
        // CheckAll replaces last_ and previous_ with the present values, so nothing that needs the
        // earlier ones may follow it.
        return CheckAll(reach);
    }

    Snapshot Take() const
    {
        Snapshot shot;
        shot.Record = driver_.Record();
        shot.Texts = {HeldText(text1_), HeldText(text2_), text3_->text(), HeldText(text4_)};
        for (int i = 1; i <= 3; ++i) shot.Lists[i - 1] = Form1Driver::Items(list_[i]);
        // Two flags for each direct child, in the order Qt lists them. A control that came or went
        // changes the list's length and is noticed as well.
        for (QWidget* control : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            shot.Flags << control->isEnabled() << control->isVisible();
        // These captions change with the career: the two decision buttons switch between Yes/No
        // and Benefits/Cash, and labels 13 to 22 show the characteristics, age, terms and rank.
        for (int i : {6, 7}) shot.Captions << command_[i]->text();
        for (int i = 13; i <= 22; ++i) shot.Captions << label_[i]->text();
        return shot;
    }

    // A key, a paste or a click that reaches no handler changes nothing but the box it went to.
    QString Unchanged(const Snapshot& before, QWidget* typedInto) const
    {
        const Snapshot after = Take();
        if (const QStringList fields = Differences(before.Record, after.Record); !fields.isEmpty())
            return u"an event that reaches no rule changed the record: "_s + fields.join(u", "_s);
        // Same order as Texts in Take, since the index pairs them. For a click typedInto is null,
        // which matches no box, so all four texts are compared.
        QWidget* boxes[] = {text1_, text2_, text3_, text4_};
        for (int i = 0; i < 4; ++i)
            if (boxes[i] != typedInto && before.Texts[i] != after.Texts[i])
                return u"an event that reaches no rule changed the text of "_s + boxes[i]->objectName();
        for (int i = 0; i < 3; ++i)
            if (before.Lists[i] != after.Lists[i]) return u"an event that reaches no rule changed List%1"_s.arg(i + 1);
        if (before.Flags != after.Flags) return u"an event that reaches no rule changed an enabled or visible flag"_s;
        if (before.Captions != after.Captions) return u"an event that reaches no rule changed a caption"_s;
        return {};
    }

    QString ChooseFile()
    {
        // A quarter of the answers are empty. CheckOutput then counts no save and expects the
        // folder to hold just what it held before.
        if (Chance(0.25)) {
            chosen_.clear();
        } else {
            // A few names, so that saving over an earlier file happens often.
            chosen_ = QDir(tempPath_).filePath(u"sheet%1.TXT"_s.arg(Pick(12)));
        }
        return chosen_;
    }

    QString PrintAnswer()
    {
        // An empty answer stands for a printout that worked. Otherwise this text is what the
        // window must show, unaltered and once.
        printError_ = Chance(0.1) ? u"The printer is out of paper."_s : QString();
        return printError_;
    }

    QString CheckOutput(Reach reach, const QString& sheetBefore, const QStringList& filesBefore)
    {
        const int saveAsks = driver_.SaveAsks();
        const auto prints = driver_.Printed().size();
        const QStringList& told = driver_.Told();
        // Checked for every kind of event, so a click elsewhere that opens the save dialog is
        // caught too, not just a save that fails to ask.
        if (saveAsks != (reach == Reach::Save ? 1 : 0))
            return u"the save dialog was shown %1 times for one event"_s.arg(saveAsks);
        if (prints != (reach == Reach::Print ? 1 : 0)) return u"the sheet was printed %1 times for one event"_s.arg(prints);
        if (reach == Reach::Save || reach == Reach::Print) {
            if (HeldText(text4_) != sheetBefore) return u"saving or printing changed the sheet box"_s;
        }
        // Only a failed printout may speak. Saves go to a writable folder here, so a message after
        // one is a fault. A failed printout still counts as one attempt to print.
        const int expectedReports = reach == Reach::Print && !printError_.isEmpty() ? 1 : 0;
        if (told.size() != expectedReports)
            return u"%1 messages were shown for one event (expected %2); the last: %3"_s.arg(told.size()).arg(expectedReports).arg(told.isEmpty() ? QString() : told.last());
        if (expectedReports == 1 && told.last() != printError_) return u"the printer's message was not shown as it was"_s;
        if (reach == Reach::Print) {
            ++prints_;
            // first() is valid here because exactly one printout was required above.
            if (driver_.Printed().first() != sheetBefore) return u"the printed text differs from the sheet box"_s;
        }
        if (reach == Reach::Save && !chosen_.isEmpty()) {
            ++saves_;
            // The file is the box's text in UTF-8 with one more CRLF: a sheet reading "A" must
            // give the three bytes 41 0D 0A.
            const QByteArray expected = (sheetBefore + u"\r\n"_s).toUtf8();
            QFile file(chosen_);
            if (!file.open(QIODevice::ReadOnly)) return u"the saved file cannot be read back: "_s + chosen_;
            if (file.readAll() != expected) return u"the saved file is not the sheet box plus one CRLF: "_s + chosen_;
            // Kept by path, so saving over a file replaces what is expected of it. The folder
            // check below and the final pass over the files both rely on this map.
            saved_[chosen_] = expected;
        }
        if (reach != Reach::Save) return {};
        // Nothing but the chosen file appears: no temporary file is left behind, even for "".
        QStringList files = QDir(tempPath_).entryList(QDir::Files | QDir::Hidden);
        QStringList expectedFiles;
        for (const auto& [path, bytes] : saved_) expectedFiles << QFileInfo(path).fileName();
        // The folder and the map may order names such as sheet10 and sheet2 differently, so both
        // lists are sorted the same way before they are compared. Hidden files are listed as well,
        // to catch a leftover whose name starts with a dot.
        files.sort();
        expectedFiles.sort();
        if (files != expectedFiles)
            return u"the save folder holds %1, expected %2 (before: %3)"_s.arg(files.join(u' '), expectedFiles.join(u' '),
                                                                             filesBefore.join(u' '));
        return {};
    }

    QString CheckFilesOnDisk() const
    {
        for (const auto& [path, bytes] : saved_) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly) || file.readAll() != bytes) return u"a saved file was lost or changed: "_s + path;
        }
        return {};
    }

    QString CheckView(const QString& skillsBefore, const QString& nameBefore) const
    {
        const CharacterRecord& r = driver_.Record();
        const QString sheet = HeldText(text4_);
        // View must take the name exactly as typed, blanks and control characters included.
        if (Q(r.CharacterName) != nameBefore) return u"the name taken is not the name box's text"_s;
        if (Q(r.Title) != TitleForSocial(r.Social)) return u"title \"%1\" for Social %2"_s.arg(Q(r.Title)).arg(r.Social);
        // A pasted name may hold breaks of any kind, which the sheet box turns into its own; the
        // name line is compared exactly where the name has none.
        const bool oneLine = !nameBefore.contains(u'\r') && !nameBefore.contains(u'\n') &&
                             !nameBefore.contains(QChar::LineSeparator) && !nameBefore.contains(QChar::ParagraphSeparator);
        if (!sheet.startsWith(u"PERSONAL DATA\r\n\r\nNAME: "_s + (oneLine ? nameBefore + u"\r\n\r\n"_s : QString())))
            return u"the sheet does not start with the name \"%1\": \"%2\""_s.arg(Escaped(nameBefore), Escaped(sheet.left(40 + nameBefore.size())));
        if (!sheet.endsWith(u"ZAS Form 2"_s)) return u"the sheet does not end with \"ZAS Form 2\""_s;
        // Compared with the box, not with the record's SkillText: what the user typed or pasted
        // into the skills box belongs on the sheet.
        if (!skillsBefore.isEmpty() && !sheet.contains(u"SKILLS\r\n\r\n"_s + skillsBefore + u"\r\n"_s))
            return u"the sheet does not hold the skills box as it was"_s;
        if (skillsBefore.isEmpty() && sheet.contains(u"\r\nSKILLS\r\n"_s)) return u"an empty skills box gave a SKILLS block"_s;
        return {};
    }

    // The record's invariants and the window's state facts, after every event.
    QString CheckAll(Reach reach)
    {
        const CharacterRecord& r = driver_.Record();
        const bool freshCharacter = reach == Reach::NewCharacter;
        // The history is set before Derive is called; otherwise the first New Character would
        // still be judged as Start.
        if (freshCharacter) {
            started_ = true;
            ++characters_;
            list2_.clear();
        }
        const State state = Derive(r, started_);
        ++visits_[static_cast<int>(state)];

        // A new character is compared with a default record, not with last_, which still describes
        // the one before and would make each reset counter look like a step backwards.
        if (freshCharacter) {
            if (QString error = CheckNewCharacter(); !error.isEmpty()) return error;
        } else if (started_) {
            if (QString error = CheckProgress(); !error.isEmpty()) return error;
        }
        if (started_) {
            if (QString error = CheckRecord(state); !error.isEmpty()) return error;
        }
        // A skill roll and a cascade choice rebuild the skills text and show it, whatever the box held.
        if (reach == Reach::SkillChoice && HeldText(text1_) != Q(r.SkillText))
            return u"after a skill roll or cascade choice the skills box holds \"%1\", the skills text is \"%2\""_s.arg(
                Escaped(HeldText(text1_)), Escaped(Q(r.SkillText)));
        // Compared with the record after the previous event, so each death counts once, however
        // many clicks follow it.
        if (state == State::Dead && last_.Dead == 0) ++deaths_;
        if (state == State::Sheet && previous_ != State::Sheet) ++sheets_;
        // These two stay set for the rest of the session, also across New Character: the window
        // leaves Label12 disabled after the first death, and Text3 enabled once a name was asked
        // for.
        diedEver_ = diedEver_ || state == State::Dead;
        nameAsked_ = nameAsked_ || state == State::Name || state == State::Sheet;
        if (QString error = CheckControls(state, freshCharacter); !error.isEmpty())
            return error + u" (state: "_s + QString::fromLatin1(StateName(state)) + u")"_s;
        // Replaced only at the end, because CheckProgress, the counters and the List2 rule all
        // compare with the event before.
        last_ = r;
        previous_ = state;
        return {};
    }

    QString CheckNewCharacter() const
    {
        const CharacterRecord& r = driver_.Record();
        const CharacterRecord reset;
        CharacterRecord rolled = r;
        // The lowest and highest sum of two dice.
        for (int value : {r.Strength, r.Dexterity, r.Endurance, r.Intelligence, r.Education, r.Social})
            if (value < 2 || value > 12) return u"New Character rolled %1"_s.arg(value);
        // With the six rolled values set back to 0, the rest must equal a default record, so
        // anything left over from the last character is named.
        rolled.Strength = rolled.Dexterity = rolled.Endurance = rolled.Intelligence = rolled.Education = rolled.Social = 0;
        if (const QStringList fields = Differences(rolled, reset); !fields.isEmpty())
            return u"New Character did not reset "_s + fields.join(u", "_s);
        if (!HeldText(text1_).isEmpty() || !text3_->text().isEmpty()) return u"New Character left the skills or name box"_s;
        if (HeldText(text2_) != u"Select service in which you wish to enlist."_s) return u"New Character's prompt"_s;
        const QString profile[] = {u"Strength:- %1"_s.arg(r.Strength),         u"Dexterity:- %1"_s.arg(r.Dexterity),
                                   u"Endurance:- %1"_s.arg(r.Endurance),       u"Intelligence:- %1"_s.arg(r.Intelligence),
                                   u"Education:- %1"_s.arg(r.Education),       u"Social:- %1"_s.arg(r.Social)};
        for (int i = 0; i < 6; ++i)
            if (label_[13 + i]->text() != profile[i]) return u"after New Character %1 reads \"%2\""_s.arg(label_[13 + i]->objectName(), label_[13 + i]->text());
        return {};
    }

    // Within one character: what only grows, what never changes, and the freeze after a death.
    QString CheckProgress() const
    {
        const CharacterRecord& r = driver_.Record();
        const CharacterRecord& was = last_;
        if (was.Dead != 0) {
            if (const QStringList fields = Differences(was, r); !fields.isEmpty())
                return u"the record changed after the death: "_s + fields.join(u", "_s);
        }
        // The service may be set once, from empty; after that it stays until New Character.
        if (!was.Service.empty() && r.Service != was.Service) return u"Service changed during the career"_s;
        for (int i = 0; i < kSkillCount; ++i)
            if (r.SkillLevel[static_cast<std::size_t>(i)] < was.SkillLevel[static_cast<std::size_t>(i)])
                return u"skill %1 fell"_s.arg(i + 1);
        // CashRolls is the one counter here that runs down, hence its opposite sign. Rung turns
        // ranks into numbers, so a demotion shows as a smaller one.
        if (r.Terms < was.Terms || r.Cash < was.Cash || r.CashRolls > was.CashRolls || r.MusteredOut < was.MusteredOut ||
            r.Commissioned < was.Commissioned || r.Dead < was.Dead || Rung(r) < Rung(was))
            return u"a counter of the career went backwards"_s;
        if (!was.CharacterName.empty() && r.CharacterName != was.CharacterName) return u"the name changed after View"_s;
        return {};
    }

    QString CheckRecord(State state) const
    {
        const CharacterRecord& r = driver_.Record();
        // The two must agree both ways: a commission without a rank is as wrong as a rank without
        // a commission.
        if ((r.Rank == "None") != (r.Commissioned == 0))
            return u"Rank \"%1\" with Commissioned %2"_s.arg(Q(r.Rank)).arg(r.Commissioned);
        if (Rung(r) < 0) return u"rank \"%1\" is not on the %2 ladder"_s.arg(Q(r.Rank), Q(r.Service));
        if (r.SkillRolls < 0) return u"SkillRolls %1"_s.arg(r.SkillRolls);
        if (r.BenefitRolls < 0) return u"BenefitRolls %1"_s.arg(r.BenefitRolls);
        if (r.CashRolls < 0 || r.CashRolls > 3) return u"CashRolls %1"_s.arg(r.CashRolls);
        if (r.Cash < 0) return u"Cash %1"_s.arg(r.Cash);
        // Four years a term from 18: after 3 terms the age must be 30.
        if (r.Age != 18 + 4 * r.Terms) return u"Age %1 after %2 terms"_s.arg(r.Age).arg(r.Terms);
        if (!r.Service.empty() && !kServiceItems.contains(Q(r.Service))) return u"unknown service "_s + Q(r.Service);
        for (int flag : {r.MusteredOut, r.Commissioned, r.Dead, r.CascadeOpen, r.ShowBasic, r.ShowWeapons, r.ShowTransport,
                         r.AidSociety, r.ScoutShip, r.FreeTrader})
            if (flag != 0 && flag != 1) return u"a flag holds %1"_s.arg(flag);
        // A cascade is flagged and opened within one click: nothing is left pending between clicks.
        if (r.WeaponBenefit != 0 || r.VehicleCascade != 0)
            return u"a cascade is pending between clicks (WeaponBenefit %1, VehicleCascade %2)"_s.arg(r.WeaponBenefit).arg(r.VehicleCascade);
        // Skills are numbered from 1 here and stored from 0, so skill 19, the first of the second
        // group, is SkillLevel[18]. A flag must be 1 exactly when some skill of its group is above
        // 0, so both a flag set too early and one forgotten are found.
        const struct {
            int Flag, First, Last;
            const char* Name;
        } groups[] = {{r.ShowBasic, 1, 18, "ShowBasic"}, {r.ShowWeapons, 19, 40, "ShowWeapons"}, {r.ShowTransport, 41, 53, "ShowTransport"}};
        for (const auto& group : groups) {
            bool held = false;
            for (int i = group.First; i <= group.Last; ++i) held = held || r.SkillLevel[static_cast<std::size_t>(i - 1)] > 0;
            if (held != (group.Flag == 1)) return u"%1 is %2 while a skill of its group is %3"_s.arg(QString::fromLatin1(group.Name)).arg(group.Flag).arg(held ? u"held"_s : u"not held"_s);
        }
        for (int level : r.SkillLevel)
            if (level < 0) return u"a negative skill level"_s;
        // Mustering-out rolls end with ShowMusterChoice, which clears the scratch roll.
        if ((state == State::Muster || state == State::Name || state == State::Sheet) && r.Roll != 0)
            return u"Roll %1 left after a mustering-out roll"_s.arg(r.Roll);
        if (state != State::Sheet && (!r.CharacterName.empty() || !r.Title.empty())) return u"a name or title before View"_s;
        if (r.MusteredOut == 0 && r.RetirementPay != 0) return u"retirement pay during the career"_s;
        return {};
    }

    QString CheckControls(State state, bool freshCharacter)
    {
        const CharacterRecord& r = driver_.Record();
        const auto in = [state](std::initializer_list<State> states) {
            for (State s : states)
                if (s == state) return true;
            return false;
        };
        // The state table: which controls are open in which state. Most rows follow from the state
        // alone; Command7 also needs a cash roll left while mustering out, and Text3 and Label12
        // depend on what happened earlier in the session.
        const struct {
            QWidget* Control;
            bool Enabled;
        } expected[] = {
            {label_[4], state == State::Service},
            {list_[1], state == State::Service},
            {label_[5], state == State::SkillTable},
            {list_[2], state == State::SkillTable},
            {label_[7], state == State::Cascade},
            {list_[3], state == State::Cascade},
            {command_[6], in({State::YesNo, State::Muster})},
            {command_[7], state == State::YesNo || (state == State::Muster && r.CashRolls > 0)},
            {command_[2], state == State::Name},
            {command_[3], state == State::Sheet},
            {command_[4], state == State::Sheet},
            {label_[6], in({State::Name, State::Sheet})},
            {text3_, nameAsked_},
            {label_[12], !diedEver_},
            {command_[1], true},
            {command_[5], true},
            {text1_, true},
            {text2_, true},
            {text4_, true},
        };
        for (const auto& row : expected)
            if (row.Control->isEnabled() != row.Enabled)
                return u"%1 is %2"_s.arg(row.Control->objectName(), row.Enabled ? u"disabled"_s : u"enabled"_s);
        // The 17 labels that the table does not hold; with its five they make up all 22. These
        // stay enabled in every state.
        for (int i : {1, 2, 3, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22})
            if (!label_[i]->isEnabled()) return label_[i]->objectName() + u" is disabled"_s;
        if (text4_->isVisible() != (state == State::Sheet))
            return text4_->isVisible() ? u"the sheet box is shown"_s : u"the sheet box is hidden"_s;
        for (QWidget* control : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (control != text4_ && !control->isVisible()) return control->objectName() + u" is hidden"_s;

        // The captions follow MusteredOut, not the state: they still read Benefits and Cash while
        // the name is asked for and the sheet is shown, and New Character must bring back Yes and
        // No.
        const bool mustering = started_ && r.MusteredOut == 1;
        const QString yes = mustering ? u"Benefits"_s : u"Yes"_s;
        const QString no = mustering ? u"Cash"_s : u"No"_s;
        if (command_[6]->text() != yes || command_[7]->text() != no)
            return u"the decision buttons read \"%1\" and \"%2\""_s.arg(command_[6]->text(), command_[7]->text());

        const QStringList list1 = Form1Driver::Items(list_[1]);
        // Once a service is chosen, List1 keeps just that one item for the rest of the career.
        const QStringList expectedList1 = state == State::Start ? QStringList{}
                                          : state == State::Service ? kServiceItems
                                                                    : QStringList{Q(r.Service)};
        if (list1 != expectedList1) return u"List1 holds "_s + list1.join(u'|');

        // The tables are offered on entering the state (and again for a new term); the list is not
        // rebuilt when Education changes during the term.
        const QStringList list2 = Form1Driver::Items(list_[2]);
        if (state != State::SkillTable) {
            // Entering with Education 7 gives three tables, and a rise to 8 during the term leaves
            // it at three. When Terms goes up the list is worked out afresh and has four.
            // previous_ and last_ still describe the event before at this point.
            list2_.clear();
        } else if (previous_ != State::SkillTable || freshCharacter || r.Terms != last_.Terms) {
            list2_ = kTableItems;
            if (r.Education > 7) list2_ << kTableForEducation8;
        }
        if (list2 != list2_) return u"List2 holds "_s + list2.join(u'|');

        const QStringList list3 = Form1Driver::Items(list_[3]);
        // The record says only that a cascade is open, not which, so any of the three complete
        // lists is accepted.
        if (state == State::Cascade ? !(list3 == kBladeItems || list3 == kGunItems || list3 == kVehicleItems) : !list3.isEmpty())
            return u"List3 holds "_s + list3.join(u'|');

        if (started_) {
            const QString career[] = {u"Age:- %1 years"_s.arg(r.Age), u"Terms:- %1"_s.arg(r.Terms), u"Rank:- "_s + Q(r.Rank)};
            for (int i = 0; i < 3; ++i)
                if (label_[20 + i]->text() != career[i]) return u"%1 reads \"%2\""_s.arg(label_[20 + i]->objectName(), label_[20 + i]->text());
        }
        return {};
    }

    quint64 seed_;
    qint64 events_;
    qint64 event_ = 0;
    // Every choice comes from this one stream, in order. A draw added, removed or moved shifts all
    // that follow, and seeds noted earlier then replay a different storm.
    std::mt19937_64 choices_;
    QString tempPath_;
    // Declared before form_, which the constructor initialises from it; members are initialised in
    // the order of their declaration.
    Form1Driver driver_;
    Form1* form_;  // the driver's window
    std::array<QPushButton*, 8> command_{};
    std::array<QListWidget*, 4> list_{};
    std::array<QLabel*, 23> label_{};
    QPlainTextEdit* text1_ = nullptr;
    QPlainTextEdit* text2_ = nullptr;
    QLineEdit* text3_ = nullptr;
    QPlainTextEdit* text4_ = nullptr;
    bool trace_ = false;
    std::deque<QString> log_;

    // What the window must show, as far as the record does not tell it.
    bool started_ = false;
    bool nameAsked_ = false;
    bool diedEver_ = false;
    State previous_ = State::Start;
    CharacterRecord last_;
    // The tables List2 must hold now. It has to be remembered, since it depends on Education when
    // the term's choice opened, not on its present value.
    QStringList list2_;

    // The outside world's answers.
    QString chosen_;
    QString printError_;
    std::map<QString, QByteArray> saved_;

    std::array<int, kStateCount> visits_{};
    int characters_ = 0;
    int deaths_ = 0;
    int sheets_ = 0;
    int saves_ = 0;
    int prints_ = 0;
};

qint64 StormEvents()
{
    bool ok = false;
    const qint64 total = qEnvironmentVariable("STORM_EVENTS").toLongLong(&ok);
    // A missing or unreadable number, zero and negatives all fall back to the default.
    return ok && total > 0 ? total : kDefaultEvents;
}

quint64 BaseSeed()
{
    bool ok = false;
    const quint64 seed = qEnvironmentVariable("STORM_SEED").toULongLong(&ok);
    // Zero is a valid seed; only a missing or unreadable one is replaced. Each draw from the
    // random device gives 32 bits, so two are joined to fill 64.
    if (ok) return seed;
    return (static_cast<quint64>(std::random_device{}()) << 32) ^ std::random_device{}();
}

}  // namespace

class TestClickStorm : public QObject {
    Q_OBJECT
public:
    // QtTest's watchdog gives one test function five minutes, all its rows together: a long storm
    // gets time in proportion to its events (about 0.4 ms each here, several times that under the
    // sanitizers), unless QTEST_FUNCTION_TIMEOUT says otherwise.
    static void initMain()
    {
        // Done in initMain, which QtTest calls before the tests start, so that the limit is in
        // place when the watchdog reads it.
        if (qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT")) return;
        constexpr qint64 kDefaultTimeoutMs = 5 * 60 * 1000;
        constexpr qint64 kMsPerEvent = 5;
        // The larger of the two counts: 100000 events get 500 seconds, while 20000 would need only
        // 100 and keep the usual 300.
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(std::max(kDefaultTimeoutMs, StormEvents() * kMsPerEvent)));
    }

private slots:
    void Storm_data();
    void Storm();
};

void TestClickStorm::Storm_data()
{
    QTest::addColumn<quint64>("seed");
    QTest::addColumn<qint64>("events");
    const qint64 total = StormEvents();
    // A missing or unreadable value reads as 0 and so gives the default, which also keeps the
    // division below from dividing by zero.
    int sessions = qEnvironmentVariableIntValue("STORM_SESSIONS");
    if (sessions <= 0) sessions = kDefaultSessions;
    const quint64 base = BaseSeed();
    qInfo("click storm: %lld events in %d sessions from seed %llu (replay with STORM_SEED=%llu)",
          static_cast<long long>(total), sessions, static_cast<unsigned long long>(base), static_cast<unsigned long long>(base));
    for (int i = 0; i < sessions; ++i) {
        // Neighbouring seeds come from one base. A replay gives a session's own seed with one
        // session, so i is 0 and the seed is used unchanged.
        const quint64 seed = base + static_cast<quint64>(i);
        // The remainder goes to the first sessions, one event each: 10 events in 4 sessions are 3,
        // 3, 2 and 2.
        const qint64 events = total / sessions + (i < total % sessions ? 1 : 0);
        QTest::addRow("a fresh window takes %lld events, seed %llu", static_cast<long long>(events),
                      static_cast<unsigned long long>(seed))
            << seed << events;
    }
}

void TestClickStorm::Storm()
{
    QFETCH(quint64, seed);
    QFETCH(qint64, events);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ::Storm storm(seed, events, folder.path());
    QVERIFY(storm.Show());
    QElapsedTimer timer;
    timer.start();
    const QString failure = storm.Run();
    // Printed before the verdict, so that a failed session shows its summary too.
    qInfo("seed %llu: %lld events in %.1f s; %s", static_cast<unsigned long long>(seed), static_cast<long long>(events),
          timer.elapsed() / 1000.0, qPrintable(storm.Summary()));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // A storm that never got far would prove little: a long one must have reached every state.
    if (events >= 10000) {
        // Start is not asked for, since Run counts it before the first event. By default each
        // session has 25000 events and so must pass this; sessions under 10000 are let off, as a
        // rare state might not come up in them.
        for (State state : {State::Service, State::SkillTable, State::Cascade, State::YesNo, State::Muster, State::Name,
                            State::Sheet, State::Dead})
            QVERIFY2(storm.Visits(state) > 0, StateName(state));
        QVERIFY(storm.Saves() > 0);
        QVERIFY(storm.Prints() > 0);
    }
}

QTEST_MAIN(TestClickStorm)
#include "TestClickStorm.moc"
