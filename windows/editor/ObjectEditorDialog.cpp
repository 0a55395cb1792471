/*
 * Builds a generic object editor from a definition tree and runs the statements it yields.
 * FormShow runs on the first show and walks the EDITOR node's FIELD and GRID children. For each it
 * places a caption and a control on a scrollable page, stacking them downwards by a running y.
 * Edits and memos write their text into the instance's matching data item as they change or lose
 * focus, and every change recolours required fields and enables OK only when nothing required is
 * empty. OK commits pending edits, checks required and refused values, turns the instance into
 * statements with EditorStatements and runs them with RunEditorStatements, reporting each failure.
 */
#include "windows/editor/ObjectEditorDialog.h"

#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "engine/instances/ObjectEditor.h"
#include "engine/running/LifeGuard.h"
#include "engine/statements/StatementList.h"
#include "foundation/PreferenceLib.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"
#include "ui/FormSet.h"
#include "ui/GraphPanel.h"
#include "ui/Prompt.h"
#include "ui/SqlEditor.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <Qsci/qscilexer.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The size used when a FIELD's WIDTH or HEIGHT is missing or not a number, and also the caption
// labels' height.
constexpr int DefaultFieldSize = 21;

// Indexed by m_mode, so each array holds one entry per editing mode in the mode's order. The word
// is also what a FIELD's readonly attribute names to lock the field in that mode only.
const QString ModeWords[] = {u"modify"_s, u"CREATE"_s};
const QString CaptionFormats[] = {u"Edit %1"_s, u"Create %1"_s};
const QString TitleFormats[] = {u"Edit a %1 Object"_s, u"Create a %1 Object"_s};

// A case-insensitive substring test, not a whole-word one, so a MODE such as "required uppercase"
// answers true for both words.
bool ContainsWord(const QString &text, const QString &word)
{
  return text.contains(word, Qt::CaseInsensitive);
}

// A missing, empty or non-numeric value gives the fallback, and surrounding spaces are trimmed: "
// 40 " gives 40 and "40px" gives the fallback. Negative numbers parse too, and RuleSize reads them
// as distances from the page's edge.
int IntegerAttribute(const TcMetaData *node, const QString &name, int fallback)
{
  bool ok = false;
  const int value = TrimText(node->GetAttributeValue(name)).toInt(&ok);
  return ok ? value : fallback;
}

// The two pictures of the grids' check boxes, drawn by the style.
QList<QPixmap> PaintCheckImages(QWidget *widget)
{
  QList<QPixmap> images;
  // Both pictures are squares of the style's check-box indicator width. Index 0 is the unticked
  // box and index 1 the ticked one.
  const int size = widget->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget);
  for (const bool ticked : {false, true}) {
    QPixmap picture(size, size);
    // The transparent fill lets the style draw the box over a clear background instead of
    // uninitialised pixels.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QStyleOptionButton option;
    option.initFrom(widget);
    option.rect = QRect(0, 0, size, size);
    option.state = QStyle::State_Enabled | (ticked ? QStyle::State_On : QStyle::State_Off);
    widget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, widget);
    images.append(picture);
  }
  return images;
}

// Only the Base role changes, which is the background of text editors; every other colour of the
// widget stays.
void SetBaseColor(QWidget *widget, const QColor &color)
{
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Base, color);
  widget->setPalette(palette);
}

} // namespace

// The scroll box's content: field controls at fixed places, some of them
// following the page's right or bottom edge at the distance they had.
class TcEditorPage final : public QWidget
{
public:
  explicit TcEditorPage(QWidget *parent) : QWidget(parent) {}

  // The margins are measured against the page's current size, so the widget must already be placed
  // and the page sized. Anchoring the same widget again combines the flags and measures both
  // margins anew.
  void Anchor(QWidget *widget, bool right, bool bottom)
  {
    for (TsAnchor &anchor : m_anchors)
      if (anchor.Widget == widget) {
        anchor.Right = anchor.Right || right;
        anchor.Bottom = anchor.Bottom || bottom;
        // geometry().right() is left + width - 1, so the -1 gives the free pixels: with a page 500
        // wide and the right edge at 449, the margin is 50.
        anchor.RightMargin = width() - widget->geometry().right() - 1;
        anchor.BottomMargin = height() - widget->geometry().bottom() - 1;
        return;
      }
    m_anchors.append({widget, right, bottom, width() - widget->geometry().right() - 1,
                      height() - widget->geometry().bottom() - 1});
  }

protected:
  // The left and top edges never move; only the width and height change, so each margin keeps its
  // value. With a margin of 50, left 90 and the page now 600 wide, the width becomes 460. The
  // minimum of 1 keeps the size positive when the page is narrower than the left edge plus the
  // margin.
  void resizeEvent(QResizeEvent *event) override
  {
    QWidget::resizeEvent(event);
    for (const TsAnchor &anchor : std::as_const(m_anchors)) {
      // QPointer turns null when its widget is destroyed, so an anchored control that is gone is
      // skipped.
      if (!anchor.Widget)
        continue;
      QRect geometry = anchor.Widget->geometry();
      if (anchor.Right)
        geometry.setWidth(std::max(1, width() - anchor.RightMargin - geometry.left()));
      if (anchor.Bottom)
        geometry.setHeight(std::max(1, height() - anchor.BottomMargin - geometry.top()));
      anchor.Widget->setGeometry(geometry);
    }
  }

private:
  struct TsAnchor
  {
    QPointer<QWidget> Widget;
    bool Right = false;
    bool Bottom = false;
    int RightMargin = 0;
    int BottomMargin = 0;
  };
  QList<TsAnchor> m_anchors;
};

// ---------------------------------------------------------------- TExtendedGrid

TExtendedGrid::TExtendedGrid(QWidget *parent)
    : QWidget(parent), m_bevel(new QFrame(this)), m_caption(new QLabel(u"Columns:"_s, this)),
      m_grid(new TGrid(this)), m_btnAdd(new QPushButton(u"&Add"_s, this)),
      m_btnDelete(new QPushButton(u"&Delete"_s, this))
{
  // This is the designed size that AddGrid keeps when the GRID gives no WIDTH or HEIGHT.
  resize(484, 247);
  m_bevel->setFrameShape(QFrame::HLine);
  m_bevel->setFrameShadow(QFrame::Sunken);
  m_caption->setTextFormat(Qt::PlainText);
  m_grid->SetBackgroundColor(palette().color(QPalette::Base));
  m_grid->SetSelectedColumnColor(palette().color(QPalette::HighlightedText));
  m_grid->SetSelectionColor(QColor(192, 192, 192));
  m_grid->SetCurrentLineColor(QColor(128, 128, 128));
  m_grid->SetColumnSort(false);
  // Any grid change refreshes the buttons, since Delete depends on there being a current row.
  m_grid->OnChange = [this](TGrid *, int) { UpdateButtons(); };
  m_btnAdd->setEnabled(false);
  m_btnDelete->setEnabled(false);
  // These buttons never become the default while focused, so Enter goes to the dialog's default
  // button (OK in the object editor).
  m_btnAdd->setAutoDefault(false);
  m_btnDelete->setAutoDefault(false);
  connect(m_btnAdd, &QPushButton::clicked, this, &TExtendedGrid::AddRow);
  connect(m_btnDelete, &QPushButton::clicked, this, &TExtendedGrid::DeleteRow);
}

// The layout is fixed: a bevel line and the caption at the top, the grid from y 28 to 39 pixels
// above the bottom, and two 75x25 buttons at the bottom right. With a height of 247, the grid is
// 180 tall and the buttons sit at y 216.
void TExtendedGrid::resizeEvent(QResizeEvent *event)
{
  QWidget::resizeEvent(event);
  const int w = width();
  const int h = height();
  m_bevel->setGeometry(2, 4, std::max(1, w - 4), 2);
  m_caption->setGeometry(2, 11, std::max(1, w - 4), 16);
  m_grid->setGeometry(2, 28, std::max(1, w - 4), std::max(1, h - 67));
  m_btnAdd->setGeometry(w - 154, h - 31, 75, 25);
  m_btnDelete->setGeometry(w - 77, h - 31, 75, 25);
}

// A null definition clears the caption and makes HasMode false, which keeps both buttons disabled.
void TExtendedGrid::SetDefinition(TcMetaData *gridNode)
{
  m_definition = gridNode;
  m_caption->setText(gridNode ? gridNode->GetAttributeValue(u"DISPLAY"_s) : QString());
}

bool TExtendedGrid::HasMode(const QString &word) const
{
  return m_definition && ContainsWord(m_definition->GetAttributeValue(u"MODE"_s), word);
}

// Add follows only the GRID's MODE; Delete also needs a current row.
void TExtendedGrid::UpdateButtons()
{
  m_btnAdd->setEnabled(HasMode(u"ADD"_s));
  m_btnDelete->setEnabled(m_grid->ItemIndex() >= 0 && HasMode(u"DELETE"_s));
}

void TExtendedGrid::ValueChanged()
{
  if (OnValueChange)
    OnValueChange();
}

// The row definition is the OBJECT node that bears the GRID's name. A row is added only when that
// node exists and the grid is empty or its last row validates, so an unfinished row blocks a new
// one. The new TcData joins Data in the edsAdded state and becomes the current, visible row. The
// notification and button refresh run even when nothing was added.
void TExtendedGrid::AddRow()
{
  TcMetaData *rowDefinition =
      Data && Data->MetaData() && m_definition
          ? Data->MetaData()->FindByKindAndName(KindSet({ekObject}), m_definition->Name())
          : nullptr;
  const int last = m_grid->RowCount() - 1;
  if (rowDefinition && (last < 0 || m_grid->ValidateRow(last, false))) {
    auto *row = new TcData(Data);
    Data->Add(row);
    row->SetMetaData(rowDefinition);
    row->SetState(edsAdded);
    const int index = m_grid->AddRow();
    m_grid->SetRowObject(index, row);
    m_grid->SetItemIndex(index);
    m_grid->MakeVisible(index);
  }
  ValueChanged();
  UpdateButtons();
}

// After the user confirms, the row's data object is not removed but stays in Data, marked
// edsDeleted. Only the grid row goes away through DeleteSelected. Declining still notifies the
// change and refreshes the buttons.
void TExtendedGrid::DeleteRow()
{
  const int index = m_grid->ItemIndex();
  if (index >= 0 && TcPrompt::AskYesNo(u"Delete this Column?"_s, TcPrompt::CaptionInformation,
                                       TePromptIcon::Information, this)) {
    if (auto *row = dynamic_cast<TcData *>(m_grid->GetRowObject(index)))
      row->SetState(edsDeleted);
    m_grid->DeleteSelected();
  }
  ValueChanged();
  UpdateButtons();
}

// ---------------------------------------------------------------- TfrmEditor

TfrmEditor::TfrmEditor(QWidget *parent) : QDialog(parent)
{
  setWindowFlag(Qt::Tool);
  setSizeGripEnabled(true);
  resize(PrefObjectEditorWidth.Default, PrefObjectEditorHeight.Default);
  // Index 0 colours complete fields and index 1 empty required ones. Both start as Base; FormShow
  // replaces index 1 with the preference colour.
  m_fieldColors = {palette().color(QPalette::Base), palette().color(QPalette::Base)};

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  m_header = new QWidget(this);
  m_header->setAutoFillBackground(true);
  QPalette colors = m_header->palette();
  // The header is white with black text, whatever the palette says.
  colors.setColor(QPalette::Window, Qt::white);
  colors.setColor(QPalette::WindowText, Qt::black);
  m_header->setPalette(colors);
  auto *headerRow = new QHBoxLayout(m_header);
  m_imgHeader = new QLabel(m_header);
  m_imgHeader->setFixedSize(64, 65);
  headerRow->addWidget(m_imgHeader);
  auto *texts = new QVBoxLayout;
  m_lblHeaderTitle = new QLabel(m_header);
  m_lblHeaderTitle->setTextFormat(Qt::PlainText);
  QFont bold = m_lblHeaderTitle->font();
  bold.setBold(true);
  m_lblHeaderTitle->setFont(bold);
  m_lblHeaderDescription = new QLabel(m_header);
  m_lblHeaderDescription->setTextFormat(Qt::PlainText);
  m_lblHeaderDescription->setWordWrap(true);
  texts->addWidget(m_lblHeaderTitle);
  texts->addWidget(m_lblHeaderDescription, 1);
  headerRow->addLayout(texts, 1);
  layout->addWidget(m_header);
  auto *line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  layout->addWidget(line);

  m_pages = new QTabWidget(this);
  auto *general = new QWidget(m_pages);
  auto *generalLayout = new QVBoxLayout(general);
  generalLayout->setContentsMargins(0, 0, 0, 0);
  m_pnlPage = new QScrollArea(general);
  m_pnlPage->setFrameShape(QFrame::NoFrame);
  // A resizable scroll widget is stretched to at least the viewport's size. The minimum height
  // FormShow sets makes the page scroll once the fields reach further down than that.
  m_pnlPage->setWidgetResizable(true);
  m_content = new TcEditorPage(m_pnlPage);
  m_pnlPage->setWidget(m_content);
  generalLayout->addWidget(m_pnlPage);
  m_pages->addTab(general, u"General"_s);
  auto *pageLayout = new QVBoxLayout;
  pageLayout->setContentsMargins(6, 6, 6, 6);
  pageLayout->addWidget(m_pages);
  layout->addLayout(pageLayout, 1);

  auto *bottom = new QHBoxLayout;
  bottom->setContentsMargins(8, 0, 8, 8);
  m_lblStatus = new QLabel(this);
  m_lblStatus->setTextFormat(Qt::PlainText);
  m_btnOK = new QPushButton(u"&OK"_s, this);
  m_btnOK->setDefault(true);
  m_btnCancel = new QPushButton(u"&Cancel"_s, this);
  m_btnHelp = new QPushButton(u"&Help"_s, this);
  m_btnHelp->setEnabled(false);
  bottom->addWidget(m_lblStatus, 1);
  bottom->addWidget(m_btnOK);
  bottom->addWidget(m_btnCancel);
  bottom->addWidget(m_btnHelp);
  layout->addLayout(bottom);
  connect(m_btnOK, &QPushButton::clicked, this, &TfrmEditor::btnOKClick);
  connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  const auto makeAction = [this](const QString &caption, const QString &hint, const QKeySequence &keys,
                                 int command) {
    auto *action = new QAction(caption, this);
    action->setShortcut(keys);
    // The hint has the form "tooltip|status tip": the text before the first '|' becomes the
    // tooltip and everything after it the status tip. "Cut|Cuts the selection..." gives the
    // tooltip "Cut".
    action->setStatusTip(hint.section(u'|', 1));
    action->setToolTip(hint.section(u'|', 0, 0));
    addAction(action);
    // The actions belong to the dialog, so their shortcuts work from any of its controls. The
    // command number (0 to 3) selects cut, copy, paste or undo in RunEditCommand.
    connect(action, &QAction::triggered, this, [this, command] { SendToFocused(command); });
    return action;
  };
  m_actEditCut = makeAction(u"Cu&t"_s, u"Cut|Cuts the selection and puts it on the Clipboard"_s,
                            QKeySequence(u"Ctrl+X"_s), 0);
  m_actEditCopy = makeAction(u"&Copy"_s, u"Copy|Copies the selection and puts it on the Clipboard"_s,
                             QKeySequence(u"Ctrl+C"_s), 1);
  m_actEditPaste =
      makeAction(u"&Paste"_s, u"Paste|Inserts Clipboard contents"_s, QKeySequence(u"Ctrl+V"_s), 2);
  m_actEditUndo = makeAction(u"&Undo"_s, u"Undo|Reverts the last action"_s, QKeySequence(u"Ctrl+Z"_s), 3);

  // The pictures are painted once; AddGrid hands every grid a pointer to this list.
  m_checkImages = PaintCheckImages(this);
}

TfrmEditor::~TfrmEditor()
{
  // The controls outlive this object's own part of the destruction: nothing
  // they signal on their way out may reach it.
  for (QWidget *control : std::as_const(m_fieldControls)) {
    control->disconnect(this);
    control->removeEventFilter(this);
    // The filter was installed on both the memo and its viewport, so both are removed.
    if (auto *memo = qobject_cast<TExtendedMemo *>(control))
      memo->viewport()->removeEventFilter(this);
    if (auto *grid = qobject_cast<TExtendedGrid *>(control)) {
      // Both callbacks capture this and are cleared so a grid's last notifications do nothing.
      grid->OnValueChange = nullptr;
      grid->Grid()->OnChangeValue = nullptr;
    }
  }
}

QString TfrmEditor::ModeWord() const
{
  return ModeWords[m_mode];
}

// readonly "TRUE" locks a field in both modes, while a value equal to the mode word locks it only
// in that mode. For example, readonly="CREATE" still lets the field be changed when modifying.
// Both comparisons are case-insensitive and take the whole value.
bool TfrmEditor::IsEditable(const TcMetaData *field) const
{
  const QString readOnly = field->GetAttributeValue(u"readonly"_s);
  return readOnly.compare(u"TRUE", Qt::CaseInsensitive) != 0 &&
         readOnly.compare(ModeWord(), Qt::CaseInsensitive) != 0;
}

void TfrmEditor::showEvent(QShowEvent *event)
{
  QDialog::showEvent(event);
  // The build runs once, on the first show, when the viewport has its real size; later shows after
  // a hide do not rebuild.
  if (!m_built) {
    m_built = true;
    FormShow();
  }
}

// Without applyRule, or for a value of 1 or more, the attribute is the size itself, 21 by default.
// With applyRule, a value below 1 is a distance from the page's far edge: WIDTH -10, left 90 and a
// viewport 500 wide give 400, and 0 takes all the remaining room. The result is at least 1x1.
QSize TfrmEditor::RuleSize(const TcMetaData *node, int left, int top, bool applyRule) const
{
  const QSize page = m_pnlPage->viewport()->size();
  int width = IntegerAttribute(node, u"WIDTH"_s, DefaultFieldSize);
  int height = IntegerAttribute(node, u"HEIGHT"_s, DefaultFieldSize);
  if (applyRule && width < 1)
    width = page.width() - std::abs(width) - left;
  if (applyRule && height < 1)
    height = page.height() - std::abs(height) - top;
  return {std::max(1, width), std::max(1, height)};
}

void TfrmEditor::FormShow()
{
  // Without a form set, its definition tree or an instance, the page stays empty and the title
  // unset.
  if (!m_formSet || !m_formSet->MetaData() || !m_instance)
    return;
  // The page has its size now: the rule measures from its edges.
  m_content->resize(m_pnlPage->viewport()->size());
  if (TcPreferenceList *preferences = m_formSet->Preferences())
    m_fieldColors[1] = ColorFromTColor(preferences->GetPrefColor(PrefEditorRequiredFieldColor));
  QPixmap header;
  if (m_formSet->GetHeaderImage(header, 0))
    m_imgHeader->setPixmap(header);
  if (m_editorNode)
    m_lblHeaderDescription->setText(m_editorNode->GetAttributeValue(u"Description"_s));

  // Only named FIELD and GRID children get controls, in definition order. Each adder places its
  // control at y and moves y past it.
  int y = 12;
  if (m_editorNode)
    for (TcBag *item : m_editorNode->Items()) {
      auto *child = dynamic_cast<TcMetaData *>(item);
      if (!child || child->Name().isEmpty())
        continue;
      if (child->Kind() == ekField)
        AddField(child, y);
      else if (child->Kind() == ekGrid)
        AddGrid(child, y);
    }
  // The minimum height is where the last control ended, so the scroll area scrolls when the fields
  // reach below the viewport.
  m_content->setMinimumHeight(y);
  m_content->resize(m_pnlPage->viewport()->width(), std::max(y, m_pnlPage->viewport()->height()));

  if (TcMetaData *definition = m_instance->MetaData()) {
    const QString name = CapitalizeWords(definition->Name());
    setWindowTitle(CaptionFormats[m_mode].arg(name));
    m_lblHeaderTitle->setText(TitleFormats[m_mode].arg(name));
  }
  // The last control, when it is a memo or a grid, also follows the bottom edge. Anchoring it
  // again keeps the right-edge flag it already had, so it grows in both directions.
  if (!m_fieldControls.isEmpty()) {
    QWidget *last = m_fieldControls.last();
    if (qobject_cast<TExtendedMemo *>(last) || qobject_cast<TExtendedGrid *>(last))
      m_content->Anchor(last, false, true);
    QWidget *first = m_fieldControls.first();
    // A grid panel is only a container, so the focus goes to its inner grid.
    if (auto *grid = qobject_cast<TExtendedGrid *>(first))
      grid->Grid()->setFocus();
    else
      first->setFocus();
  }
  // Anchors were measured against the page at the default size. Resizing to the stored size
  // stretches the anchored controls by the difference through the page's resizeEvent.
  int width = PrefObjectEditorWidth.Default;
  int height = PrefObjectEditorHeight.Default;
  if (TcPreferenceList *preferences = m_formSet->Preferences()) {
    // A stored size of nothing would hide the dialog.
    width = std::max(preferences->GetPrefInteger(PrefObjectEditorWidth), 100);
    height = std::max(preferences->GetPrefInteger(PrefObjectEditorHeight), 100);
  }
  resize(width, height);
  // This sets the first colours and the OK state before the user types anything.
  SetState();
}

void TfrmEditor::AddField(TcMetaData *field, int &y)
{
  // Captions sit at x 2, 83 wide and right-aligned, and the controls start at x 90.
  auto *caption = new QLabel(field->GetAttributeValue(u"DISPLAY"_s), m_content);
  caption->setTextFormat(Qt::PlainText);
  caption->setAlignment(Qt::AlignRight | Qt::AlignTop);
  caption->setGeometry(2, y, 83, DefaultFieldSize);
  caption->show();
  const QString name = field->Name();
  const TeGridDataType kind = GridDataTypeFromName(field->GetAttributeValue(u"DATATYPE"_s));
  const bool editable = IsEditable(field);
  const QString mode = field->GetAttributeValue(u"MODE"_s);
  const QString value = m_instance->GetFieldValue(name, {});
  // A datatype that gets no control keeps this HEIGHT, so the row still takes its room below the
  // caption.
  int controlHeight = IntegerAttribute(field, u"HEIGHT"_s, DefaultFieldSize);
  // Editable strings and numbers get a line edit, read-only ones a label, and long strings a memo
  // that is read-only when the field is locked. Any other datatype gets only its caption.
  if (kind == egdString || kind == egdNumber) {
    if (editable) {
      auto *edit = new TExtendedEdit(m_content);
      const QSize size = RuleSize(field, 90, y - 4, true);
      edit->setGeometry(90, y - 4, size.width(), size.height());
      controlHeight = size.height();
      edit->Data = m_instance->ItemByName(name);
      edit->MetaData = field;
      edit->setText(value);
      const int maxLength = IntegerAttribute(field, u"MAXLENGTH"_s, 0);
      if (maxLength > 0)
        edit->setMaxLength(maxLength);
      if (ContainsWord(mode, u"uppercase"_s))
        connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
          if (text != text.toUpper()) {
            const int cursor = edit->cursorPosition();
            edit->setText(text.toUpper());
            edit->setCursorPosition(cursor);
          }
        });
      // The filter applies the FIELD's character filter and commits the value when the edit loses
      // focus.
      edit->installEventFilter(this);
      // Each text change writes through ControlChanged at once, unless the field is required and
      // empty.
      connect(edit, &QLineEdit::textChanged, this, [this, edit] { ControlChanged(edit); });
      connect(edit, &QLineEdit::editingFinished, this, [this, edit] { ControlChanged(edit); });
      edit->show();
      // Edits follow the right edge, so they widen with the dialog.
      m_content->Anchor(edit, true, false);
      m_fieldControls.append(edit);
      ColorByRule(edit);
    } else {
      auto *label = new QLabel(value, m_content);
      label->setTextFormat(Qt::PlainText);
      // A measure from the page's edge only where a plain size would hide
      // the value.
      const QSize size = RuleSize(field, 90, y, true);
      label->setGeometry(90, y, size.width(), size.height());
      controlHeight = size.height();
      label->show();
    }
  } else if (kind == egdLongString) {
    auto *memo = new TExtendedMemo(m_content);
    const QSize size = RuleSize(field, 90, y - 4, true);
    memo->setGeometry(90, y - 4, size.width(), size.height());
    controlHeight = size.height();
    // The settings that follow come after SetupSQLEditor, so they win over anything it set for
    // wrapping and line ends.
    m_formSet->SetupSQLEditor(memo);
    memo->setWrapMode(QsciScintilla::WrapNone);
    memo->setEolVisibility(false);
    memo->setEolMode(QsciScintilla::EolWindows);
    memo->Data = m_instance->ItemByName(name);
    memo->MetaData = field;
    // LoadedText is the text as the editor got it; ControlChanged writes back only when the text
    // differs from it.
    memo->LoadedText = NormalizeLineBreaks(value);
    memo->setText(memo->LoadedText);
    memo->setCursorPosition(0, 0);
    memo->setReadOnly(!editable);
    memo->installEventFilter(this);
    memo->viewport()->installEventFilter(this);
    connect(memo, &QsciScintilla::cursorPositionChanged, this, [this, memo] { ShowCaretPosition(memo); });
    connect(memo, &QsciScintilla::textChanged, this, [this, memo] {
      ShowCaretPosition(memo);
      ControlChanged(memo);
    });
    memo->show();
    m_content->Anchor(memo, true, false);
    m_fieldControls.append(memo);
    ColorByRule(memo);
  }
  // Three pixels separate each control from the next row.
  y += controlHeight + 3;
  const QString note = field->GetAttributeValue(u"NOTE"_s);
  if (!note.isEmpty()) {
    auto *label = new QLabel(note, m_content);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // The note wraps at 350 pixels and heightForWidth gives its height, so y moves past all of its
    // lines.
    const int height = label->heightForWidth(350);
    label->setGeometry(90, y - 2, 350, height);
    label->show();
    y += height;
  }
}

void TfrmEditor::AddGrid(TcMetaData *gridNode, int &y)
{
  auto *panel = new TExtendedGrid(m_content);
  TGrid *grid = panel->Grid();
  grid->SetImages(&m_checkImages);
  panel->SetDefinition(gridNode);
  // The panel keeps its designed size where the GRID gives none.
  const QSize size = RuleSize(gridNode, 8, y, true);
  panel->setGeometry(8, y, gridNode->GetAttributeValue(u"WIDTH"_s).isEmpty() ? panel->width() : size.width(),
                     gridNode->GetAttributeValue(u"HEIGHT"_s).isEmpty() ? panel->height() : size.height());
  panel->Data = m_instance;
  // The root's "boolean" option comes first; a non-empty booleanvalues on the GRID then replaces
  // it.
  if (TcMetaData *root = m_formSet->MetaData())
    grid->SetBooleanValues(root->GetOption(u"boolean"_s));
  const QString booleans = gridNode->GetAttributeValue(u"booleanvalues"_s);
  if (!booleans.isEmpty())
    grid->SetBooleanValues(booleans);
  if (gridNode->HasAttribute(u"readonly"_s))
    grid->SetReadOnlyMode(GridReadOnlyModeFromName(gridNode->GetAttributeValue(u"readonly"_s)));
  panel->OnValueChange = [this] { SetState(); };
  grid->OnChangeValue = [this](TGrid *) { SetState(); };

  QList<TcMetaData *> fields;
  for (TcBag *item : gridNode->Items())
    if (auto *field = dynamic_cast<TcMetaData *>(item); field && field->Kind() == ekField)
      fields.append(field);
  // Column i shows the i-th FIELD child. Its choice list comes from that FIELD's VALUE children,
  // and its Required and CharCase come from MODE, with uppercase giving 1.
  for (int i = 0; i < fields.size(); ++i) {
    TcMetaData *field = fields.at(i);
    TGridColumn *column = grid->GetColumn(i);
    const QString display = field->GetAttributeValue(u"DISPLAY"_s);
    column->SetName(display.isEmpty() ? field->Name() : display);
    column->SetWidth(IntegerAttribute(field, u"WIDTH"_s, 100));
    column->Kind = GridDataTypeFromName(field->GetAttributeValue(u"DATATYPE"_s));
    column->SetStateImage(1, 1);
    column->SetStateImage(0, 0);
    column->MaxLength = IntegerAttribute(field, u"MAXLENGTH"_s, 0);
    column->MetaData = field;
    column->ReadOnly = !IsEditable(field);
    const QString mode = field->GetAttributeValue(u"MODE"_s);
    column->Required = ContainsWord(mode, u"required"_s);
    column->AllowedChars = field->Filter();
    column->CharCase = ContainsWord(mode, u"uppercase"_s) ? 1 : 0;
    QStringList values;
    for (TcBag *valueItem : field->Items())
      if (auto *value = dynamic_cast<TcMetaData *>(valueItem); value && value->Kind() == ekValue)
        values.append(value->Name());
    column->Values = values;
  }
  if (!fields.isEmpty())
    grid->LayOutColumns(int(fields.size()) - 1);

  // Each child data item named like the GRID (case-insensitively) becomes a row, and its field
  // values fill the columns in the same FIELD order.
  for (TcBag *item : m_instance->Items()) {
    auto *child = dynamic_cast<TcData *>(item);
    if (!child || child->Name().compare(gridNode->Name(), Qt::CaseInsensitive) != 0)
      continue;
    const int row = grid->AddRow();
    for (int i = 0; i < fields.size(); ++i)
      grid->SetCellText(row, i, child->GetFieldValue(fields.at(i)->Name(), {}));
    grid->SetRowObject(row, child);
  }
  // Creating starts with one new row, made through the panel's AddRow.
  if (m_mode == emCreate)
    panel->AddRow();
  panel->show();
  m_content->Anchor(panel, true, false);
  m_fieldControls.append(panel);
  // The running y moves on by a fixed 100 pixels.
  y += 100;
}

// A grid is incomplete when any row fails validation. An edit or memo is incomplete only when MODE
// says required and its text is empty. m_fieldControls holds only edits, memos and grid panels, so
// a field that is not an edit is a memo.
bool TfrmEditor::IsIncomplete(QWidget *control) const
{
  if (auto *grid = qobject_cast<TExtendedGrid *>(control))
    return !grid->Grid()->ValidateRows();
  const auto *field = dynamic_cast<const TcEditorField *>(control);
  if (!field || !field->MetaData ||
      !ContainsWord(field->MetaData->GetAttributeValue(u"MODE"_s), u"required"_s))
    return false;
  if (auto *edit = qobject_cast<TExtendedEdit *>(control))
    return edit->text().isEmpty();
  return static_cast<TExtendedMemo *>(control)->text().isEmpty();
}

void TfrmEditor::ColorByRule(QWidget *control)
{
  // Grids are not coloured; only edits and memos change colour.
  const QColor color = m_fieldColors[IsIncomplete(control) ? 1 : 0];
  if (auto *memo = qobject_cast<TExtendedMemo *>(control)) {
    // The lexer paints the background of styled text, so its paper changes along with the
    // editor's.
    if (QsciLexer *lexer = memo->lexer())
      lexer->setPaper(color);
    memo->setPaper(color);
  } else if (qobject_cast<TExtendedEdit *>(control)) {
    SetBaseColor(control, color);
  }
}

QWidget *TfrmEditor::FindIncompleteControl() const
{
  // Controls are searched in page order, so the first incomplete one from the top is returned and
  // then focused.
  for (QWidget *control : m_fieldControls)
    if (IsIncomplete(control))
      return control;
  return nullptr;
}

namespace {

// Why the FIELD's value cannot go into the scripts, or empty.
QString RefusedValueReason(const TcMetaData *field, const QString &value, const TcSqlSyntax &syntax,
                           int nameByteLimit)
{
  // MODE "sql" requires the value to pass SqlPieceProblem under the given syntax. MODE "name"
  // limits its UTF-8 length, but only when the limit is positive: with a limit of 31, twenty
  // two-byte letters make 40 bytes and are refused. An empty result means the value is accepted.
  const QString mode = field->GetAttributeValue(u"MODE"_s);
  if (ContainsWord(mode, u"sql"_s)) {
    const QString problem = SqlPieceProblem(value, syntax);
    if (!problem.isEmpty())
      return u"is not one piece of SQL: %1"_s.arg(problem);
  }
  if (nameByteLimit > 0 && ContainsWord(mode, u"name"_s)) {
    const qsizetype bytes = value.toUtf8().size();
    if (bytes > nameByteLimit)
      return u"is %1 bytes long (UTF-8); a name may have at most %2"_s.arg(bytes).arg(nameByteLimit);
  }
  return {};
}

QString FieldCaption(const TcMetaData *field)
{
  const QString display = field->GetAttributeValue(u"DISPLAY"_s);
  return display.isEmpty() ? field->Name() : display;
}

} // namespace

QWidget *TfrmEditor::FindRefusedValue(QString &message) const
{
  const TcMetaData *definition = m_formSet ? m_formSet->MetaData() : nullptr;
  const int nameBytes = NameByteLimit(definition);
  // A value is read as the product reads SQL.
  const TcSqlSyntax syntax = definition ? definition->SqlSyntax() : TcSqlSyntax{};
  // Grid cells are checked row by row, then column by column, and columns without a FIELD are
  // skipped. The first refusal fills the message, selects its row and returns the control to
  // focus. In the message the row counts from 1 and is named by its first cell.
  for (QWidget *control : m_fieldControls) {
    if (auto *panel = qobject_cast<TExtendedGrid *>(control)) {
      TGrid *grid = panel->Grid();
      for (int row = 0; row < grid->RowCount(); ++row)
        for (int column = 0; column < grid->GetColumnCount(); ++column) {
          const TcMetaData *field = grid->GetColumn(column)->MetaData;
          const QString value = field ? grid->GetCellText(row, column) : QString();
          const QString reason = field ? RefusedValueReason(field, value, syntax, nameBytes) : QString();
          if (reason.isEmpty())
            continue;
          message = u"Row %1 (%2), %3: \"%4\" %5. Nothing was run."_s.arg(row + 1).arg(
              grid->GetCellText(row, 0), FieldCaption(field), value, reason);
          grid->SetItemIndex(row);
          return grid;
        }
      continue;
    }
    const auto *field = dynamic_cast<const TcEditorField *>(control);
    // Only edits and memos have text here; every other control gives an empty value.
    const QString value =
        qobject_cast<TExtendedEdit *>(control)   ? static_cast<TExtendedEdit *>(control)->text()
        : qobject_cast<TExtendedMemo *>(control) ? static_cast<TExtendedMemo *>(control)->text()
                                                 : QString();
    const QString reason =
        field && field->MetaData ? RefusedValueReason(field->MetaData, value, syntax, nameBytes) : QString();
    if (!reason.isEmpty()) {
      message = u"%1: \"%2\" %3. Nothing was run."_s.arg(FieldCaption(field->MetaData), value, reason);
      return control;
    }
  }
  return nullptr;
}

void TfrmEditor::ControlChanged(QWidget *control)
{
  // An emptied required edit writes nothing, so its data item keeps its last value.
  if (auto *edit = qobject_cast<TExtendedEdit *>(control)) {
    ColorByRule(edit);
    if (!IsIncomplete(edit) && edit->Data)
      edit->Data->SetValue(edit->text());
  } else if (auto *memo = qobject_cast<TExtendedMemo *>(control)) {
    ColorByRule(memo);
    // Visiting a memo writes nothing: its line breaks were made uniform for
    // the editor, and an untouched text keeps the instance's own.
    const QString text = memo->text();
    // In EolWindows mode typed line breaks are CRLF. When the stored value had no CR, they are
    // turned back into LF, so "a\r\nb" is stored as "a\nb".
    if (!IsIncomplete(memo) && memo->Data && text != memo->LoadedText) {
      const QString original = memo->Data->GetValue();
      QString stored = text;
      if (!original.contains(u'\r'))
        stored.replace(u"\r\n"_s, u"\n"_s);
      memo->Data->SetValue(stored);
    }
  }
  SetState();
}

void TfrmEditor::SetState()
{
  for (QWidget *control : std::as_const(m_fieldControls))
    if (auto *grid = qobject_cast<TExtendedGrid *>(control))
      grid->UpdateButtons();
  // OK is enabled only when every edit, memo and grid is complete; refused values are checked only
  // when OK is clicked.
  m_btnOK->setEnabled(FindIncompleteControl() == nullptr);
}

void TfrmEditor::ShowCaretPosition(TExtendedMemo *memo)
{
  if (!memo->hasFocus())
    return;
  int line = 0;
  int index = 0;
  memo->getCursorPosition(&line, &index);
  m_lblStatus->setText(QString::asprintf("%d/%d", index + 1, line + 1));
}

bool TfrmEditor::eventFilter(QObject *watched, QEvent *event)
{
  QWidget *control = qobject_cast<QWidget *>(watched);
  // A memo's keys and clicks arrive at its viewport.
  if (control && !dynamic_cast<TcEditorField *>(control))
    control = qobject_cast<TExtendedMemo *>(control->parentWidget());
  // Only controls bound to a FIELD are handled; every other event goes straight on.
  const auto *binding = dynamic_cast<const TcEditorField *>(control);
  const TcMetaData *field = binding ? binding->MetaData : nullptr;
  if (!field)
    return QDialog::eventFilter(watched, event);
  switch (event->type()) {
  case QEvent::KeyPress: {
    // The key filter: a typed character outside the FIELD's filter is dropped.
    const QString text = static_cast<QKeyEvent *>(event)->text();
    const QString &filter = field->Filter();
    // Only the first character is checked, and only when it is printable (code above 31), so
    // control keys pass. The filter ignores case, and a refused key beeps and is swallowed.
    if (!filter.isEmpty() && !text.isEmpty() && text.at(0).unicode() > 31 &&
        !filter.contains(text.at(0), Qt::CaseInsensitive)) {
      QApplication::beep();
      return true;
    }
    break;
  }
  case QEvent::FocusIn:
    if (auto *memo = qobject_cast<TExtendedMemo *>(control))
      ShowCaretPosition(memo);
    else
      m_lblStatus->clear();
    break;
  case QEvent::FocusOut:
    // Leaving a control commits it the same way typing does.
    ControlChanged(control);
    break;
  case QEvent::KeyRelease:
  case QEvent::MouseButtonRelease:
    // The caret has moved by now.
    if (auto *memo = qobject_cast<TExtendedMemo *>(control))
      ShowCaretPosition(memo);
    break;
  default:
    break;
  }
  return QDialog::eventFilter(watched, event);
}

namespace {

// Both editors know the four clipboard and undo commands by the same names.
template <class Editor> void RunEditCommand(Editor *editor, int command)
{
  // Any number other than 0, 1 or 2 means undo.
  switch (command) {
  case 0:
    editor->cut();
    break;
  case 1:
    editor->copy();
    break;
  case 2:
    editor->paste();
    break;
  default:
    editor->undo();
    break;
  }
}

} // namespace

void TfrmEditor::SendToFocused(int command)
{
  QWidget *control = QApplication::focusWidget();
  // When the focus is inside a memo's viewport, the command goes to the memo itself.
  if (control && !qobject_cast<QLineEdit *>(control) && !qobject_cast<QsciScintilla *>(control))
    control = qobject_cast<QsciScintilla *>(control->parentWidget());
  if (auto *edit = qobject_cast<QLineEdit *>(control))
    RunEditCommand(edit, command);
  else if (auto *memo = qobject_cast<QsciScintilla *>(control))
    RunEditCommand(memo, command);
  // A line edit that is not one of the field edits gets only the state refresh from
  // ControlChanged.
  if (control)
    ControlChanged(control);
}

void TfrmEditor::CommitEditors()
{
  // Leaving a field commits it; the focus may not move while the window is
  // inactive, so the commit is made here as well.
  for (QWidget *control : std::as_const(m_fieldControls)) {
    // A grid with an open cell editor has it closed; every other control goes through
    // ControlChanged.
    if (auto *grid = qobject_cast<TExtendedGrid *>(control)) {
      if (grid->Grid()->Editing())
        grid->Grid()->ShowCellEditor(false, false);
    } else {
      ControlChanged(control);
    }
  }
}

void TfrmEditor::btnOKClick()
{
  // self is checked after each prompt and after the run, since the dialog may be gone when they
  // return.
  const TcLifeGuard self(this);
  // Taking the focus makes the field being edited lose it, which commits it through the filter
  // before CommitEditors.
  m_btnOK->setFocus();
  CommitEditors();
  TcBusyCursor busy;
  if (QWidget *incomplete = FindIncompleteControl()) {
    busy.Release();
    TcPrompt::Message(u"Not all required fields have values. Please check required fields."_s,
                      TcPrompt::CaptionError, TePromptIcon::Warning, this);
    if (self)
      incomplete->setFocus();
    return;
  }
  QString refusal;
  if (QWidget *refused = FindRefusedValue(refusal)) {
    busy.Release();
    TcPrompt::Message(refusal, TcPrompt::CaptionError, TePromptIcon::Warning, this);
    if (self)
      refused->setFocus();
    return;
  }
  QStringList statements;
  try {
    statements = EditorStatements(m_instance, ModeWord());
  } catch (const TcException &failure) {
    busy.Release();
    TcPrompt::Message(u"The script could not be split into statements:\n%1"_s.arg(failure.Message()),
                      TcPrompt::CaptionInformation, TePromptIcon::Warning, this);
    return;
  }
  // An instance that yields no statements closes the dialog with OK without running anything.
  if (statements.isEmpty()) {
    busy.Release();
    accept();
    return;
  }
  const TcMetaData *definition = m_formSet ? m_formSet->MetaData() : nullptr;
  // An EDITOR whose statements cannot run inside a transaction (attaching a
  // database) says so.
  const bool oneTransaction =
      DeclaresTransactions(definition) &&
      !(m_editorNode &&
        m_editorNode->GetAttributeValue(u"TRANSACTION"_s).compare(u"FALSE", Qt::CaseInsensitive) == 0);
  const TcEditorRun run =
      RunEditorStatements(m_formSet ? m_formSet->Connection() : nullptr, statements, oneTransaction);
  busy.Release();
  if (!self)
    return;
  if (run.Ok()) {
    accept();
    return;
  }
  // Each failed statement gets its own message, and then a summary that depends on whether
  // everything was rolled back; the dialog stays open for another try.
  for (const TcStatementFailure &failure : run.Failures) {
    TcPrompt::Message(failure.Statement + u"\n\n"_s + failure.Errors, TcPrompt::CaptionInformation,
                      TePromptIcon::Warning, this);
    if (!self)
      return;
  }
  const QString summary =
      run.RolledBack
          ? u"One or more statements failed. Please check the table and possibly retry modifications.\n"
            u"Every statement was rolled back: the database is as it was before."_s
          : u"One or more statements failed. Please check the table and possibly retry modifications.\n"
            u"The current schema representation does no longer accuratly represent the database schema "
            u"state. It is advised to refresh the schema representation."_s;
  TcPrompt::Message(summary, TcPrompt::CaptionInformation, TePromptIcon::Information, this);
}

void TfrmEditor::done(int result)
{
  // The size is stored on every close, OK or Cancel; FormShow reads it back with a minimum of 100.
  if (m_formSet)
    if (TcPreferenceList *preferences = m_formSet->Preferences()) {
      preferences->SetPrefInteger(PrefObjectEditorWidth, width());
      preferences->SetPrefInteger(PrefObjectEditorHeight, height());
    }
  QDialog::done(result);
}
