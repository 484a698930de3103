/*
 * Builds the main window: a File and a Help menu, a tool bar of four buttons driven by the File
 * actions, and a kvtgui::MainForm that receives the commands, drops and close requests. Each tool
 * button takes its menu action as its default action, so both run the same command and share the
 * action's enabled state. The form gets references to this view, the dialogs and queue_. Attach
 * links it to the job dialog's form once that dialog exists. A close goes through the form unless
 * CloseWindow is running.
 */
#include "kvtgui1.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "createkvtgui.h"
#include "layout.h"
#include "qt_text.h"

namespace {

// A glyph holds two 16 x 16 images side by side: normal, then disabled.
QIcon GlyphIcon(const QString& resource) {
  // The glyph is 32 pixels wide. x 0 to 15 is the normal image and x 16 to 31 the disabled one,
  // shown when the action is disabled.
  const QPixmap glyph(resource);
  QIcon icon;
  icon.addPixmap(glyph.copy(0, 0, 16, 16), QIcon::Normal);
  icon.addPixmap(glyph.copy(16, 0, 16, 16), QIcon::Disabled);
  return icon;
}

QAction* NewAction(QObject* parent, const char* name, const char* caption) {
  auto* action = new QAction(QString::fromLatin1(caption), parent);
  action->setObjectName(QString::fromLatin1(name));
  // Menus show the caption only. The icon appears just on the tool button.
  action->setIconVisibleInMenu(false);
  return action;
}

// The action gets the glyph and the icon text, and the button takes both through setDefaultAction.
QToolButton* NewToolButton(QWidget* bar, QAction* action, const kvtgui::ToolButtonPlace& place) {
  action->setIcon(GlyphIcon(QStringLiteral(":/glyphs/") + QString::fromLatin1(place.glyph) +
                            QStringLiteral(".xpm")));
  // The button's caption is the action's icon text; the menu keeps its own.
  action->setIconText(QString::fromLatin1(place.caption));
  auto* button = new QToolButton(bar);
  button->setObjectName(QString::fromLatin1(place.name));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  button->setDefaultAction(action);
  // Placed at fixed coordinates inside ToolBar1, not by a layout.
  button->setGeometry(place.place.left, place.place.top, place.place.width, place.place.height);
  return button;
}

// The items that a drag carries, as the form takes them: each URL as a
// local file's path, or "" when it is no local file.
std::vector<std::string> DraggedItems(const QMimeData* data) {
  // URLs that are not local files stay in the list as empty strings, so the count matches what was
  // dragged. An http URL and a local file give {"", path}.
  std::vector<std::string> items;
  if (!data || !data->hasUrls()) return items;
  for (const QUrl& url : data->urls())
    items.push_back(url.isLocalFile() ? kvtgui::ToEngine(url.toLocalFile()) : std::string());
  return items;
}

}  // namespace

TMainForm::TMainForm(kvtgui::Dialogs& dialogs, QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MainForm"));
  resize(kvtgui::kMainWidth, kvtgui::kMainHeight);
  setAcceptDrops(true);

  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  setMenuBar(MainMenu1);
  Feile1 = MainMenu1->addMenu(QString::fromLatin1(kvtgui::kFileMenu));
  Feile1->setObjectName(QStringLiteral("Feile1"));
  New1 = NewAction(this, "New1", kvtgui::kNewItem);
  Open1 = NewAction(this, "Open1", kvtgui::kOpenItem);
  Extract1 = NewAction(this, "Extract1", kvtgui::kExtractItem);
  Exit1 = NewAction(this, "Exit1", kvtgui::kExitItem);
  Feile1->addAction(New1);
  Feile1->addAction(Open1);
  N3 = Feile1->addSeparator();
  N3->setObjectName(QStringLiteral("N3"));
  Feile1->addAction(Extract1);
  N2 = Feile1->addSeparator();
  N2->setObjectName(QStringLiteral("N2"));
  Feile1->addAction(Exit1);
  N1 = MainMenu1->addMenu(QString::fromLatin1(kvtgui::kHelpMenu));
  N1->setObjectName(QStringLiteral("N1"));
  About1 = NewAction(this, "About1", kvtgui::kAboutItem);
  N1->addAction(About1);

  // The tool bar sits at the top with a fixed height, and the stretch below takes the rest of the
  // window.
  auto* client = new QWidget(this);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  ToolBar1 = new QFrame(client);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  ToolBar1->setFixedHeight(kvtgui::kToolBarHeight);
  layout->addWidget(ToolBar1);
  layout->addStretch();
  setCentralWidget(client);
  // The three arrays line up by index with kToolButtons, which needs at least four entries.
  QAction* const commands[] = {New1, Open1, Extract1, Exit1};
  QToolButton** const buttons[] = {&NewButton, &OpenButton, &ExtractButton, &ExitButton};
  for (int i = 0; i < 4; ++i) *buttons[i] = NewToolButton(ToolBar1, commands[i], kvtgui::kToolButtons[i]);

  // The form is made after all the actions and buttons, so its FormCreate can reach them. queue_
  // is declared before form_ and outlives it.
  form_ = std::make_unique<kvtgui::MainForm>(*this, dialogs, queue_);
  kvtgui::MainForm* form = form_.get();
  connect(New1, &QAction::triggered, this, [form] { form->New1Click(); });
  connect(Open1, &QAction::triggered, this, [form] { form->Open1Click(); });
  connect(Extract1, &QAction::triggered, this, [form] { form->Extract1Click(); });
  connect(Exit1, &QAction::triggered, this, [form] { form->Exit1Click(); });
  connect(About1, &QAction::triggered, this, [form] { form->About1Click(); });

  form_->FormCreate();
}

TMainForm::~TMainForm() = default;

// Links the main form to the job dialog's form.
void TMainForm::Attach(TCreateKVTForm& job) { form_->Attach(job.Form()); }

void TMainForm::SetCaption(const std::string& caption) { setWindowTitle(kvtgui::FromEngine(caption)); }

void TMainForm::Place(int left, int top) { move(left, top); }

// The drag is accepted only when kvtgui::DroppedArchive approves the items. Otherwise no drop
// follows.
void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (kvtgui::DroppedArchive(DraggedItems(event->mimeData()))) event->acceptProposedAction();
}

// The drop counts as taken only when the form's Drop returns true.
void TMainForm::dropEvent(QDropEvent* event) {
  if (form_->Drop(DraggedItems(event->mimeData()))) event->acceptProposedAction();
}

// With closing_ set, closeEvent skips the form's CloseRequested check.
void TMainForm::CloseWindow() {
  closing_ = true;
  close();
  closing_ = false;
}

// A close from the user asks the form first. If it answers false, the event is ignored and the
// window stays open.
void TMainForm::closeEvent(QCloseEvent* event) {
  if (!closing_ && !form_->CloseRequested()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}
