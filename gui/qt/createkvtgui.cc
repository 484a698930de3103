/*
 * Builds the job dialog's widgets at fixed places taken from kvtgui's layout tables, then hands
 * its clicks, Enter and Escape keys, showing, activation and closing to a kvtgui::JobForm, which
 * drives the dialog back through the JobView methods below. Every widget exists before the form is
 * made, because the form's FormCreate and the connected lambdas reach them. The form's two
 * callbacks come back out as the JobStarted and JobFinished signals. The form numbers grid rows
 * from 1, and the table stores row r one row up. Closing is gated: done() passes close requests to
 * the form, and only CloseWindow, with closing_ set, really ends the dialog.
 */
#include "createkvtgui.h"

#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include "elided_label.h"
#include "layout.h"
#include "qt_text.h"
#include "row_resizer.h"

namespace {

using kvtgui::FromEngine;
using kvtgui::FromShown;
using kvtgui::ToEngine;

// Copies the four fields across, so a rect {10, 20, 75, 25} becomes a 75 x 25 box at (10, 20) in
// the parent's coordinates.
QRect ToQt(const kvtgui::Rect& r) { return QRect(r.left, r.top, r.width, r.height); }

// The caption and object name are read from the place table as Latin-1, and the geometry is
// relative to parent, which here is GroupBox1.
QPushButton* NewButton(QWidget* parent, const kvtgui::ControlPlace& place) {
  auto* button = new QPushButton(QString::fromLatin1(place.caption), parent);
  button->setObjectName(QString::fromLatin1(place.name));
  button->setGeometry(ToQt(place.place));
  // Enter in an edit goes to the form alone: no button is the default.
  button->setAutoDefault(false);
  return button;
}

// Works for any widget that can be built from a parent alone, and sets no text. Labels and edits
// get their texts later through SetLabel1, SetLabel2, SetEdit1 and SetEdit2.
template <typename Widget>
Widget* NewControl(QWidget* parent, const kvtgui::ControlPlace& place) {
  auto* widget = new Widget(parent);
  widget->setObjectName(QString::fromLatin1(place.name));
  widget->setGeometry(ToQt(place.place));
  return widget;
}

// Lines between the columns only, none between the rows.
class ColumnLines : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Paints the cell as usual, then draws a line down its right edge in the palette's Mid colour.
  // save/restore keeps the pen change out of later painting. With setShowGrid(false) this leaves
  // lines between the columns only.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
  }
};

}  // namespace

// These flags make the dialog a top-level window with minimize, maximize and close buttons instead
// of a plain dialog frame.
TCreateKVTForm::TCreateKVTForm(kvtgui::Dialogs& dialogs, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CreateKVTForm"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setBackgroundRole(QPalette::Window);
  resize(kvtgui::kJobWidth, kvtgui::kJobHeight);

  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(ToQt(kvtgui::kGroupBox));
  Label1 = NewControl<QLabel>(GroupBox1, kvtgui::kLabel1);
  Edit1 = NewControl<QLineEdit>(GroupBox1, kvtgui::kEdit1);
  Button1 = NewButton(GroupBox1, kvtgui::kButton1);
  Button3 = NewButton(GroupBox1, kvtgui::kButton3);
  Button5 = NewButton(GroupBox1, kvtgui::kButton5);
  Label2 = NewControl<QLabel>(GroupBox1, kvtgui::kLabel2);
  Edit2 = NewControl<QLineEdit>(GroupBox1, kvtgui::kEdit2);
  Button2 = NewButton(GroupBox1, kvtgui::kButton2);
  Button4 = NewButton(GroupBox1, kvtgui::kButton4);

  // Grid row 0 is the horizontal header, so the table holds kRows - 1 rows. If kRows were 5, grid
  // rows 1 to 4 would live in table rows 0 to 3.
  StringGrid1 = new QTableWidget(kvtgui::kRows - 1, kvtgui::kColumns, this);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setWordWrap(false);
  StringGrid1->setShowGrid(false);
  StringGrid1->setItemDelegate(new ColumnLines(StringGrid1));
  // Column widths can be dragged in the header. SetHeader sets their starting widths.
  StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  StringGrid1->horizontalHeader()->setHighlightSections(false);
  // No row header: the rows' lower edges in the grid resize them.
  StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // Rows start 20 pixels high.
  StringGrid1->verticalHeader()->setDefaultSectionSize(20);
  StringGrid1->verticalHeader()->hide();
  // The RowResizer built on the grid handles dragging the rows' lower edges. Its pointer is not
  // kept here.
  new RowResizer(StringGrid1);
  // Tab moves on to the next control instead of through the cells.
  StringGrid1->setTabKeyNavigation(false);

  StatusLabel = new ElidedLabel(this);
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  DetailsButton = new QPushButton(QString::fromLatin1(kvtgui::kDetailsCaption), this);
  DetailsButton->setObjectName(QStringLiteral("DetailsButton"));
  DetailsButton->setAutoDefault(false);
  DetailsButton->setEnabled(false);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  // The range matches SetProgress's thousandths: a value of 366 fills 36.6% of the bar.
  ProgressBar1->setRange(0, 1000);
  // Its text ("412 MiB of 1.1 GiB") on one line, in the middle of the bar.
  ProgressBar1->setAlignment(Qt::AlignCenter);
  // The bar starts empty and without text until the first SetProgress with a text.
  ProgressBar1->reset();

  // Focus runs through both edits first, then Button1 to Button5 in number order (so it alternates
  // between the rows), and then the grid.
  setTabOrder(Edit1, Edit2);
  setTabOrder(Edit2, Button1);
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Button3);
  setTabOrder(Button3, Button4);
  setTabOrder(Button4, Button5);
  setTabOrder(Button5, StringGrid1);

  // JobForm gets references to this view, the dialogs and queue_. queue_ is declared before form_,
  // so it is built first and outlives the form.
  form_ = std::make_unique<kvtgui::JobForm>(*this, dialogs, queue_);
  kvtgui::JobForm* form = form_.get();
  // The lambdas hold the raw form pointer. Because the connections use this dialog as their
  // context, they end when the dialog is destroyed.
  connect(Button1, &QPushButton::clicked, this, [form] { form->Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [form] { form->Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [form] { form->Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [form] { form->Button4Click(); });
  connect(Button5, &QPushButton::clicked, this, [form] { form->Button5Click(); });
  connect(DetailsButton, &QPushButton::clicked, this, [form] { form->DetailsClick(); });
  connect(Edit1, &QLineEdit::returnPressed, this, [form] { form->EnterPressed(); });
  connect(Edit2, &QLineEdit::returnPressed, this, [form] { form->EnterPressed(); });
  // Of the JobEnd, only its result reaches the JobFinished signal.
  form_->on_job_started = [this] { emit JobStarted(); };
  form_->on_job_finished = [this](const kvtgui::JobEnd& end) { emit JobFinished(end.result); };

  // FormCreate runs after all the wiring. Layout then places the grid and the status row for the
  // starting kJobWidth x kJobHeight size.
  form_->FormCreate();
  Layout();
}

TCreateKVTForm::~TCreateKVTForm() = default;

void TCreateKVTForm::SetCaption(const std::string& caption) { setWindowTitle(FromEngine(caption)); }

// A width of 0 or less only moves the window and keeps its size: Place(100, 50, 0, 0) moves it to
// (100, 50). Height is used only when width is positive.
void TCreateKVTForm::Place(int left, int top, int width, int height) {
  move(left, top);
  if (width > 0) resize(width, height);
}

// Qt drops the maximized state on a resize: it is set again each time.
void TCreateKVTForm::Maximize() { setWindowState(windowState() | Qt::WindowMaximized); }

// Edit texts cross as engine strings (ToEngine/FromEngine). Grid, status and Button4 texts are
// converted with FromShown instead.
std::string TCreateKVTForm::Edit1Text() const { return ToEngine(Edit1->text()); }
void TCreateKVTForm::SetEdit1(const std::string& text) { Edit1->setText(FromEngine(text)); }
std::string TCreateKVTForm::Edit2Text() const { return ToEngine(Edit2->text()); }
void TCreateKVTForm::SetEdit2(const std::string& text) { Edit2->setText(FromEngine(text)); }
void TCreateKVTForm::SetLabel1(const std::string& text) { Label1->setText(FromEngine(text)); }
void TCreateKVTForm::SetLabel2(const std::string& text) { Label2->setText(FromEngine(text)); }

// The label, edit and button of the second row are hidden or shown together. Button4 is not
// touched.
void TCreateKVTForm::SetSecondRowVisible(bool visible) {
  Label2->setVisible(visible);
  Edit2->setVisible(visible);
  Button2->setVisible(visible);
}

// Gives each column with a text a bold header item and a width. widths is indexed with the same
// column, so it needs at least as many entries as texts. Columns past texts.size() keep their
// earlier header.
void TCreateKVTForm::SetHeader(const std::vector<std::string>& texts, const std::vector<int>& widths) {
  for (int column = 0; column < static_cast<int>(texts.size()); ++column) {
    auto* item = new QTableWidgetItem(FromEngine(texts[static_cast<size_t>(column)]));
    QFont bold = item->font();
    bold.setBold(true);
    item->setFont(bold);
    StringGrid1->setHorizontalHeaderItem(column, item);
    StringGrid1->setColumnWidth(column, widths[static_cast<size_t>(column)]);
  }
}

// row is a grid row, stored at table row - 1, so SetCell(1, 0, "a") writes table row 0. An item is
// created on the first write, enabled and selectable but not editable. Its colour comes from
// RowBrush, so a new cell matches the row's dimmed state.
void TCreateKVTForm::SetCell(int row, int column, const std::string& text) {
  QTableWidgetItem* item = StringGrid1->item(row - 1, column);
  if (!item) {
    item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    StringGrid1->setItem(row - 1, column, item);
  }
  item->setText(FromShown(text));
  item->setForeground(RowBrush(row));
}

// The flag is ignored: RowBrush asks the form. The form's RowDimmed must therefore already give
// the new state. Only cells that exist are recoloured; empty cells get their colour when SetCell
// creates them.
void TCreateKVTForm::SetRowDimmed(int row, bool /*dimmed: the form's RowDimmed*/) {
  const QBrush brush = RowBrush(row);
  for (int column = 0; column < StringGrid1->columnCount(); ++column)
    if (QTableWidgetItem* item = StringGrid1->item(row - 1, column)) item->setForeground(brush);
}

// Dimmed rows get the palette's disabled text brush. Other rows get an empty QBrush().
QBrush TCreateKVTForm::RowBrush(int row) const {
  return form_->RowDimmed(row) ? palette().brush(QPalette::Disabled, QPalette::Text) : QBrush();
}

// Each item is taken out of the table and deleted. Cells with no item give null, and deleting null
// does nothing. The row count stays the same.
void TCreateKVTForm::ClearRows() {
  for (int row = 0; row < StringGrid1->rowCount(); ++row)
    for (int column = 0; column < StringGrid1->columnCount(); ++column)
      delete StringGrid1->takeItem(row, column);
}

void TCreateKVTForm::ShowFirstRow() {
  StringGrid1->scrollToTop();
  StringGrid1->clearSelection();
}

// Button4 and DetailsButton are left as they are. Button4's caption is changed separately through
// SetButton4Caption.
void TCreateKVTForm::SetInputsEnabled(bool enabled) {
  for (QWidget* input : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Edit2),
                         static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2),
                         static_cast<QWidget*>(Button3), static_cast<QWidget*>(Button5)})
    input->setEnabled(enabled);
}

void TCreateKVTForm::SetButton4Caption(const std::string& caption) {
  Button4->setText(FromShown(caption));
}

// Qt keeps the focus widget of an inactive window and gives it the focus
// when the window is next activated.
void TCreateKVTForm::FocusEdit1() { Edit1->setFocus(); }
void TCreateKVTForm::FocusGrid() { StringGrid1->setFocus(); }

// The whole line goes to the label and its tooltip. The Details button is enabled only when
// has_details is true.
void TCreateKVTForm::SetStatus(const std::string& line, bool has_details) {
  StatusLabel->SetFullText(FromShown(line));
  DetailsButton->setEnabled(has_details);
}

// An empty text resets the bar to empty with no text, whatever thousandths says. Otherwise the
// value is set and the text is cut to the bar's width minus 8, never below 0: a 200-pixel bar
// leaves 192 pixels. The cut is made for the width at the time of the call.
void TCreateKVTForm::SetProgress(int thousandths, const std::string& text) {
  if (text.empty()) {
    ProgressBar1->reset();
    return;
  }
  ProgressBar1->setValue(thousandths);
  // The style wraps a text wider than the bar into lines the bar's height
  // clips: one line it is, cut if it must be.
  const int room = ProgressBar1->width() - 8;
  ProgressBar1->setFormat(
      ProgressBar1->fontMetrics().elidedText(FromShown(text), Qt::ElideRight, room > 0 ? room : 0));
}

// exec() runs a nested event loop and returns only after done() reaches QDialog::done.
void TCreateKVTForm::ShowModal() { exec(); }

// closing_ is set only around the call, so the done() override lets this one close through. Later
// uses of the close control go to the form again.
void TCreateKVTForm::CloseWindow() {
  closing_ = true;
  QDialog::done(QDialog::Rejected);
  closing_ = false;
}

bool TCreateKVTForm::IsShown() const { return isVisible(); }

// Every way Qt finishes the dialog arrives here. Unless CloseWindow is running, the request goes
// to form_->CloseRequested and the dialog stays open; its return value is not used here.
void TCreateKVTForm::done(int result) {
  if (closing_) {
    QDialog::done(result);
    return;
  }
  // The window's close control ends here (closeEvent rejects the dialog).
  form_->CloseRequested();
}

// Escape with no modifiers is accepted here, so QDialog's own Escape handling never sees it. Every
// other key goes on to QDialog.
void TCreateKVTForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    form_->EscapePressed();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// The base handler runs first, so Layout reads the new width() and height().
void TCreateKVTForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Layout();
}

// Only the grid, status label, Details button and progress bar follow the window's size. GroupBox1
// keeps its fixed place.
void TCreateKVTForm::Layout() {
  StringGrid1->setGeometry(ToQt(kvtgui::GridPlace(width(), height())));
  StatusLabel->setGeometry(ToQt(kvtgui::StatusPlace(width(), height())));
  DetailsButton->setGeometry(ToQt(kvtgui::DetailsPlace(width(), height())));
  ProgressBar1->setGeometry(ToQt(kvtgui::ProgressPlace(width(), height())));
}

// Runs on every showing, so each ShowModal calls FormShow again.
void TCreateKVTForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  form_->FormShow();
}

// ActivationChange arrives both when the window gains and when it loses activation. Only gaining
// it, where isActiveWindow() is true, reaches FormActivate.
void TCreateKVTForm::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) form_->FormActivate();
}
