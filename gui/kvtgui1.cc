/*
 * Builds the Qt main window in code: a menu and a toolbar whose buttons share the menu's actions,
 * each action wired to a slot. The New, Open and Extract slots fill and show the global
 * CreateKVTForm dialog in the matching mode, maximized. Closing, by Exit or by the window frame,
 * is refused while that dialog is visible.
 */
#include "kvtgui1.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "createkvtgui.h"
#include "dialogs.h"
#include "gui_paths.h"
#include "job_status.h"
#include "kvt_abi.h"
#include "path_rules.h"

TMainForm* MainForm = nullptr;

namespace {

// A glyph holds two 16 x 16 images side by side: normal, then disabled.
QIcon GlyphIcon(const QString& resource) {
  const QPixmap glyph(resource);
  QIcon icon;
  // The left 16 x 16 half becomes the normal icon and the right half the disabled one, so a glyph
  // must be 32 x 16.
  icon.addPixmap(glyph.copy(0, 0, 16, 16), QIcon::Normal);
  icon.addPixmap(glyph.copy(16, 0, 16, 16), QIcon::Disabled);
  return icon;
}

QAction* NewAction(QObject* parent, const char* name, const QString& caption) {
  auto* action = new QAction(caption, parent);
  action->setObjectName(QString::fromLatin1(name));
  // Icons are kept out of the menus, so only the toolbar shows the glyphs.
  action->setIconVisibleInMenu(false);
  return action;
}

QToolButton* NewToolButton(QWidget* bar, const char* name, QAction* action, const QString& caption,
                           const char* glyph, int left) {
  action->setIcon(GlyphIcon(QStringLiteral(":/glyphs/") + QString::fromLatin1(glyph)));
  // The button's caption is the action's icon text; the menu keeps its own.
  action->setIconText(caption);
  auto* button = new QToolButton(bar);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  button->setDefaultAction(action);
  // The buttons sit at fixed offsets 80 apart (3, 83, 163, 243), matching their width of 80,
  // inside the 29-pixel toolbar frame.
  button->setGeometry(left, 4, 80, 22);
  return button;
}

QString WithSeparator(const QString& dir) {
  // The text goes through the engine's 8-bit form, so the native path rules add at most the one
  // separator needed.
  return kvtgui::FromEngine(kvt::AddTrailingSeparator(kvtgui::ToEngine(dir)));
}

}  // namespace

TMainForm::TMainForm(Dialogs& dialogs, QWidget* parent) : QMainWindow(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("MainForm"));
  resize(546, 329);

  OpenDialog1 = new TOpenDialog(dialogs_, this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->DefaultExt = QStringLiteral("kvt");
  OpenDialog1->Filter = QStringLiteral("KVT files|*.kvt|All files|*.*");

  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  setMenuBar(MainMenu1);
  Feile1 = MainMenu1->addMenu(QStringLiteral("&File      "));
  Feile1->setObjectName(QStringLiteral("Feile1"));
  New1 = NewAction(this, "New1", QStringLiteral("&New .."));
  Open1 = NewAction(this, "Open1", QStringLiteral("&Open ..."));
  Extract1 = NewAction(this, "Extract1", QStringLiteral("&Extract ..."));
  Exit1 = NewAction(this, "Exit1", QStringLiteral("E&xit"));
  Feile1->addAction(New1);
  Feile1->addAction(Open1);
  N3 = Feile1->addSeparator();
  N3->setObjectName(QStringLiteral("N3"));
  Feile1->addAction(Extract1);
  N2 = Feile1->addSeparator();
  N2->setObjectName(QStringLiteral("N2"));
  Feile1->addAction(Exit1);
  N1 = MainMenu1->addMenu(QStringLiteral("&Help    "));
  N1->setObjectName(QStringLiteral("N1"));
  About1 = NewAction(this, "About1", QStringLiteral("&About ..."));
  N1->addAction(About1);

  auto* client = new QWidget(this);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  ToolBar1 = new QFrame(client);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  ToolBar1->setFixedHeight(29);
  layout->addWidget(ToolBar1);
  // The stretch keeps the toolbar at the top of the client area.
  layout->addStretch();
  setCentralWidget(client);
  NewButton = NewToolButton(ToolBar1, "NewButton", New1, QStringLiteral("New ..."), "new.xpm", 3);
  OpenButton =
      NewToolButton(ToolBar1, "OpenButton", Open1, QStringLiteral("Open ..."), "open.xpm", 83);
  ExtractButton = NewToolButton(ToolBar1, "ExtractButton", Extract1, QStringLiteral("Extract ..."),
                                "extract.xpm", 163);
  ExitButton =
      NewToolButton(ToolBar1, "ExitButton", Exit1, QStringLiteral("Exit"), "exit.xpm", 243);

  // Since the toolbar buttons use these same actions as default actions, each connection serves
  // both the menu and the button.
  connect(New1, &QAction::triggered, this, &TMainForm::New1Click);
  connect(Open1, &QAction::triggered, this, &TMainForm::Open1Click);
  connect(Extract1, &QAction::triggered, this, &TMainForm::Extract1Click);
  connect(Exit1, &QAction::triggered, this, &TMainForm::Exit1Click);
  connect(About1, &QAction::triggered, this, &TMainForm::About1Click);

  // Called last, so its position and title apply to the fully built window.
  FormCreate();
}

void TMainForm::FormCreate() {
  move(1, 1);
  setWindowTitle(QString::fromLatin1(KVTTitle()) + QLatin1Char(' ') +
                 QString::fromLatin1(KVTVersion()) + QLatin1Char(' ') +
                 QString::fromLatin1(KVTAuthor()));
}

void TMainForm::New1Click() {
  // Prefills the archive and the filespec, both under ExeDir with one separator between.
  ShowJobDialog(kvtgui::kModeCreate, WithSeparator(ExeDir) + QStringLiteral("project1.kvt"),
                WithSeparator(ExeDir) + QString::fromLatin1(kvt::NativeRules().all_files),
                QStringLiteral("Create a new KVT archive "),
                QStringLiteral("File specifications for KVT creation "));
}

void TMainForm::Open1Click() {
  // Passing nullopt leaves Edit2's earlier text in place; the empty second heading hides that row.
  ShowJobDialog(kvtgui::kModeList, QString(), std::nullopt,
                QStringLiteral("Open (and list contents of) KVT    "), QString());
}

void TMainForm::Extract1Click() {
  ShowJobDialog(kvtgui::kModeExtract, QString(), WithSeparator(ExeDir) + QStringLiteral("tmp"),
                QStringLiteral("Extract files from KVT    "),
                QStringLiteral("Destination directory "));
}

void TMainForm::ShowJobDialog(int mode, const QString& archive,
                              const std::optional<QString>& second, const QString& heading,
                              const QString& second_heading) {
  TCreateKVTForm* dialog = CreateKVTForm;
  // With no job dialog, the commands do nothing.
  if (!dialog) return;
  dialog->Mode = mode;
  dialog->Edit1->setText(archive);
  if (second) dialog->Edit2->setText(*second);
  dialog->Label1->setText(heading);
  // The second row (Label2, Edit2 and Button2) shows only for a non-empty heading; when hidden,
  // Label2 keeps its old text.
  const bool second_row = !second_heading.isEmpty();
  if (second_row) dialog->Label2->setText(second_heading);
  dialog->Edit2->setVisible(second_row);
  dialog->Label2->setVisible(second_row);
  dialog->Button2->setVisible(second_row);
  // The dialog is maximized on each opening, then run with exec.
  dialog->setWindowState(Qt::WindowMaximized);
  dialog->exec();
}

void TMainForm::About1Click() {
  // Title and version, then the description, then the author, on separate lines joined by "\r\n".
  const QString text = QString::fromLatin1(KVTTitle()) + QLatin1Char(' ') +
                       QString::fromLatin1(KVTVersion()) + QStringLiteral("\r\n") +
                       QStringLiteral("A super tool for manipulating KVT files.") +
                       QStringLiteral("\r\n") + QString::fromLatin1(KVTAuthor());
  dialogs_.Message(
      this, MessageRequest{ApplicationTitle(), text, QMessageBox::NoIcon, {QMessageBox::Ok}});
}

// close() goes through closeEvent below, which can refuse.
void TMainForm::Exit1Click() { close(); }

void TMainForm::closeEvent(QCloseEvent* event) {
  if (CreateKVTForm && CreateKVTForm->isVisible()) {
    // Ignoring the event keeps the main window open under a visible job dialog.
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}
