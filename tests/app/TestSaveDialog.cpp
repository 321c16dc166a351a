// The real save dialog, Qt's own or GTK's (--gtk, as a GNOME desktop has it through Qt's GTK
// theme), on a real X server under a real window manager, answered with keys as a user types:
// the files each filter lists, read from the dialog's own list as it shows them; the names typed;
// the name offered for a long name; the folder and filter kept for the next run.

#if defined(WITH_GTK)
// Before Qt's headers, whose "signals" GTK's take as a name.
#include <gtk/gtk.h>
#endif

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "DesktopUser.h"
#include "Form1Driver.h"
#include "XDesktop.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;
using namespace DesktopUser;

namespace {

// CTest's SKIP_RETURN_CODE for this test: a case that could not run is reported, not passed.
constexpr int kSkippedExitCode = 77;
bool gtkDialog = false;

// The save dialog open now, as the user sees it.
struct DialogView {
    QString Folder;
    QString Name;      // the file name offered or typed
    QString Filter;    // the filter's words, as its list shows them
    QStringList Files; // the list of files and folders, sorted
    bool SaveAllowed = false;
};

QWidget* QtDialog() { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }

#if defined(WITH_GTK)
GtkWidget* OpenGtkDialog()
{
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* window = windows; window != nullptr; window = window->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(window->data) && gtk_widget_get_visible(GTK_WIDGET(window->data)))
            found = GTK_WIDGET(window->data);
    g_list_free(windows);
    return found;
}

void FindShownTreeViews(GtkWidget* widget, gpointer views)
{
    if (GTK_IS_TREE_VIEW(widget) && gtk_widget_get_mapped(widget))
        static_cast<QList<GtkTreeView*>*>(views)->append(GTK_TREE_VIEW(widget));
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), FindShownTreeViews, views);
}

// The texts the first column of a tree view shows, row by row, as its cells draw them.
QStringList ShownNames(GtkTreeView* view)
{
    QStringList names;
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GtkTreeViewColumn* column = gtk_tree_view_get_column(view, 0);
    GtkTreeIter row;
    if (model == nullptr || column == nullptr || !gtk_tree_model_get_iter_first(model, &row)) return names;
    do {
        gtk_tree_view_column_cell_set_cell_data(column, model, &row, FALSE, FALSE);
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
        for (GList* cell = cells; cell != nullptr; cell = cell->next) {
            if (!GTK_IS_CELL_RENDERER_TEXT(cell->data)) continue;
            gchar* text = nullptr;
            g_object_get(cell->data, "text", &text, nullptr);
            if (text != nullptr) names << QString::fromUtf8(text);
            g_free(text);
        }
        g_list_free(cells);
    } while (gtk_tree_model_iter_next(model, &row));
    return names;
}
#endif

bool DialogTakesKeys()
{
#if defined(WITH_GTK)
    if (gtkDialog) {
        GtkWidget* dialog = OpenGtkDialog();
        return dialog != nullptr && gtk_window_has_toplevel_focus(GTK_WINDOW(dialog));
    }
#endif
    return QtDialog() != nullptr && QtDialogTakesKeys();
}

bool DialogOpen()
{
#if defined(WITH_GTK)
    if (gtkDialog) return OpenGtkDialog() != nullptr;
#endif
    return QtDialog() != nullptr;
}

DialogView View()
{
    DialogView view;
#if defined(WITH_GTK)
    if (gtkDialog) {
        GtkWidget* dialog = OpenGtkDialog();
        if (dialog == nullptr) return view;
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gchar* folder = gtk_file_chooser_get_current_folder(chooser);
        view.Folder = QString::fromUtf8(folder);
        g_free(folder);
        gchar* name = gtk_file_chooser_get_current_name(chooser);
        view.Name = QString::fromUtf8(name);
        g_free(name);
        if (GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser))
            view.Filter = QString::fromUtf8(gtk_file_filter_get_name(filter)).trimmed();
        QList<GtkTreeView*> views;
        FindShownTreeViews(dialog, &views);
        for (GtkTreeView* tree : views) view.Files << ShownNames(tree);
        GtkWidget* save = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        view.SaveAllowed = save != nullptr && gtk_widget_is_sensitive(save);
        view.Files.sort();
        return view;
    }
#endif
    auto* dialog = qobject_cast<QFileDialog*>(QtDialog());
    if (dialog == nullptr) return view;
    view.Folder = dialog->directory().absolutePath();
    view.Name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s)->text();
    view.Filter = dialog->findChild<QComboBox*>(u"fileTypeCombo"_s)->currentText();
    auto* list = dialog->findChild<QListView*>(u"listView"_s);
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
        const QModelIndex item = model->index(row, 0, list->rootIndex());
        // A file shown greyed out is marked so.
        view.Files << item.data().toString() + ((item.flags() & Qt::ItemIsEnabled) ? QString() : u" (greyed)"_s);
    }
    view.Files.sort();
    const QList<QAbstractButton*> buttons = dialog->findChild<QDialogButtonBox*>(u"buttonBox"_s)->buttons();
    for (QAbstractButton* button : buttons)
        if (dialog->findChild<QDialogButtonBox*>(u"buttonBox"_s)->buttonRole(button) == QDialogButtonBox::AcceptRole)
            view.SaveAllowed = button->isEnabled();
    return view;
}

// Waits, within the dialog, until it shows the files (the list fills in the background).
DialogView ViewWithFiles(const QStringList& expected)
{
    DialogView view = View();
    for (int tries = 0; tries < 200 && view.Files != expected; ++tries) {
        QTest::qWait(25);
        view = View();
    }
    return view;
}

// Fills a folder with files of each type, in mixed case, and a folder.
void FillFolder(const QString& folder)
{
    QDir(folder).mkpath(u"sub"_s);
    for (const QString& name : {u"kim.txt"_s, u"Kim.TXT"_s, u"lee.Txt"_s, u"a.pdf"_s, u"B.PDF"_s, u"Kim.Pdf"_s,
                                u"c.json"_s, u"D.JSON"_s, u"notes.doc"_s}) {
        QFile file(QDir(folder).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

}  // namespace

class TestSaveDialog : public QObject {
    Q_OBJECT
public:
    bool Skipped() const { return skipped_; }

private slots:
    void initTestCase();
    void ListsTheFilesOfItsTypeInAnyCase_data();
    void ListsTheFilesOfItsTypeInAnyCase();
    void NamesTyped_data();
    void NamesTyped();
    void OffersALongNameCutToWhatTheDiskTakes();
    void KeepsFolderAndFilterForTheNextRun();

private:
    // A window whose last save, in an earlier run, went into `folder` as `type` (a settings key).
    void ShowSheet(Form1Driver& d, const QString& folder = {}, const QString& type = {});
    QTemporaryDir config_;
    bool skipped_ = false;
};

void TestSaveDialog::initTestCase()
{
    QVERIFY(config_.isValid());
#if !defined(WITH_GTK)
    if (gtkDialog) {
        skipped_ = true;
        QSKIP("GTK's development files (libgtk-3-dev) were not found at build time, so GTK's dialog was not tested.");
    }
#endif
}

void TestSaveDialog::ShowSheet(Form1Driver& d, const QString& folder, const QString& type)
{
    Form1Driver::UseConfigFolder(config_.path());
    QSettings settings(config_.filePath(u"zenovaris/zenovaris-chargen.conf"_s), QSettings::IniFormat);
    settings.clear();
    if (!folder.isEmpty()) settings.setValue(u"Save/Folder"_s, folder);
    if (!type.isEmpty()) settings.setValue(u"Save/Type"_s, type);
    settings.sync();
    d.PlayToName();
    d.TypeName(u"Kim"_s);
    d.Click("Command2");
    QTRY_VERIFY(TakesKeys(d.Form()));
}

void TestSaveDialog::ListsTheFilesOfItsTypeInAnyCase_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("files");
    const QString sub = u"sub"_s;
    QTest::newRow("text") << u"text"_s << u"Text files (*.TXT)"_s << QStringList{u"Kim.TXT"_s, u"kim.txt"_s, u"lee.Txt"_s, sub};
    QTest::newRow("PDF") << u"pdf"_s << u"PDF files (*.pdf)"_s << QStringList{u"B.PDF"_s, u"Kim.Pdf"_s, u"a.pdf"_s, sub};
    QTest::newRow("JSON") << u"json"_s << u"JSON files (*.json)"_s << QStringList{u"D.JSON"_s, u"c.json"_s, sub};
}

// The dialog opens in the folder and on the filter of the last save, which an earlier run made,
// and lists the files of that type whatever the case of their extension, and the folders.
void TestSaveDialog::ListsTheFilesOfItsTypeInAnyCase()
{
    QFETCH(QString, type);
    QFETCH(QString, filter);
    QFETCH(QStringList, files);
    QTemporaryDir folder;
    FillFolder(folder.path());
    Form1Driver d;
    ShowSheet(d, folder.path(), type);
    if (QTest::currentTestFailed()) return;
    DialogView view;
    DialogAnswer answer(
        [&view, &files] {
            view = ViewWithFiles(files);
            Keys({u"Escape"_s});
        },
        DialogTakesKeys);
    d.Click("Command3");
    QVERIFY(answer.Answered());
    QCOMPARE(view.Folder, folder.path());
    QCOMPARE(view.Name, u"Kim"_s + (type == u"text"_s ? QString() : u"."_s + type));
    QCOMPARE(view.Filter.left(view.Filter.indexOf(u'(')).trimmed(), filter.left(filter.indexOf(u'(')).trimmed());
    QCOMPARE(view.Files, files);
    QTRY_VERIFY(TakesKeys(d.Form()));
}

void TestSaveDialog::NamesTyped_data()
{
    QTest::addColumn<QString>("type");    // the filter the dialog opens on
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written"); // the one file in the folder afterwards; "" for none
    QTest::newRow("only blanks under JSON: refused, with why") << u"json"_s << u"   "_s << QString();
    QTest::newRow("kim. under PDF: kim.pdf") << u"pdf"_s << u"kim."_s << u"kim.pdf"_s;
    QTest::newRow("Kim.Json under text: JSON") << u"text"_s << u"Kim.Json"_s << u"Kim.Json"_s;
}

void TestSaveDialog::NamesTyped()
{
    QFETCH(QString, type);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QTemporaryDir folder;
    Form1Driver d;
    ShowSheet(d, folder.path(), type);
    if (QTest::currentTestFailed()) return;
    bool refusedByTheDialog = false;
    QString told;
    DialogAnswer message(
        [&told] {
            told = static_cast<QMessageBox*>(QApplication::activeModalWidget())->text();
            Keys({u"Return"_s});
        },
        [] { return QtDialogTakesKeys() && qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; });
    DialogAnswer answer(
        [&] {
            Keys({u"ctrl+a"_s});
            Type(typed);
            Keys({u"Return"_s});
            // A dialog that refuses the name in its own way stays open.
            QTest::qWait(1000);
            if (DialogOpen()) {
                refusedByTheDialog = true;
                Keys({u"Escape"_s});
            }
        },
        DialogTakesKeys);
    d.Click("Command3");
    QVERIFY(answer.Answered());
    QTRY_VERIFY(message.Answered() || refusedByTheDialog || !written.isEmpty());
    const QStringList files = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (written.isEmpty()) {
        QCOMPARE(files, QStringList());
        // GTK's dialog does not take such a name; after Qt's, which does, the window says why.
        if (gtkDialog)
            QVERIFY(refusedByTheDialog);
        else
            QVERIFY2(told.startsWith(u"The sheet was not saved: the file name \"   .json\" is only blanks."_s), qPrintable(told));
    } else {
        QCOMPARE(files, QStringList{written});
        QCOMPARE(told, QString());
    }
    QTRY_VERIFY(TakesKeys(d.Form()));
}

// A name longer than a file system takes is offered cut to 255 bytes with its extension, and the
// dialog saves it as offered.
void TestSaveDialog::OffersALongNameCutToWhatTheDiskTakes()
{
    QTemporaryDir folder;
    Form1Driver d;
    Form1Driver::UseConfigFolder(config_.path());
    QSettings(config_.filePath(u"zenovaris/zenovaris-chargen.conf"_s), QSettings::IniFormat).clear();
    d.PlayToName();
    d.TypeName(QString(2000, u'a'));
    d.Click("Command2");
    QTRY_VERIFY(TakesKeys(d.Form()));
    QSettings settings(config_.filePath(u"zenovaris/zenovaris-chargen.conf"_s), QSettings::IniFormat);
    settings.setValue(u"Save/Folder"_s, folder.path());
    settings.setValue(u"Save/Type"_s, u"pdf"_s);
    settings.sync();
    DialogView view;
    DialogAnswer answer(
        [&view] {
            view = View();
            Keys({u"Return"_s});
        },
        DialogTakesKeys);
    d.Click("Command3");
    QVERIFY(answer.Answered());
    const QString offered = QString(251, u'a') + u".pdf"_s;
    QCOMPARE(view.Name, offered);
    QVERIFY(view.SaveAllowed);
    QTRY_COMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{offered});
}

// Saved once, the next run's dialog opens in that folder on that filter, not in the working
// folder; once the folder has gone, in the home folder.
void TestSaveDialog::KeepsFolderAndFilterForTheNextRun()
{
    QTemporaryDir first, later;
    const QString before = QDir::currentPath();
    const auto back = qScopeGuard([&before] { QDir::setCurrent(before); });
    QVERIFY(QDir::setCurrent(first.path()));
    {
        Form1Driver d;
        ShowSheet(d);  // no settings yet: the working folder and the text filter
        DialogView view;
        DialogAnswer answer(
            [&view] {
                view = View();
                Keys({u"ctrl+a"_s});
                Type(u"kim.pdf"_s);
                Keys({u"Return"_s});
            },
            DialogTakesKeys);
        d.Click("Command3");
        QVERIFY(answer.Answered());
        QCOMPARE(view.Folder, first.path());
        QVERIFY2(view.Filter.startsWith(u"Text files"_s), qPrintable(view.Filter));
        QTRY_VERIFY(QFile::exists(first.filePath(u"kim.pdf"_s)));
    }
    QVERIFY(QDir::setCurrent(later.path()));
    for (const QString& expected : {first.path(), QDir::homePath()}) {
        Form1Driver d;
        Form1Driver::UseConfigFolder(config_.path());
        d.PlayToName();
        d.TypeName(u"Kim"_s);
        d.Click("Command2");
        QTRY_VERIFY(TakesKeys(d.Form()));
        DialogView view;
        DialogAnswer answer(
            [&view] {
                view = View();
                Keys({u"Escape"_s});
            },
            DialogTakesKeys);
        d.Click("Command3");
        QVERIFY(answer.Answered());
        QCOMPARE(view.Folder, expected);
        QVERIFY2(view.Filter.startsWith(u"PDF files"_s), qPrintable(view.Filter));
        QCOMPARE(view.Name, u"Kim.pdf"_s);
        QTRY_VERIFY(TakesKeys(d.Form()));
        QVERIFY(QDir(first.path()).removeRecursively());
    }
}

int main(int argc, char** argv)
{
    // GTK and Qt's dialogs keep recent files, bookmarks and settings of their own: in folders of
    // the test's, never the user's, set before either reads where they are.
    QTemporaryDir user;
    for (const auto& [variable, folder] : {std::pair{"HOME", "home"}, {"XDG_CONFIG_HOME", "config"},
                                           {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"}}) {
        QDir(user.path()).mkpath(QString::fromLatin1(folder));
        qputenv(variable, QFile::encodeName(user.filePath(QString::fromLatin1(folder))));
    }
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    gtkDialog = arguments.removeAll(u"--gtk"_s) > 0;
    XDesktop::OwnDesktop::Start(gtkDialog ? "TestSaveDialogGtk" : "TestSaveDialog");
    if (gtkDialog) {
        // GTK's dialog comes with Qt's GTK theme, whose plugin is a package of its own.
        const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) + u"/platformthemes/libqgtk3.so"_s;
        if (!QFile::exists(plugin)) {
            std::fprintf(stderr, "Qt's GTK theme (%s, package qt6-gtk-platformtheme) is not installed, so GTK's dialog "
                                 "was not tested.\n", qPrintable(plugin));
            return kSkippedExitCode;
        }
        qputenv("QT_QPA_PLATFORMTHEME", "gtk3");
        // Nor do GTK's settings go to the session's settings service, nor its accessibility
        // bridge start the session's bus for it: both keep files in the user's folders.
        qputenv("GSETTINGS_BACKEND", "memory");
        qputenv("NO_AT_BRIDGE", "1");
#if defined(__SANITIZE_ADDRESS__)
        // GTK, and the GL driver under it, keep what they allocate to the process's end and offer
        // no way to free it: a leak check here would list only theirs. The run with Qt's dialog
        // checks the program's own.
        __lsan_disable();
#endif
    } else {
        qunsetenv("QT_QPA_PLATFORMTHEME");
    }
    QApplication app(argc, argv);
    TestSaveDialog test;
    const int failures = QTest::qExec(&test, arguments);
    return failures == 0 && test.Skipped() ? kSkippedExitCode : failures;
}

#include "TestSaveDialog.moc"
