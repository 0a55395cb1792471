/*
 * Runs a four-page dialog (objects, columns, conditions, sort) that edits m_working, a private
 * copy of a statement. It copies that copy back to the caller's statement only on Finish, so
 * Cancel leaves the caller unchanged. Each list entry holds a raw pointer to a part in m_working
 * or m_scratch. Each action changes m_working and then calls RefreshPages, which rebuilds every
 * list from it, keeps selections by pointer, regenerates the SQL and calls UpdateButtons.
 * SetFormSet and SetStatement must come before the first show, because showEvent then fills the
 * object pool from the workspace schema.
 */
#include "windows/query/QueryWizard.h"

#include "engine/running/LifeGuard.h"
#include "engine/statements/Schema.h"
#include "engine/statements/Statement.h"
#include "engine/statements/StatementBuild.h"
#include "foundation/PreferenceLib.h"
#include "platform/Exception.h"
#include "ui/FormSet.h"
#include "ui/PreferencePanel.h"
#include "ui/Prompt.h"
#include "ui/QueryDiagram.h"
#include "ui/SqlEditor.h"
#include "windows/frame/MainWindow.h"
#include "windows/query/EditSqlDialog.h"
#include "windows/query/QueryImages.h"
#include "windows/query/QueryWizardCondition.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

struct TsPageText
{
  const char *Description;
  const char *Next;
};

// Indexed by page number. The rows must stay in page order, and only the last row turns Next into
// Finish.
const TsPageText PageTexts[] = {
    {"Select one or more objects from the database object pool to create a query.", "&Next"},
    {"Select one or more object columns from the object column pool.", "&Next"},
    {"Create retrieval conditions on database objects.", "&Next"},
    {"Create sortinf order within database objects.", "&Finish"},
};

// onShowSQL grows or shrinks the dialog by exactly this height, so the pages keep their size when
// the panel toggles.
constexpr int SqlPanelHeight = 150;

TcObject *ObjectOf(const QListWidgetItem *entry)
{
  // Reads back the pointer AddEntry stored under UserRole; a null entry gives null. The list does
  // not own the object.
  return entry ? static_cast<TcObject *>(entry->data(Qt::UserRole).value<void *>()) : nullptr;
}

void AddEntry(QListWidget *list, const QString &text, TcObject *object)
{
  auto *entry = new QListWidgetItem(text, list);
  // This pointer is the only link from an entry back to its part. The entry's text is for display
  // only.
  entry->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(object)));
}

QListWidget *MultiSelectList(QWidget *parent)
{
  auto *list = new QListWidget(parent);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  return list;
}

TImageListBox *ImageList(QWidget *parent, const QList<QPixmap> *images)
{
  // A null image list, as on the conditions page, draws entries without icons.
  auto *list = new TImageListBox(parent);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->SetImageList(images);
  return list;
}

// A column of buttons, centred by stretches above and below.
QVBoxLayout *ButtonColumn(std::initializer_list<QPushButton *> buttons)
{
  auto *column = new QVBoxLayout;
  column->addStretch();
  for (QPushButton *button : buttons)
    column->addWidget(button);
  column->addStretch();
  return column;
}

// A page's two captioned lists with the transfer buttons between them and,
// when given, the order buttons right of the second list.
QGridLayout *TransferLayout(QWidget *page, const QString &fromCaption, QWidget *from,
                            const QString &toCaption, QWidget *to, QVBoxLayout *transfer,
                            QVBoxLayout *order = nullptr)
{
  // Column 0 holds the source list, 1 the transfer buttons, 2 the target list and 3 the order
  // buttons. Row 0 carries the captions and row 1 the lists, which leaves row 2 free for the
  // distinct checkbox.
  auto *layout = new QGridLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(fromCaption, page), 0, 0);
  layout->addWidget(new QLabel(toCaption, page), 0, 2);
  layout->addWidget(from, 1, 0);
  layout->addLayout(transfer, 1, 1);
  layout->addWidget(to, 1, 2);
  if (order)
    layout->addLayout(order, 1, 3);
  return layout;
}

// The selected entries' objects, or all entries', in list order.
QList<TcObject *> EntryObjects(const QListWidget *list, bool all)
{
  QList<TcObject *> objects;
  for (int i = 0; i < list->count(); ++i)
    if (all || list->item(i)->isSelected())
      objects.append(ObjectOf(list->item(i)));
  return objects;
}

int SelectedCount(const QListWidget *list)
{
  return int(list->selectedItems().size());
}

bool FirstSelected(const QListWidget *list)
{
  // An empty list gives false. When this is true, UpdateButtons disables Move Up because the
  // selected block cannot rise further.
  return list->count() > 0 && list->item(0)->isSelected();
}

bool LastSelected(const QListWidget *list)
{
  return list->count() > 0 && list->item(list->count() - 1)->isSelected();
}

// Refills a list with the entries, keeping the selected objects selected and
// the scroll position.
void Refill(QListWidget *list, const QList<QPair<QString, TcObject *>> &entries)
{
  // Selection is remembered by object pointer, not by row, so an entry whose row or text changed
  // stays selected as long as its object is listed again.
  const QList<TcObject *> selected = EntryObjects(list, false);
  const int scroll = list->verticalScrollBar()->value();
  // Blocking signals keeps the clear and each reselection from firing UpdateButtons; RefreshPages
  // calls it once at the end.
  const QSignalBlocker block(list);
  list->clear();
  for (const auto &[text, object] : entries)
    AddEntry(list, text, object);
  for (int i = 0; i < list->count(); ++i)
    if (selected.contains(ObjectOf(list->item(i))))
      list->item(i)->setSelected(true);
  list->verticalScrollBar()->setValue(scroll);
}

} // namespace

// m_working is the copy every page edits. m_scratch is handed to ObjectColumnParts and cleared
// before each rebuild, and the object-column lists point into it.
TfrmStatementBuild::TfrmStatementBuild(QWidget *parent)
    : QDialog(parent), m_working(std::make_unique<TcStatement>()), m_scratch(std::make_unique<TcObject>())
{
  setObjectName(u"frmStatementBuild"_s);
  setWindowTitle(u"Query Wizard"_s);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  // ---- header
  auto *header = new QWidget(this);
  header->setAutoFillBackground(true);
  QPalette headerPalette = header->palette();
  headerPalette.setColor(QPalette::Window, Qt::white);
  header->setPalette(headerPalette);
  imgHeader = new QLabel(header);
  imgHeader->setFixedSize(64, 65);
  auto *title = new QLabel(u"Build a SQL Query using the Query Wizard"_s, header);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  lblDescription = new QLabel(header);
  lblDescription->setWordWrap(true);
  auto *headerText = new QVBoxLayout;
  headerText->addWidget(title);
  headerText->addWidget(lblDescription);
  headerText->addStretch();
  auto *headerLayout = new QHBoxLayout(header);
  headerLayout->addWidget(imgHeader);
  headerLayout->addLayout(headerText, 1);

  // ---- pages
  PageControl = new QStackedWidget(this);
  // The pages are added in the order that Page(), the pg constants and PageTexts rows assume.
  PageControl->addWidget(MakeObjectsPage());
  PageControl->addWidget(MakeColumnsPage());
  PageControl->addWidget(MakeConditionsPage());
  PageControl->addWidget(MakeSortPage());

  // ---- SQL panel
  m_sqlPanel = new QWidget(this);
  mmoSQL = new QsciScintilla(m_sqlPanel);
  mmoSQL->setUtf8(true);
  mmoSQL->setReadOnly(true);
  mmoSQL->setMarginWidth(1, 0);
  auto *sqlLayout = new QVBoxLayout(m_sqlPanel);
  sqlLayout->setContentsMargins(0, 0, 0, 0);
  sqlLayout->addWidget(mmoSQL);
  m_sqlPanel->setFixedHeight(SqlPanelHeight);
  // The panel starts hidden; onShowSQL reveals it and enlarges the dialog.
  m_sqlPanel->hide();

  // ---- bottom
  btnRefreshSchema = new QPushButton(u"&Refresh"_s, this);
  btnRefreshSchema->setToolTip(u"Refresh Schema Information"_s);
  btnShowSQL = new QPushButton(u"Show &SQL"_s, this);
  btnPrevious = new QPushButton(u"&Previous"_s, this);
  btnNext = new QPushButton(u"&Next"_s, this);
  btnNext->setDefault(true);
  btnCancel = new QPushButton(u"&Cancel"_s, this);
  btnHelp = new QPushButton(u"&Help"_s, this);
  btnHelp->setEnabled(false);
  // Only Next stays a default button, so Enter advances or finishes whichever of these buttons has
  // the focus.
  for (QPushButton *button : {btnRefreshSchema, btnShowSQL, btnPrevious, btnCancel, btnHelp})
    button->setAutoDefault(false);
  auto *bottom = new QHBoxLayout;
  bottom->addWidget(btnRefreshSchema);
  bottom->addWidget(btnShowSQL);
  bottom->addStretch();
  bottom->addWidget(btnPrevious);
  bottom->addWidget(btnNext);
  bottom->addWidget(btnCancel);
  bottom->addWidget(btnHelp);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 6);
  layout->addWidget(header);
  auto *body = new QVBoxLayout;
  body->setContentsMargins(8, 4, 8, 0);
  body->addWidget(PageControl, 1);
  body->addWidget(m_sqlPanel);
  body->addLayout(bottom);
  layout->addLayout(body, 1);
  resize(600, 430);

  connect(btnPrevious, &QPushButton::clicked, this, &TfrmStatementBuild::onPrevious);
  connect(btnNext, &QPushButton::clicked, this, &TfrmStatementBuild::onNext);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnShowSQL, &QPushButton::clicked, this, &TfrmStatementBuild::onShowSQL);
  connect(btnRefreshSchema, &QPushButton::clicked, this, &TfrmStatementBuild::onRefreshSchema);
}

TfrmStatementBuild::~TfrmStatementBuild()
{
  // The lists point into the statement and the scratch object.
  for (QListWidget *list : findChildren<QListWidget *>()) {
    // This body runs before m_working and m_scratch are destroyed, so no entry outlives its
    // object. Blocking signals keeps itemSelectionChanged from reaching UpdateButtons during
    // teardown.
    const QSignalBlocker block(list);
    list->clear();
  }
}

void TfrmStatementBuild::Install()
{
  // Registers a global hook that runs the wizard modally on a statement and reports whether the
  // user finished it. The parent is the main frame's active MDI subwindow when one exists,
  // otherwise the application's active window.
  TcStatement::SetWizardHook([](TcFormSet *workspace, TcStatement &statement) {
    QWidget *owner = QApplication::activeWindow();
    if (auto *frame = workspace ? dynamic_cast<TfrmMain *>(workspace->LastOwner()) : nullptr)
      if (QMdiSubWindow *active = frame->MdiArea()->activeSubWindow())
        owner = active;
    TfrmStatementBuild wizard(owner);
    // SetFormSet goes first so that SetStatement can bind the copy to the workspace schema.
    wizard.SetFormSet(workspace);
    wizard.SetStatement(&statement);
    return wizard.exec() == QDialog::Accepted;
  });
}

QPushButton *TfrmStatementBuild::AddButton(QWidget *page, TeButton button, const QString &caption,
                                           const QString &hint)
{
  auto *push = new QPushButton(caption, page);
  push->setToolTip(hint);
  // Enter goes to "Next", whichever button has the focus.
  push->setAutoDefault(false);
  // Captions longer than three characters get the wide size. For example, "&Edit" (5) gets 64
  // while "<<" (2) and "E" (1) get 34; the sort direction buttons are widened again later.
  push->setFixedWidth(caption.size() > 3 ? 64 : 34);
  // Handlers and UpdateButtons reach every page button through this table, by its enum.
  m_buttons[button] = push;
  return push;
}

QWidget *TfrmStatementBuild::MakeObjectsPage()
{
  auto *page = new QWidget(this);
  lstPool = MultiSelectList(page);
  lstSelected = MultiSelectList(page);
  // The selected objects show in text order, not statement order. Refill reselects by pointer, so
  // sorting does not lose the selection.
  lstSelected->setSortingEnabled(true);
  TransferLayout(page, u"Database Object Pool:"_s, lstPool, u"Selected Database Objects:"_s, lstSelected,
                 ButtonColumn({AddButton(page, wbAddObjects, u">"_s, u"Add Selected Database Objects"_s),
                               AddButton(page, wbRemoveObjects, u"<"_s, u"Remove Selected Objects"_s),
                               AddButton(page, wbRemoveAllObjects, u"<<"_s, u"Remove All Objects"_s)}));

  connect(m_buttons[wbAddObjects], &QPushButton::clicked, this, &TfrmStatementBuild::onAddObjects);
  connect(m_buttons[wbRemoveObjects], &QPushButton::clicked, this, [this] { onRemoveObjects(false); });
  connect(m_buttons[wbRemoveAllObjects], &QPushButton::clicked, this, [this] { onRemoveObjects(true); });
  connect(lstPool, &QListWidget::itemDoubleClicked, this, &TfrmStatementBuild::onAddObjects);
  connect(lstSelected, &QListWidget::itemDoubleClicked, this, [this] { onRemoveObjects(false); });
  return page;
}

QWidget *TfrmStatementBuild::MakeColumnsPage()
{
  auto *page = new QWidget(this);
  lstObjectColumns = MultiSelectList(page);
  lstSelectedColumns = ImageList(page, &KeyImages());
  chkDistinct = new QCheckBox(u"Return Distinct Values"_s, page);
  // Made in tab order: the transfer buttons, then the order buttons.
  QVBoxLayout *transfer =
      ButtonColumn({AddButton(page, wbAddColumns, u">"_s, u"Add Selected Object Columns"_s),
                    AddButton(page, wbAddAllColumns, u">>"_s, u"Add All Object Columns"_s),
                    AddButton(page, wbRemoveColumns, u"<"_s, u"Remove Selected Columns"_s),
                    AddButton(page, wbRemoveAllColumns, u"<<"_s, u"Remove All Columns"_s)});
  QVBoxLayout *order = ButtonColumn({AddButton(page, wbColumnUp, QString(QChar(0x2191)), u"Move Up"_s),
                                     AddButton(page, wbColumnDown, QString(QChar(0x2193)), u"Move Down"_s),
                                     AddButton(page, wbEditColumn, u"E"_s, u"Edit"_s)});
  QGridLayout *layout = TransferLayout(page, u"Object Columns:"_s, lstObjectColumns, u"Selected Columns:"_s,
                                       lstSelectedColumns, transfer, order);
  // Row 2, column 2 places the checkbox under the selected-columns list.
  layout->addWidget(chkDistinct, 2, 2);

  connect(m_buttons[wbAddColumns], &QPushButton::clicked, this, [this] { onAddColumns(false); });
  connect(m_buttons[wbAddAllColumns], &QPushButton::clicked, this, [this] { onAddColumns(true); });
  connect(m_buttons[wbRemoveColumns], &QPushButton::clicked, this, [this] { onRemoveColumns(false); });
  connect(m_buttons[wbRemoveAllColumns], &QPushButton::clicked, this, [this] { onRemoveColumns(true); });
  connect(m_buttons[wbColumnUp], &QPushButton::clicked, this, [this] { onMoveColumns(-1); });
  connect(m_buttons[wbColumnDown], &QPushButton::clicked, this, [this] { onMoveColumns(1); });
  connect(m_buttons[wbEditColumn], &QPushButton::clicked, this, &TfrmStatementBuild::onEditColumn);
  connect(lstObjectColumns, &QListWidget::itemDoubleClicked, this, [this] { onAddColumns(false); });
  connect(lstSelectedColumns, &QListWidget::itemDoubleClicked, this, [this] { onRemoveColumns(false); });
  // clicked fires only on user action, not on RefreshPages' setChecked, so the refresh cannot loop
  // back here.
  connect(chkDistinct, &QCheckBox::clicked, this, [this](bool on) {
    m_working->SetDistinct(on);
    RefreshPages();
  });
  return page;
}

QWidget *TfrmStatementBuild::MakeConditionsPage()
{
  auto *page = new QWidget(this);
  lstConditions = ImageList(page, nullptr);
  // Edit and Delete act on the current item, so this list allows one selection at a time.
  lstConditions->setSelectionMode(QAbstractItemView::SingleSelection);
  auto *buttons = new QVBoxLayout;
  buttons->addWidget(AddButton(page, wbEditCondition, u"&Edit"_s, u"Edit Condition"_s));
  buttons->addWidget(AddButton(page, wbDeleteCondition, u"&Delete"_s, u"Delete Condition"_s));
  buttons->addWidget(AddButton(page, wbAddCondition, u"&Add"_s, u"Add Condition"_s));
  buttons->addStretch();
  auto *layout = new QHBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lstConditions, 1);
  layout->addLayout(buttons);

  connect(m_buttons[wbEditCondition], &QPushButton::clicked, this, &TfrmStatementBuild::onEditCondition);
  connect(m_buttons[wbDeleteCondition], &QPushButton::clicked, this, &TfrmStatementBuild::onDeleteCondition);
  connect(m_buttons[wbAddCondition], &QPushButton::clicked, this, &TfrmStatementBuild::onAddCondition);
  connect(lstConditions, &QListWidget::itemDoubleClicked, this, &TfrmStatementBuild::onEditCondition);
  return page;
}

QWidget *TfrmStatementBuild::MakeSortPage()
{
  auto *page = new QWidget(this);
  lstObjectOrdering = MultiSelectList(page);
  lstSelectedOrdering = ImageList(page, &SortImages());
  // Made in tab order: the transfer buttons, then the order buttons.
  QVBoxLayout *transfer =
      ButtonColumn({AddButton(page, wbAddSort, u">"_s, u"Add Selected Object Columns"_s),
                    AddButton(page, wbAddAllSort, u">>"_s, u"Add All Object Columns"_s),
                    AddButton(page, wbRemoveSort, u"<"_s, u"Remove Selected Order Columns"_s),
                    AddButton(page, wbRemoveAllSort, u"<<"_s, u"Remove All Order Columns"_s)});
  QPushButton *up = AddButton(page, wbSortUp, QString(QChar(0x2191)), u"Move Up"_s);
  QPushButton *down = AddButton(page, wbSortDown, QString(QChar(0x2193)), u"Move Down"_s);
  // Words, so that they do not read as the move buttons' arrows.
  QPushButton *ascending = AddButton(page, wbAscending, u"Asc"_s, u"Ordering is Ascending"_s);
  QPushButton *descending = AddButton(page, wbDescending, u"Desc"_s, u"Ordering is Descending"_s);
  // A QButtonGroup is exclusive by default, so checking one direction unchecks the other.
  auto *direction = new QButtonGroup(page);
  for (QPushButton *button : {ascending, descending}) {
    button->setFixedWidth(48);
    button->setCheckable(true);
    direction->addButton(button);
  }
  TransferLayout(page, u"Object Columns:"_s, lstObjectOrdering, u"Selected Column Ordering:"_s,
                 lstSelectedOrdering, transfer, ButtonColumn({up, down, ascending, descending}));

  connect(m_buttons[wbAddSort], &QPushButton::clicked, this, [this] { onAddSort(false); });
  connect(m_buttons[wbAddAllSort], &QPushButton::clicked, this, [this] { onAddSort(true); });
  connect(m_buttons[wbRemoveSort], &QPushButton::clicked, this, [this] { onRemoveSort(false); });
  connect(m_buttons[wbRemoveAllSort], &QPushButton::clicked, this, [this] { onRemoveSort(true); });
  connect(m_buttons[wbSortUp], &QPushButton::clicked, this, [this] { onMoveSort(-1); });
  connect(m_buttons[wbSortDown], &QPushButton::clicked, this, [this] { onMoveSort(1); });
  connect(ascending, &QPushButton::clicked, this, [this] { onSortOrder(false); });
  connect(descending, &QPushButton::clicked, this, [this] { onSortOrder(true); });
  connect(lstObjectOrdering, &QListWidget::itemDoubleClicked, this, [this] { onAddSort(false); });
  connect(lstSelectedOrdering, &QListWidget::itemDoubleClicked, this, [this] { onRemoveSort(false); });

  // Wired here because the sort page is built last, and only now do all seven lists exist.
  for (QListWidget *list :
       {lstPool, lstSelected, lstObjectColumns, static_cast<QListWidget *>(lstSelectedColumns),
        static_cast<QListWidget *>(lstConditions), lstObjectOrdering,
        static_cast<QListWidget *>(lstSelectedOrdering)})
    connect(list, &QListWidget::itemSelectionChanged, this, &TfrmStatementBuild::UpdateButtons);
  return page;
}

// ---------------------------------------------------------------- workspace and statement

void TfrmStatementBuild::SetFormSet(TcFormSet *workspace)
{
  m_formSet = workspace;
  // With no workspace the copy stays unbound and the editor unconfigured, and FillObjectPool later
  // leaves the pool empty.
  if (!workspace)
    return;
  m_working->BindSchema(workspace->GetSchema());
  workspace->SetupSQLEditor(mmoSQL);
  if (TcPreferenceList *preferences = workspace->Preferences()) {
    const TcFont &font = preferences->GetPrefFont(PrefSqlConsoleFont);
    // The console font preference overrides the editor font only when the lexer is the SQL lexer.
    if (auto *lexer = qobject_cast<TcSqlLexer *>(mmoSQL->lexer()))
      lexer->SetEditorFont(PreferenceQFont(font), EditorColor(font.Color));
  }
}

void TfrmStatementBuild::SetStatement(TcStatement *statement)
{
  // The caller's statement is only the target for Finish; every edit goes to the copy.
  m_caller = statement;
  if (statement)
    m_working->Assign(statement);
  // Binding follows Assign, so the copy ends up bound to the workspace schema whatever Assign
  // carried over.
  if (m_formSet)
    m_working->BindSchema(m_formSet->GetSchema());
}

// ---------------------------------------------------------------- pages

void TfrmStatementBuild::showEvent(QShowEvent *event)
{
  QDialog::showEvent(event);
  // Setup runs only on the first show. Later shows keep the user's page and lists.
  if (m_shown)
    return;
  m_shown = true;
  GoToPage(pgObjects);
  FillObjectPool();
  RefreshPages();
  btnShowSQL->setText(u"Show &SQL"_s);
  m_sqlPanel->hide();
}

void TfrmStatementBuild::done(int result)
{
  // Clears the lexer on every way out, whether Finish, Cancel or the close button, because accept
  // and reject both end here.
  mmoSQL->setLexer(nullptr);
  QDialog::done(result);
}

int TfrmStatementBuild::Page() const
{
  return PageControl->currentIndex();
}

void TfrmStatementBuild::GoToPage(int index)
{
  // Out-of-range indexes are ignored and leave the page unchanged.
  if (index < 0 || index >= PageCount)
    return;
  PageControl->setCurrentIndex(index);
  QPixmap image;
  // Header images are numbered from 1, so page 0 asks for image 1. If the workspace has no image,
  // the previous pixmap stays.
  if (m_formSet && m_formSet->GetHeaderImage(image, index + 1))
    imgHeader->setPixmap(image);
  lblDescription->setText(QString::fromLatin1(PageTexts[index].Description));
  btnNext->setText(QString::fromLatin1(PageTexts[index].Next));
  UpdateButtons();
}

void TfrmStatementBuild::FillObjectPool()
{
  const QSignalBlocker block(lstPool);
  // Updates stay off during the bulk fill and the sort, so the list repaints only once.
  lstPool->setUpdatesEnabled(false);
  lstPool->clear();
  if (TcSchema *schema = m_formSet ? m_formSet->GetSchema() : nullptr) {
    QList<TcSchemaObject *> objects;
    // Counts each name across all schema objects to find namesakes.
    QHash<QString, int> named;
    for (TcBag *item : schema->Items())
      if (auto *object = dynamic_cast<TcSchemaObject *>(item)) {
        objects << object;
        ++named[object->Name()];
      }
    // Namesakes in several schemas are told apart by their schema.
    for (TcSchemaObject *object : std::as_const(objects)) {
      const QString &qualifier =
          object->SchemaName().isEmpty() ? object->CatalogName() : object->SchemaName();
      AddEntry(lstPool,
               named.value(object->Name()) > 1 && !qualifier.isEmpty() ? qualifier + u'.' + object->Name()
                                                                       : object->Name(),
               object);
    }
  }
  lstPool->sortItems();
  lstPool->setUpdatesEnabled(true);
}

void TfrmStatementBuild::RefreshPages()
{
  {
    const QSignalBlocker blockColumns(lstObjectColumns);
    const QSignalBlocker blockOrdering(lstObjectOrdering);
    lstObjectColumns->clear();
    lstObjectOrdering->clear();
  }
  m_scratch->Clear();

  QList<QPair<QString, TcObject *>> tables, columns, selectedColumns, conditions, ordering, selectedOrdering;
  // Table-like parts go to the objects page and column parts to the selected columns. ORDER BY
  // parts go to the sort list, conditions go to their own list, and all other items are skipped.
  for (TcBag *item : m_working->Items()) {
    if (auto *part = dynamic_cast<TcStatementPart *>(item)) {
      if (part->IsTableLike())
        tables.append({part->GetText(), part});
      else if (part->IsColumn())
        selectedColumns.append({part->GetText(), part});
      else if (part->PartType() == eptOrderBy)
        selectedOrdering.append({part->GetText(), part});
    } else if (auto *condition = dynamic_cast<TcStatementPartCondition *>(item)) {
      conditions.append({condition->GetText().trimmed(), condition});
    }
  }
  for (TcStatementPart *part : ObjectColumnParts(*m_working, *m_scratch, true))
    columns.append({part->GetText(), part});
  for (TcStatementPart *part : ObjectColumnParts(*m_working, *m_scratch, false, eptOrderBy))
    ordering.append({part->GetText(), part});

  Refill(lstSelected, tables);
  Refill(lstObjectColumns, columns);
  chkDistinct->setChecked(m_working->Distinct());
  Refill(lstSelectedColumns, selectedColumns);
  Refill(lstConditions, conditions);
  Refill(lstObjectOrdering, ordering);
  Refill(lstSelectedOrdering, selectedOrdering);

  const QString sql = m_working->GetSQL();
  // When generation yields no SQL but reports an error, the error is shown as an SQL comment, for
  // example "-- " followed by the message.
  mmoSQL->setText(sql.isEmpty() && !m_working->GenerationError().isEmpty()
                      ? u"-- "_s + m_working->GenerationError()
                      : sql);
  UpdateButtons();
}

void TfrmStatementBuild::UpdateButtons()
{
  btnPrevious->setEnabled(Page() != pgObjects);
  btnNext->setEnabled(true);
  // Passing ButtonCount as addAll means the page has no add-all button, as on the objects page.
  const auto transfer = [this](QListWidget *from, QListWidget *to, TeButton add, TeButton addAll,
                               TeButton remove, TeButton removeAll) {
    if (addAll != ButtonCount)
      m_buttons[addAll]->setEnabled(from->count() > 0);
    m_buttons[add]->setEnabled(SelectedCount(from) > 0);
    m_buttons[remove]->setEnabled(SelectedCount(to) > 0);
    m_buttons[removeAll]->setEnabled(to->count() > 0);
  };
  // A block whose top row is first cannot move up, and one whose bottom row is last cannot move
  // down; an empty selection disables both.
  const auto order = [](QListWidget *list, QPushButton *up, QPushButton *down) {
    const bool any = SelectedCount(list) > 0;
    up->setEnabled(any && !FirstSelected(list));
    down->setEnabled(any && !LastSelected(list));
  };
  transfer(lstPool, lstSelected, wbAddObjects, ButtonCount, wbRemoveObjects, wbRemoveAllObjects);
  transfer(lstObjectColumns, lstSelectedColumns, wbAddColumns, wbAddAllColumns, wbRemoveColumns,
           wbRemoveAllColumns);
  order(lstSelectedColumns, m_buttons[wbColumnUp], m_buttons[wbColumnDown]);
  m_buttons[wbEditColumn]->setEnabled(SelectedCount(lstSelectedColumns) == 1);
  // A condition counts only if the current item is also selected, matching the check in
  // onEditCondition and onDeleteCondition.
  const bool current = lstConditions->currentItem() && lstConditions->currentItem()->isSelected();
  m_buttons[wbEditCondition]->setEnabled(current);
  m_buttons[wbDeleteCondition]->setEnabled(current);
  m_buttons[wbAddCondition]->setEnabled(true);
  transfer(lstObjectOrdering, lstSelectedOrdering, wbAddSort, wbAddAllSort, wbRemoveSort, wbRemoveAllSort);
  order(lstSelectedOrdering, m_buttons[wbSortUp], m_buttons[wbSortDown]);
  const bool one = SelectedCount(lstSelectedOrdering) == 1;
  m_buttons[wbAscending]->setEnabled(one);
  m_buttons[wbDescending]->setEnabled(one);
  // With a single selected part, the toggle reflects its flag: a descending part checks Desc and
  // unchecks Asc.
  if (one) {
    auto *part = dynamic_cast<TcStatementPart *>(EntryObjects(lstSelectedOrdering, false).value(0));
    const bool descending = part && part->HasFlag(PartFlagDescending);
    m_buttons[wbAscending]->setChecked(!descending);
    m_buttons[wbDescending]->setChecked(descending);
  }
}

QList<TcObject *> TfrmStatementBuild::SelectedObjects(const QListWidget *list, bool all) const
{
  return EntryObjects(list, all);
}

// ---------------------------------------------------------------- objects

void TfrmStatementBuild::onAddObjects()
{
  for (int i = 0; i < lstPool->count(); ++i) {
    QListWidgetItem *entry = lstPool->item(i);
    // Entries that are not schema objects are skipped even when selected.
    auto *object = dynamic_cast<TcSchemaObject *>(ObjectOf(entry));
    if (!entry->isSelected() || !object)
      continue;
    auto *part = m_working->ItemAs<TcStatementPart>(m_working->Add(object));
    // Joins are looked for only once the statement holds two or more table-like parts, so the
    // first object added never gets any.
    if (part && m_working->CountParts(TableLikePartTypes) > 1)
      m_working->AddForeignKeyJoins(part);
    // Deselecting each added entry leaves the pool ready for the next pick.
    entry->setSelected(false);
  }
  RefreshPages();
}

void TfrmStatementBuild::onRemoveObjects(bool all)
{
  // With all set, every listed table is removed, whatever is selected.
  for (TcObject *object : SelectedObjects(lstSelected, all))
    RemoveTablePart(*m_working, dynamic_cast<TcStatementPart *>(object));
  RefreshPages();
}

// ---------------------------------------------------------------- columns

void TfrmStatementBuild::AddParts(const QListWidget *from, bool all, quint8 partType)
{
  // A sort column starts ascending.
  for (TcObject *object : SelectedObjects(from, all))
    AddPartCopy(*m_working, object, partType)->SetFlag(PartFlagDescending, false);
  RefreshPages();
}

void TfrmStatementBuild::RemoveParts(const QListWidget *from, bool all)
{
  // Removes the listed parts from the working statement; the lists are rebuilt afterwards.
  for (TcObject *object : SelectedObjects(from, all))
    m_working->Remove(object);
  RefreshPages();
}

void TfrmStatementBuild::MoveParts(const QListWidget *from, int step)
{
  // The one nearest the end it moves to goes first, so a block keeps its order.
  QList<TcObject *> selected = SelectedObjects(from, false);
  if (step > 0)
    std::reverse(selected.begin(), selected.end());
  for (TcObject *object : selected)
    MovePart(*m_working, dynamic_cast<TcStatementPart *>(object), step);
  RefreshPages();
}

void TfrmStatementBuild::onAddColumns(bool all)
{
  AddParts(lstObjectColumns, all, eptColumn);
}

void TfrmStatementBuild::onRemoveColumns(bool all)
{
  RemoveParts(lstSelectedColumns, all);
}

void TfrmStatementBuild::onMoveColumns(int step)
{
  MoveParts(lstSelectedColumns, step);
}

void TfrmStatementBuild::onEditColumn()
{
  const QList<TcObject *> selected = SelectedObjects(lstSelectedColumns, false);
  // Editing needs exactly one selected column, as UpdateButtons enforces for the Edit button.
  auto *part = selected.size() == 1 ? dynamic_cast<TcStatementPart *>(selected.first()) : nullptr;
  if (!part)
    return;
  QString text = part->GetText();
  const TcLifeGuard self(this);
  const bool edited = EditSQLText(m_formSet, text);
  // If the dialog was destroyed while the editor was open, self is false and no member is touched.
  if (!self)
    return;
  // Only an accepted edit renames the column; the refresh runs either way.
  if (edited)
    part->SetRenamedAs(text);
  RefreshPages();
}

// ---------------------------------------------------------------- conditions

void TfrmStatementBuild::onAddCondition()
{
  {
    // The condition dialog edits m_working directly. Its scope closes before the refresh, so the
    // lists are rebuilt whatever its outcome.
    TfrmStatementBuildCondition dialog(this);
    dialog.SetFormSet(m_formSet);
    dialog.SetStatement(m_working.get());
    dialog.exec();
  }
  RefreshPages();
}

void TfrmStatementBuild::onEditCondition()
{
  QListWidgetItem *entry = lstConditions->currentItem();
  auto *condition =
      entry && entry->isSelected() ? dynamic_cast<TcStatementPartCondition *>(ObjectOf(entry)) : nullptr;
  if (!condition)
    return;
  {
    TfrmStatementBuildCondition dialog(this);
    dialog.SetFormSet(m_formSet);
    dialog.SetStatement(m_working.get());
    dialog.SetCondition(condition);
    dialog.exec();
  }
  RefreshPages();
}

void TfrmStatementBuild::onDeleteCondition()
{
  QListWidgetItem *entry = lstConditions->currentItem();
  auto *condition =
      entry && entry->isSelected() ? dynamic_cast<TcStatementPartCondition *>(ObjectOf(entry)) : nullptr;
  // The button-state check repeats the current-and-selected rule, so a stale signal cannot delete.
  if (!m_buttons[wbDeleteCondition]->isEnabled() || !condition)
    return;
  const TcLifeGuard self(this);
  const TePromptAnswer answer =
      TcPrompt::Ask(u"%1: Delete Condition?"_s.arg(condition->GetText().trimmed()),
                    TcPrompt::CaptionInformation, TePromptButtons::YesNo, TePromptIcon::Information, this);
  // The prompt may outlive the dialog; if the dialog is gone, nothing here touches members.
  if (!self)
    return;
  if (answer == TePromptAnswer::Yes)
    m_working->Remove(condition);
  RefreshPages();
}

// ---------------------------------------------------------------- sort

void TfrmStatementBuild::onAddSort(bool all)
{
  AddParts(lstObjectOrdering, all, eptOrderBy);
}

void TfrmStatementBuild::onRemoveSort(bool all)
{
  RemoveParts(lstSelectedOrdering, all);
}

void TfrmStatementBuild::onMoveSort(int step)
{
  MoveParts(lstSelectedOrdering, step);
}

void TfrmStatementBuild::onSortOrder(bool descending)
{
  const QList<TcObject *> selected = SelectedObjects(lstSelectedOrdering, false);
  // The direction is set only when exactly one sort part is selected; otherwise the click just
  // refreshes.
  if (selected.size() == 1)
    if (auto *part = dynamic_cast<TcStatementPart *>(selected.first()))
      part->SetFlag(PartFlagDescending, descending);
  RefreshPages();
}

// ---------------------------------------------------------------- bottom

void TfrmStatementBuild::onPrevious()
{
  // On the first page this only refreshes.
  if (Page() > pgObjects)
    GoToPage(Page() - 1);
  RefreshPages();
}

void TfrmStatementBuild::onNext()
{
  // Every page before Sort advances. On the Sort page the button reads Finish and falls through to
  // commit.
  if (Page() < pgSort) {
    GoToPage(Page() + 1);
    RefreshPages();
    return;
  }
  // The checkbox is read once more so the copy matches what the user sees.
  m_working->SetDistinct(chkDistinct->isChecked());
  if (m_caller) {
    // Only here does the caller's statement change. It is rebound so it resolves against this
    // workspace's schema.
    m_caller->Assign(m_working.get());
    if (m_formSet)
      m_caller->BindSchema(m_formSet->GetSchema());
  }
  accept();
}

void TfrmStatementBuild::onShowSQL()
{
  const bool show = !m_sqlPanel->isVisible();
  m_sqlPanel->setFixedHeight(SqlPanelHeight);
  m_sqlPanel->setVisible(show);
  // Example: a 430-pixel-high dialog grows to 580 when showing the panel and returns to 430 when
  // hiding it.
  resize(width(), height() + (show ? SqlPanelHeight : -SqlPanelHeight));
  btnShowSQL->setText(show ? u"Hide &SQL"_s : u"Show &SQL"_s);
}

void TfrmStatementBuild::onRefreshSchema()
{
  if (!m_formSet)
    return;
  // The connection attempt and its prompt can outlive the dialog, so the guarded pointer is
  // checked before any member is touched.
  const QPointer<TfrmStatementBuild> self(this);
  bool connected = false;
  try {
    // A connection that broke opens again first, as every window's next action does.
    connected = m_formSet->EnsureConnected(true);
  } catch (const TcException &failure) {
    // A failed connection is reported, and connected stays false, so the refresh stops.
    TcPrompt::Abort(failure.Message());
  }
  if (!self || !connected)
    return;
  {
    const TcBusyCursor cursor(TcBusyCursor::Kind::AppStart);
    {
      // The lists point into the cache that is about to go.
      const QSignalBlocker block(lstPool);
      lstPool->clear();
    }
    // The workspace's other holders of the cache (the Query Builder's boxes)
    // let go of it too.
    m_formSet->ReloadSchema();
    if (!self)
      return;
    // Both the copy and the caller's statement are rebound to the reloaded schema, so neither
    // keeps pointing into the old cache.
    m_working->BindSchema(m_formSet->Schema());
    if (m_caller)
      m_caller->BindSchema(m_formSet->Schema());
    FillObjectPool();
  }
  // Runs after the busy cursor ends, to rebuild the pages against the new schema.
  RefreshPages();
}
