/*
 * An editable grid built on a QTableView. TcGridModel keeps each row's cell texts and the object
 * the row stands for, and TcGridDelegate paints every cell from TGrid's own cursor (m_currentRow,
 * m_currentColumn) and its sorted column. Columns are TGridColumn objects that GetColumn creates
 * on demand; changing one calls back into LayOutColumns. ShowCellEditor(true) puts one of three
 * editors (line edit, combo box or check box) over the cursor cell. ShowCellEditor(false) commits
 * it through CommitEditor, which writes the cell and, when the row's object has metadata, the
 * matching field. Moving to another row by key or click first validates the required columns, and
 * a failure keeps the cursor where it is.
 */
#include "ui/EditableGrid.h"

#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "foundation/TextRoutines.h"
#include "ui/EditableGridEditors.h"
#include "ui/GridSort.h"
#include "ui/HeaderTracking.h"
#include "ui/Prompt.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

using namespace Qt::StringLiterals;

// Tries each value from egdString to egdDictionary in turn, ignoring case; any other name, the
// empty one included, gives egdNone.
TeGridDataType GridDataTypeFromName(const QString &name)
{
  for (int i = egdString; i <= egdDictionary; ++i)
    if (GridDataTypeNames[i].compare(name, Qt::CaseInsensitive) == 0)
      return TeGridDataType(i);
  return egdNone;
}

// Only the previous-rows and read-only names are recognised; every other name, unknown ones
// included, yields egrEditable.
TeGridReadOnly GridReadOnlyModeFromName(const QString &name)
{
  if (name.compare(GridReadOnlyNames[egrPrevious], Qt::CaseInsensitive) == 0)
    return egrPrevious;
  if (name.compare(GridReadOnlyNames[egrReadOnly], Qt::CaseInsensitive) == 0)
    return egrReadOnly;
  return egrEditable;
}

// ---------------------------------------------------------------- TGridColumn

TGridColumn::TGridColumn(TcBag *owner) : TcObject(owner)
{
  // The defaults come from Clear, so a new column and a cleared one start the same: width 100,
  // string kind, no values, no state images, not required.
  TGridColumn::Clear();
}

void TGridColumn::Clear()
{
  TcObject::Clear();
  m_width = 100;
  Kind = egdString;
  Values.clear();
  // -1 is no image: the delegate draws a state picture only for an index inside the image list.
  m_stateImages[0] = m_stateImages[1] = -1;
  AllowedChars.clear();
  Required = false;
}

void TGridColumn::LayOut()
{
  // Grid stays null until TGrid::GetColumn attaches the column, so a detached column only records
  // its settings. The column's own index is passed so that the model has at least that many
  // columns.
  if (Grid)
    Grid->LayOutColumns(Grid->Columns().IndexOf(this));
}

void TGridColumn::SetWidth(int width)
{
  // A width of zero or less is ignored, but the layout still runs.
  if (width > 0)
    m_width = width;
  LayOut();
}

void TGridColumn::SetCaption(const QString &caption)
{
  SetName(caption);
  LayOut();
}

void TGridColumn::SetStateImage(int state, int image)
{
  // Any nonzero state selects slot 1 (the checked image); 0 selects slot 0.
  m_stateImages[state ? 1 : 0] = image;
  LayOut();
}

// ---------------------------------------------------------------- model

namespace {

// Texts may hold fewer entries than there are columns; a missing cell reads as an empty string
// through value().
struct TsGridRow
{
  QStringList Texts;
  TcObject *Object = nullptr;
};

bool IsBooleanColumn(TGrid *grid, int column)
{
  // The range is checked first because GetColumn would create columns for an index past the end.
  return column >= 0 && column < grid->GetColumnCount() && grid->GetColumn(column)->Kind == egdBoolean;
}

} // namespace

// The grid's rows: texts by column and the object each row stands for.
class TcGridModel final : public QAbstractTableModel
{
public:
  explicit TcGridModel(QObject *parent) : QAbstractTableModel(parent) {}

  int rowCount(const QModelIndex &parent = {}) const override
  {
    // A flat table: any valid parent has no rows or columns below it.
    return parent.isValid() ? 0 : int(m_rows.size());
  }
  int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_columns; }
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
  {
    // Only the display role carries data; the delegate paints everything else itself.
    if (role != Qt::DisplayRole || !index.isValid())
      return {};
    return Text(index.row(), index.column());
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
  {
    // value() gives an empty caption for a section that has none yet.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
      return m_captions.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
  }

  void SetColumnCount(int count)
  {
    // The count only ever grows: asking for fewer columns leaves the model as it is. Captions are
    // padded with empty strings to match.
    if (count > m_columns) {
      beginInsertColumns({}, m_columns, count - 1);
      m_columns = count;
      while (m_captions.size() < count)
        m_captions.append(QString());
      endInsertColumns();
    }
  }
  void SetCaption(int column, const QString &caption)
  {
    // Out-of-range columns are ignored, and the header hears of a change only when the text really
    // differs.
    if (column >= 0 && column < m_captions.size() && m_captions.at(column) != caption) {
      m_captions[column] = caption;
      emit headerDataChanged(Qt::Horizontal, column, column);
    }
  }

  int AppendRows(int count)
  {
    // Returns the index of the last row. With count <= 0 nothing is added and the current last
    // index comes back, -1 for an empty grid. Example: with 3 rows, AppendRows(1) adds row 3 and
    // returns 3.
    if (count <= 0)
      return int(m_rows.size()) - 1;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + count - 1);
    for (int i = 0; i < count; ++i)
      m_rows.append(TsGridRow());
    endInsertRows();
    return first + count - 1;
  }
  // Appends rows up to the row and cells up to the column.
  void EnsureCell(int row, int column)
  {
    // Example: with 2 rows, EnsureCell(4, 1) appends rows 2, 3 and 4 and pads row 4's texts to two
    // entries. GetCellText calls this, so reading past the end grows the model.
    if (row >= m_rows.size())
      AppendRows(row + 1 - int(m_rows.size()));
    QStringList &texts = m_rows[row].Texts;
    while (texts.size() <= column)
      texts.append(QString());
  }
  QString Text(int row, int column) const
  {
    if (row < 0 || row >= m_rows.size())
      return {};
    return m_rows.at(row).Texts.value(column);
  }
  void SetText(int row, int column, const QString &text)
  {
    EnsureCell(row, column);
    m_rows[row].Texts[column] = text;
    // A text stored beyond the model's column count has no view index, so no change is signalled
    // for it.
    if (column < m_columns)
      emit dataChanged(index(row, column), index(row, column));
  }
  TcObject *Object(int row) const
  {
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).Object : nullptr;
  }
  void SetObject(int row, TcObject *object)
  {
    // A missing row is not created for the object; the call does nothing.
    if (row >= 0 && row < m_rows.size())
      m_rows[row].Object = object;
  }
  void RemoveRow(int row)
  {
    if (row < 0 || row >= m_rows.size())
      return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
  }
  void Clear()
  {
    // A reset rather than row removals, so attached views drop all of their state in one step.
    beginResetModel();
    m_rows.clear();
    endResetModel();
  }
  template <class Less> void Sort(Less less)
  {
    emit layoutAboutToBeChanged();
    // Whole rows move, so each object stays with its texts; stable_sort keeps rows that compare
    // equal in their previous order.
    std::stable_sort(m_rows.begin(), m_rows.end(), less);
    emit layoutChanged();
  }

private:
  QList<TsGridRow> m_rows;
  QStringList m_captions;
  int m_columns = 0;
};

// Draws every cell: fill and frame by the cell cursor and the sorted column,
// then the text, or the state picture of a boolean column.
class TcGridDelegate final : public QStyledItemDelegate
{
public:
  explicit TcGridDelegate(TGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
  {
    const QRect rect = option.rect;
    // Records the tallest cell painted so far; VisibleRowCount and GetRowsArea use it as the row
    // pitch.
    m_grid->m_rowHeight = std::max(m_grid->m_rowHeight, rect.height());
    // A cell scrolled wholly off to the left is not drawn.
    if (rect.right() <= 0)
      return;
    const int row = index.row();
    const int column = index.column();
    const bool currentRow = row == m_grid->CurrentRow();
    const bool currentCell = currentRow && column == m_grid->CurrentColumn();
    const bool sorted = m_grid->ColumnSort() && column == m_grid->SortedColumn();
    QColor fill;
    // The fill is chosen in this order: the current cell takes the selection colour and a darker
    // frame; a sorted cell outside the current row takes the sorted-column colour; the rest of the
    // current row takes the current-line colour; every other cell takes the background. So a
    // sorted cell in the current row that is not the cursor cell gets the current-line colour.
    QColor frame(192, 192, 192);
    if (currentCell) {
      fill = m_grid->SelectionColor();
      frame = QColor(176, 176, 176);
    } else if (sorted && !currentRow) {
      fill = m_grid->SelectedColumnColor();
    } else if (currentRow) {
      fill = m_grid->CurrentLineColor();
    } else {
      fill = m_grid->BackgroundColor();
    }
    // A frame in the fill colour hides the grid lines down the sorted column, except around the
    // cursor cell.
    if (sorted && !currentCell)
      frame = fill;
    painter->save();
    painter->fillRect(rect, fill);
    if (IsBooleanColumn(m_grid, column)) {
      const QList<QPixmap> *images = m_grid->Images();
      if (images) {
        // Ticked only when the text equals the true text, ignoring case; any other text, empty
        // included, shows the unticked image.
        const bool ticked = index.data().toString().compare(m_grid->TrueText(), Qt::CaseInsensitive) == 0;
        const int image = m_grid->GetColumn(column)->StateImage(ticked ? 1 : 0);
        if (image >= 0 && image < images->size()) {
          const QPixmap &picture = images->at(image);
          // Centred in the cell, with odd differences rounded up: a 21-pixel cell and a 16-pixel
          // picture give an offset of (21 - 16 + 1) / 2 = 3.
          painter->drawPixmap(rect.left() + (rect.width() - picture.width() + 1) / 2,
                              rect.top() + (rect.height() - picture.height() + 1) / 2, picture);
        }
      }
    } else {
      QString text = index.data().toString();
      // NUL characters are shown as spaces.
      text.replace(QChar(0), u' ');
      // The clip keeps the text inside the cell and off the frame's top and left lines.
      painter->setClipRect(rect.adjusted(1, 1, 0, 0));
      painter->setPen(option.palette.color(QPalette::Text));
      painter->drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        text);
      painter->setClipping(false);
    }
    painter->setPen(frame);
    const bool last = column == index.model()->columnCount() - 1;
    // drawRect reaches one pixel past the rectangle, so the last column's frame is drawn one pixel
    // narrower to keep its right edge inside the cell.
    painter->drawRect(rect.adjusted(0, 0, last ? -1 : 0, 0));
    painter->restore();
  }

private:
  TGrid *m_grid;
};

// ---------------------------------------------------------------- TGrid

namespace {

// The navigation keys by their key codes 32 to 40.
int KeyCode(int key)
{
  // Every other key maps to 0, which callers take to mean it is not a navigation key.
  switch (key) {
  case Qt::Key_Space:
    return 32;
  case Qt::Key_PageUp:
    return 33;
  case Qt::Key_PageDown:
    return 34;
  case Qt::Key_End:
    return 35;
  case Qt::Key_Home:
    return 36;
  case Qt::Key_Left:
    return 37;
  case Qt::Key_Up:
    return 38;
  case Qt::Key_Right:
    return 39;
  case Qt::Key_Down:
    return 40;
  default:
    return 0;
  }
}

bool IsVerticalKey(int key)
{
  // These are the keys that change the row, so they trigger row validation; Space, Left and Right
  // stay on the same row.
  return key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_End || key == Qt::Key_Home ||
         key == Qt::Key_Up || key == Qt::Key_Down;
}

QString InCase(const QString &text, quint8 charCase)
{
  // 1 converts to upper case, 2 to lower case; any other value leaves the text unchanged.
  return charCase == 1 ? text.toUpper() : charCase == 2 ? text.toLower() : text;
}

} // namespace

TGrid::TGrid(QWidget *parent)
    : QTableView(parent), m_model(new TcGridModel(this)), m_backgroundColor(palette().color(QPalette::Base)),
      m_selectedColumnColor(Qt::white), m_selectionColor(192, 192, 192), m_currentLineColor(128, 128, 128)
{
  setModel(m_model);
  setItemDelegate(new TcGridDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Qt's own editing is switched off; the grid places its own editors over the cursor cell.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);
  setShowGrid(false);
  setWordWrap(false);
  setSortingEnabled(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Every row gets a fixed height of the font height plus 6 pixels.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  QHeaderView *header = horizontalHeader();
  header->setStretchLastSection(true);
  // A minimum section size of 0 lets a column be dragged down to nothing.
  header->setMinimumSectionSize(0);
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
    // A header click sorts only while column sorting is on; each click on the same column reverses
    // the direction (SortColumn).
    if (m_columnSort)
      SortColumn(column);
  });
  new TcHeaderTracking(
      header, [this](int column, int width) { DoBeginColumnResize(column, width); },
      [this](int column, int width) { DoColumnResize(column, width); },
      [this](int column, int width) { DoEndColumnResize(column, width); });
  // OnChange receives the selected row, or -1 when there is none.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (OnChange)
      OnChange(this, ItemIndex());
  });

  // The default true and false texts used to read and write boolean cells.
  SetBooleanValues(u"Yes,No"_s);

  // The editors are children of the viewport, so the cell rectangles from visualRect place them
  // directly. They stay hidden, 1 pixel high, until a cell is edited.
  m_combo = new TGridComboBox(viewport());
  m_edit = new QLineEdit(viewport());
  m_check = new TGridCheckBox(viewport());
  m_edit->setFrame(false);
  for (QWidget *editor :
       {static_cast<QWidget *>(m_combo), static_cast<QWidget *>(m_edit), static_cast<QWidget *>(m_check)}) {
    editor->hide();
    editor->resize(editor->width(), 1);
  }
  // The line edit's keys pass through eventFilter; the combo box reports its keys through the
  // callbacks set below.
  m_edit->installEventFilter(this);
  m_combo->OnKeyDown = [this](int key, Qt::KeyboardModifiers modifiers) {
    return EditorKeyDown(key, modifiers);
  };
  m_combo->OnKeyPress = [this](const QString &text) { return EditorKeyPress(text); };
  // textEdited fires only for the user's typing, so the column's letter case is applied as the
  // user types without reacting to text set by code.
  connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &) {
    if (m_editingColumn >= 0 && m_editingColumn < GetColumnCount())
      ApplyCharCase(m_edit, GetColumn(m_editingColumn)->CharCase);
  });
  // The focus watch lets editing commit when focus leaves the grid. It is dropped in the
  // destructor, because QObject removes connections only after the derived parts are gone.
  connect(qApp, &QApplication::focusChanged, this, &TGrid::FocusChanged);
}

TGrid::~TGrid()
{
  // No focus change can reach FocusChanged while the grid and its editors are being destroyed.
  disconnect(qApp, &QApplication::focusChanged, this, &TGrid::FocusChanged);
}

TGrid *TGrid::GridOf(QWidget *widget)
{
  // Accepts the grid itself or its viewport; any other widget, the editors included (their parent
  // is the viewport), gives null.
  if (auto *grid = qobject_cast<TGrid *>(widget))
    return grid;
  if (widget)
    if (auto *grid = qobject_cast<TGrid *>(widget->parentWidget()); grid && grid->viewport() == widget)
      return grid;
  return nullptr;
}

// ---- rows and cells

int TGrid::RowCount() const
{
  return m_model->rowCount();
}

int TGrid::AddRow()
{
  // Returns the new row's index.
  return m_model->AppendRows(1);
}

QString TGrid::GetCellText(int row, int column)
{
  // Not const: a cell past the end is created before it is read. Negative indexes give an empty
  // text.
  if (row < 0 || column < 0)
    return {};
  m_model->EnsureCell(row, column);
  return m_model->Text(row, column);
}

void TGrid::SetCellText(int row, int column, const QString &text)
{
  if (row < 0 || column < 0)
    return;
  m_model->SetText(row, column, text);
}

TcObject *TGrid::GetRowObject(int row) const
{
  return m_model->Object(row);
}

void TGrid::SetRowObject(int row, TcObject *object)
{
  m_model->SetObject(row, object);
}

void TGrid::Clear()
{
  // Forgetting the check cell matters because the row it pointed at is gone.
  setUpdatesEnabled(false);
  m_model->Clear();
  ForgetCheckCell();
  setUpdatesEnabled(true);
}

void TGrid::ForgetCheckCell()
{
  // (-1, -1) matches no cell, so the next boolean editor loads its state from the cell text.
  m_checkCell = QPoint(-1, -1);
  m_checkToggled = false;
}

void TGrid::SetItemIndex(int index)
{
  // The editor commits to the old row before the cursor moves. The cursor lands in column 0. An
  // index out of range clears the selection, and no editor appears because IsCellEditable rejects
  // that row.
  ShowCellEditor(false, false);
  if (index >= 0 && index < RowCount())
    selectRow(index);
  else
    clearSelection();
  const int previous = m_currentRow;
  m_currentColumn = 0;
  m_currentRow = index;
  RepaintRow(previous);
  RepaintRow(index);
  ShowCellEditor(true, false);
}

int TGrid::ItemIndex() const
{
  const QModelIndexList rows = selectionModel()->selectedRows();
  // The selection mode is single, so the first selected row is the only one.
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TGrid::DeleteSelected()
{
  ShowCellEditor(false, false);
  QList<int> rows;
  for (const QModelIndex &index : selectionModel()->selectedRows())
    rows.append(index.row());
  // Removing the highest row first keeps the lower indexes valid; for rows 2 and 5, row 5 goes
  // first, then row 2.
  std::sort(rows.begin(), rows.end(), std::greater<>());
  for (int row : std::as_const(rows))
    m_model->RemoveRow(row);
  // The rows below moved up: the check box state belonged to a row that is
  // gone or now stands elsewhere.
  ForgetCheckCell();
  // The cursor never points past the rows.
  if (m_currentRow >= RowCount())
    m_currentRow = RowCount() - 1;
  viewport()->update();
}

void TGrid::MakeVisible(int row)
{
  if (row >= 0 && row < RowCount())
    scrollTo(m_model->index(row, 0), QAbstractItemView::EnsureVisible);
}

// ---- columns

int TGrid::GetColumnCount() const
{
  return m_columns.GetCount();
}

TGridColumn *TGrid::GetColumn(int index)
{
  if (index < 0)
    return nullptr;
  // Creates and attaches every missing column up to index: on a grid with 1 column, GetColumn(3)
  // adds three. The new columns are not laid out here.
  while (m_columns.GetCount() <= index) {
    auto *column = new TGridColumn();
    column->Grid = this;
    m_columns.Add(column);
  }
  return m_columns.ItemAs<TGridColumn>(index);
}

void TGrid::SetColumnValues(int index, const QStringList &values)
{
  if (TGridColumn *column = GetColumn(index))
    column->Values = values;
}

void TGrid::LayOutColumns(int index)
{
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  // The model gets at least index + 1 columns. New sort directions start at -1, which makes a
  // column's first sort descending (see SortColumn).
  const int count = std::max(index + 1, GetColumnCount());
  m_model->SetColumnCount(count);
  while (m_sortDirections.size() < count)
    m_sortDirections.append(-1);
  const int viewColumns = m_model->columnCount();
  for (int i = 0; i < viewColumns; ++i) {
    TGridColumn *column = GetColumn(i);
    m_model->SetCaption(i, column->Name());
    // The last column gets no width here; the header's stretching last section fills the rest of
    // the view.
    if (i < viewColumns - 1)
      setColumnWidth(i, column->Width());
  }
  setUpdatesEnabled(updates);
}

// ---- settings

void TGrid::SetBooleanValues(const QString &pair)
{
  // For "Yes,No", field 0 "Yes" becomes the true text and field 1 "No" the false text.
  m_trueText = ExtractField(pair, u',', 0);
  m_falseText = ExtractField(pair, u',', 1);
}

void TGrid::SetImages(const QList<QPixmap> *images)
{
  m_images = images;
  // The check box editor draws from the same image list as the delegate.
  m_check->SetImages(images);
  viewport()->update();
}

void TGrid::SetBackgroundColor(const QColor &color)
{
  m_backgroundColor = color;
  QPalette p = palette();
  p.setColor(QPalette::Base, color);
  setPalette(p);
  viewport()->update();
}

// ---- validation

bool TGrid::ValidateRow(int row, bool showMessage)
{
  // Row -1 (no cursor) always passes.
  if (row == -1)
    return true;
  bool valid = true;
  QStringList required;
  // The message names every required column, filled or not; validity is lost at the first empty
  // one.
  for (int i = 0; i < GetColumnCount(); ++i) {
    TGridColumn *column = GetColumn(i);
    if (!column->Required)
      continue;
    required.append(u"'%1'"_s.arg(column->Name()));
    // Blanks count as text.
    if (valid && m_model->Text(row, i).isEmpty())
      valid = false;
  }
  if (!valid && showMessage)
    TcPrompt::Message(u"Values for the following columns are required: %1"_s.arg(required.join(u", "_s)),
                      TcPrompt::CaptionError, TePromptIcon::Warning, this);
  return valid;
}

bool TGrid::ValidateRows()
{
  // Stops at the first invalid row and shows no message.
  for (int row = 0; row < RowCount(); ++row)
    if (!ValidateRow(row, false))
      return false;
  return true;
}

// ---- editing

bool TGrid::IsCellEditable(int row) const
{
  // Judges the cursor column in the given row. Read-only mode refuses every cell; previous mode
  // allows only rows whose object is a TcData in the added state. A writable column is then
  // editable. A read-only column is editable only in an added row: editable when the row has no
  // definition, not when the definition has no field of that name, and otherwise when the field's
  // readonly attribute is empty, FALSE or modify, ignoring case.
  if (m_currentColumn < 0 || m_currentColumn >= GetColumnCount() || row < 0 || row >= RowCount())
    return false;
  const auto *data = dynamic_cast<const TcData *>(GetRowObject(row));
  const bool added = data && data->GetState() == edsAdded;
  if (m_readOnlyMode == egrReadOnly || (m_readOnlyMode == egrPrevious && !added))
    return false;
  const auto *column = m_columns.ItemAs<TGridColumn>(m_currentColumn);
  if (!column->ReadOnly)
    return true;
  if (!added)
    return false;
  const TcMetaData *definition = data->MetaData();
  if (!definition)
    return true;
  // The field is looked up by the column's metadata name when it has one, otherwise by its
  // caption.
  const QString name = column->MetaData ? column->MetaData->Name() : column->Name();
  const TcMetaData *field = definition->FindByKindAndNameDepth(KindSet({ekField}), name, 1);
  if (!field)
    return false;
  const QString readOnly = field->GetAttributeValue(u"readonly"_s);
  return readOnly.isEmpty() || readOnly.compare(u"FALSE", Qt::CaseInsensitive) == 0 ||
         readOnly.compare(u"modify", Qt::CaseInsensitive) == 0;
}

TcObject *TGrid::RowField(int row, TGridColumn *column, bool create) const
{
  // Returns null when the row has no object or the column has no metadata. create false only finds
  // an existing field; create true goes through ItemFor.
  TcObject *object = GetRowObject(row);
  if (!object || !column || !column->MetaData)
    return nullptr;
  // The row instance's own field definition of that name, so a field made
  // here is bound as reverse engineering binds it; else the column's node.
  const TcObject *key = column->MetaData;
  if (auto *data = dynamic_cast<TcData *>(object))
    if (TcMetaData *definition = data->MetaData())
      if (TcMetaData *field =
              definition->FindByKindAndNameDepth(KindSet({ekField}), column->MetaData->Name(), 1))
        key = field;
  if (!create) {
    if (auto *data = dynamic_cast<TcData *>(object))
      return data->FindItem(key);
    return object->FindByNameToDepth(key->Name(), 1);
  }
  return object->ItemFor(key);
}

void TGrid::PlaceEditor(QWidget *editor)
{
  const QRect cell = GetCellRect();
  // One pixel inside the cell, so the delegate's frame stays visible; never smaller than 1 by 1,
  // even for the empty rectangle of an invalid cursor.
  editor->setGeometry(cell.left() + 1, cell.top() + 1, std::max(1, cell.width() - 1),
                      std::max(1, cell.height() - 1));
}

void TGrid::ApplyCharCase(QLineEdit *edit, quint8 charCase)
{
  const QString text = edit->text();
  const QString cased = InCase(text, charCase);
  // The text is set only when the case really changes, and the cursor is put back where it was.
  if (cased != text) {
    const int cursor = edit->cursorPosition();
    edit->setText(cased);
    edit->setCursorPosition(cursor);
  }
}

void TGrid::ShowCellEditor(bool show, bool load)
{
  // show places the editor for the column's kind over the cursor cell; load forces a boolean cell
  // to reread its state from the text. Hiding commits only when an editor is showing. In both
  // cases, a read-only column hands focus back to the grid unless the call is loading.
  const bool validColumn = m_currentColumn >= 0 && m_currentColumn < GetColumnCount();
  TGridColumn *column = validColumn ? GetColumn(m_currentColumn) : nullptr;
  if (show) {
    if (column && IsCellEditable(m_currentRow)) {
      const QString text = m_model->Text(m_currentRow, m_currentColumn);
      QWidget *editor = nullptr;
      switch (column->Kind) {
      case egdString:
      case egdNumber:
        m_loadedText = text;
        m_edit->setText(text);
        // 32767 is QLineEdit's default maximum length, used when the column sets no limit.
        m_edit->setMaxLength(column->MaxLength > 0 ? column->MaxLength : 32767);
        ApplyCharCase(m_edit, column->CharCase);
        editor = m_edit;
        break;
      case egdBoolean:
        // A state loaded for another cell is never shown here.
        if (load || m_checkCell != QPoint(m_currentColumn, m_currentRow)) {
          m_check->SetState(text.compare(m_trueText, Qt::CaseInsensitive) == 0);
          m_checkToggled = false;
        }
        // Remembers which cell the check box state belongs to, so a Space toggle and a later
        // showing on the same cell keep it.
        m_checkCell = QPoint(m_currentColumn, m_currentRow);
        m_check->SetStateImages(column->StateImage(0), column->StateImage(1));
        m_check->SetColor(m_selectionColor);
        editor = m_check;
        break;
      case egdDictionary:
        m_combo->SetColor(m_selectionColor);
        m_combo->SetCharCase(column->CharCase);
        m_combo->SetItems(column->Values);
        m_combo->SetText(text);
        m_loadedText = text;
        editor = m_combo;
        break;
      default:
        break;
      }
      if (editor) {
        PlaceEditor(editor);
        if (editor == m_edit) {
          // The editor's base colour matches the cursor cell's fill.
          QPalette palette = m_edit->palette();
          palette.setColor(QPalette::Base, m_selectionColor);
          m_edit->setPalette(palette);
        }
        editor->show();
        editor->raise();
        if (editor == m_edit)
          m_edit->setFocus();
        else if (editor == m_combo)
          m_combo->SetFocus();
        m_editing = true;
        // The commit writes to this column even when m_currentColumn has moved on since.
        m_editingColumn = m_currentColumn;
      }
    }
  } else if (m_editing) {
    CommitEditor();
  }
  if (column && column->ReadOnly && !load)
    setFocus();
}

void TGrid::CommitEditor()
{
  // The flags are cleared first, so any hide request that arrives during the commit finds nothing
  // left to commit.
  m_editing = false;
  const int columnIndex = m_editingColumn;
  m_editingColumn = -1;
  if (columnIndex < 0 || columnIndex >= GetColumnCount())
    return;
  TGridColumn *column = GetColumn(columnIndex);
  QString value;
  QWidget *editor = nullptr;
  // Only what the user changed is written: a check box shown on an empty
  // cell, or a text passed through, leaves the row as it was.
  bool changed = false;
  switch (column->Kind) {
  case egdString:
  case egdNumber:
    value = m_edit->text();
    changed = value != m_loadedText;
    editor = m_edit;
    break;
  case egdBoolean:
    value = BooleanText(m_check->State());
    changed = m_checkToggled;
    // Written once: showing the box again on this cell is no new toggle.
    m_checkToggled = false;
    editor = m_check;
    break;
  case egdDictionary:
    value = m_combo->GetText();
    changed = value != m_loadedText;
    // An open drop-down list is closed along with its combo box.
    if (m_combo->IsDroppedDown())
      m_combo->List()->hide();
    editor = m_combo;
    break;
  default:
    return;
  }
  // Keep the focus inside the grid while the focused editor goes away.
  if (editor->isAncestorOf(QApplication::focusWidget()) || editor == QApplication::focusWidget() ||
      (m_combo->List()->hasFocus() && editor == m_combo)) {
    // m_internalFocus makes FocusChanged ignore this move, so it neither commits again nor reopens
    // the editor.
    m_internalFocus = true;
    setFocus();
    m_internalFocus = false;
  }
  editor->hide();
  const int row = m_currentRow;
  // Nothing is written when the value is unchanged or the cursor is off the rows.
  if (!changed || row < 0 || row >= RowCount())
    return;
  SetCellText(row, columnIndex, value);
  // A field is created only for a non-empty value; clearing a cell that has no field creates none.
  // A row with no object or metadata changes only its cell text, and OnChangeValue does not fire.
  TcObject *field = RowField(row, column, !value.isEmpty());
  if (field && field->GetValue() != value) {
    field->SetValue(value);
    // The cell shows what the instance holds (the definition may format it).
    SetCellText(row, columnIndex, field->GetValue());
    if (OnChangeValue)
      OnChangeValue(this);
  }
}

QRect TGrid::GetCellRect() const
{
  // An out-of-range cursor gives an empty rectangle.
  if (m_currentColumn < 0 || m_currentColumn >= m_model->columnCount() || m_currentRow < 0 ||
      m_currentRow >= RowCount())
    return {};
  return visualRect(m_model->index(m_currentRow, m_currentColumn));
}

QPoint TGrid::HitTest(int x, int y) const
{
  // The point is (column, row); anywhere outside a cell gives (-1, -1).
  const int row = rowAt(y);
  const int column = columnAt(x);
  if (row < 0 || column < 0)
    return {-1, -1};
  return {column, row};
}

QString TGrid::GetPositionText() const
{
  return QString::asprintf(" Line %d, Column %d", m_currentRow + 1, m_currentColumn + 1);
}

int TGrid::VisibleRowCount() const
{
  // The pitch is at least the default row height. A 200-pixel viewport with a 20-pixel pitch gives
  // 10 rows; never fewer than 1.
  const int pitch = std::max(m_rowHeight, verticalHeader()->defaultSectionSize());
  return pitch > 0 ? std::max(1, viewport()->height() / pitch) : 1;
}

QRect TGrid::GetRowsArea() const
{
  const int first = rowAt(0);
  // The top of the first visible row; it is negative when that row is partly scrolled out of view.
  const int top = first >= 0 ? rowViewportPosition(first) : 0;
  const int pitch = std::max(m_rowHeight, verticalHeader()->defaultSectionSize());
  return {0, top, viewport()->width(), VisibleRowCount() * pitch};
}

void TGrid::RepositionEditor()
{
  // The editors live in the viewport, so after a scroll or a column change the one showing must
  // follow its cell.
  if (m_edit->isVisible())
    PlaceEditor(m_edit);
  else if (m_combo->isVisible())
    PlaceEditor(m_combo);
  else if (m_check->isVisible())
    PlaceEditor(m_check);
}

void TGrid::scrollContentsBy(int dx, int dy)
{
  QTableView::scrollContentsBy(dx, dy);
  RepositionEditor();
}

void TGrid::RepaintRow(int row)
{
  if (row < 0 || row >= RowCount())
    return;
  // Repaints only that row's strip of the viewport.
  viewport()->update(QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)));
}

void TGrid::ScrollToColumn(int column)
{
  if (m_currentRow >= 0 && m_currentRow < RowCount() && column >= 0 && column < m_model->columnCount())
    scrollTo(m_model->index(m_currentRow, column), QAbstractItemView::EnsureVisible);
}

// ---- keys

bool TGrid::GridKeyDown(int key)
{
  try {
    // Returns true when the grid handled the key. The early checks catch keys that cannot move
    // from the first or last row or column; Up on row 0 is not among them and simply clamps to row
    // 0.
    const int lastRow = RowCount() - 1;
    const int lastColumn = m_model->columnCount() - 1;
    int row = m_currentRow;
    int column = m_currentColumn;
    // Keys that cannot move.
    if (((key == Qt::Key_PageUp || key == Qt::Key_Home) && row == 0) ||
        ((key == Qt::Key_PageDown || key == Qt::Key_End || key == Qt::Key_Down) && row == lastRow) ||
        (key == Qt::Key_Left && column == 0) || (key == Qt::Key_Right && column == lastColumn))
      return false;
    const bool vertical = IsVerticalKey(key);
    // The value being typed counts: the editor commits before the row is
    // judged, as a click on another row does.
    if (vertical) {
      ShowCellEditor(false, false);
      if (!ValidateRow(m_currentRow, true)) {
        ShowCellEditor(true, false);
        return true;
      }
    }
    const int code = KeyCode(key);
    // Space on a boolean column loads the check state from the cell text if the box last belonged
    // to another cell, then toggles it. The box is shown with load false, so the toggled state
    // survives until the commit writes it.
    if (key == Qt::Key_Space && IsBooleanColumn(this, m_currentColumn)) {
      if (m_checkCell != QPoint(m_currentColumn, m_currentRow)) {
        m_check->SetState(
            m_model->Text(m_currentRow, m_currentColumn).compare(m_trueText, Qt::CaseInsensitive) == 0);
        m_checkCell = QPoint(m_currentColumn, m_currentRow);
      }
      m_check->SetState(!m_check->State());
      m_checkToggled = true;
    }
    // Every other navigation key hides and commits the editor before the cursor moves.
    if (code != 0)
      ShowCellEditor(key == Qt::Key_Space, false);
    switch (key) {
    case Qt::Key_Home:
      row = 0;
      break;
    case Qt::Key_End:
      row = lastRow;
      break;
    case Qt::Key_PageUp:
      row = std::max(row - VisibleRowCount(), 0);
      break;
    case Qt::Key_PageDown:
      row = std::min(row + VisibleRowCount(), lastRow);
      break;
    case Qt::Key_Up:
      row = std::max(row - 1, 0);
      break;
    case Qt::Key_Down:
      row = std::min(row + 1, lastRow);
      break;
    case Qt::Key_Right:
      column = std::min(column + 1, lastColumn);
      break;
    case Qt::Key_Left:
      column = std::max(column - 1, 0);
      break;
    default:
      break;
    }
    // A non-navigation key leaves the cursor alone and goes back to the caller.
    if (code == 0 || row < 0 || row > lastRow)
      return false;
    const int previous = m_currentRow;
    m_currentRow = row;
    m_currentColumn = std::max(column, 0);
    RepaintRow(previous);
    RepaintRow(row);
    if (vertical) {
      selectRow(row);
      MakeVisible(row);
    }
    // Moving loads the new cell's state afresh; after Space, load is false so the toggle is kept.
    ShowCellEditor(true, key != Qt::Key_Space);
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
      ScrollToColumn(m_currentColumn);
      RepositionEditor();
    }
    if (OnDisplayMessage)
      OnDisplayMessage(this, GetPositionText());
    return true;
  } catch (...) {
    // A key never lets a failure out.
    return true;
  }
}

bool TGrid::EditorKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
  // Alt combinations and keys pressed while the combo box list is open stay with the editor.
  if ((modifiers & Qt::AltModifier) || m_combo->IsDroppedDown())
    return false;
  switch (key) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    // Enter reaches the grid and changes nothing.
    return true;
  case Qt::Key_Home:
  case Qt::Key_End:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Up:
  case Qt::Key_Down:
    return GridKeyDown(key);
  default:
    return false;
  }
}

bool TGrid::EditorKeyPress(const QString &text)
{
  // Returning false rejects the typed text. Control characters below 32 always pass, and allowed
  // characters are matched ignoring case: with AllowedChars "0123456789", "a" is rejected and
  // Backspace passes.
  if (text.isEmpty() || m_currentColumn < 0 || m_currentColumn >= GetColumnCount())
    return true;
  const QString &allowed = GetColumn(m_currentColumn)->AllowedChars;
  if (allowed.isEmpty())
    return true;
  for (const QChar c : text)
    if (c.unicode() >= 32 && !allowed.contains(c, Qt::CaseInsensitive))
      return false;
  return true;
}

void TGrid::keyPressEvent(QKeyEvent *event)
{
  // Navigation keys and Enter are accepted even when GridKeyDown did not move the cursor, so
  // QTableView's own navigation never acts on them.
  if (GridKeyDown(event->key()) || KeyCode(event->key()) != 0 || event->key() == Qt::Key_Return ||
      event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

// ---- mouse

void TGrid::GridMouseDown(Qt::MouseButton, const QPoint &position)
{
  const QPoint hit = HitTest(position.x(), position.y());
  const int oldRow = m_currentRow;
  bool toggled = false;
  // Clicking another row first commits and validates the current one; a failure brings the editor
  // back and the cursor stays put. A click outside every cell leaves the cursor in place but still
  // reopens the editor.
  if (hit.y() >= 0 && m_currentRow >= 0 && hit.y() != m_currentRow) {
    ShowCellEditor(false, false);
    if (!ValidateRow(m_currentRow, true)) {
      ShowCellEditor(true, false);
      return;
    }
  }
  ShowCellEditor(false, false);
  if (hit.x() >= 0 && hit.y() >= 0) {
    m_currentColumn = hit.x();
    m_currentRow = hit.y();
    selectRow(hit.y());
    // A click toggles a check-box cell the row lets the user edit; a cell
    // that would not take the value keeps showing what the row holds.
    if (IsBooleanColumn(this, m_currentColumn) && !GetColumn(m_currentColumn)->ReadOnly &&
        IsCellEditable(m_currentRow)) {
      toggled = true;
      const QString text = m_model->Text(m_currentRow, m_currentColumn);
      // The click flips the cell text itself. The editor then loads that new text (load true),
      // which resets m_checkToggled, so the toggled flag is set after it to make the commit write
      // the value.
      SetCellText(m_currentRow, m_currentColumn,
                  text.compare(m_trueText, Qt::CaseInsensitive) == 0 ? m_falseText : m_trueText);
    }
  }
  if (oldRow != m_currentRow)
    RepaintRow(oldRow);
  RepaintRow(m_currentRow);
  ShowCellEditor(true, true);
  if (toggled)
    m_checkToggled = true;
  if (OnDisplayMessage)
    OnDisplayMessage(this, GetPositionText());
}

void TGrid::mousePressEvent(QMouseEvent *event)
{
  // The grid takes focus before the click is handled; a double click goes straight to the click
  // handling.
  setFocus();
  GridMouseDown(event->button(), event->position().toPoint());
  event->accept();
}

void TGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
  GridMouseDown(event->button(), event->position().toPoint());
  event->accept();
}

void TGrid::mouseMoveEvent(QMouseEvent *event)
{
  // No drag selection: the cursor moves by clicks and keys only.
  event->accept();
}

void TGrid::contextMenuEvent(QContextMenuEvent *event)
{
  // The cursor moves to the clicked cell before the context menu opens.
  GridMouseDown(Qt::LeftButton, event->pos());
  QTableView::contextMenuEvent(event);
}

void TGrid::FocusChanged(QWidget *old, QWidget *now)
{
  if (m_internalFocus)
    return;
  // Inside means the grid or any widget below it, the editors included. Leaving the grid commits
  // the editor; entering it shows the editor again.
  const auto inside = [this](QWidget *widget) { return widget && (widget == this || isAncestorOf(widget)); };
  if (inside(old) && !inside(now))
    ShowCellEditor(false, false);
  else if (!inside(old) && inside(now))
    ShowCellEditor(true, false);
}

bool TGrid::eventFilter(QObject *watched, QEvent *event)
{
  if (watched == m_edit && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    // Returning true swallows the key; false lets the line edit handle it.
    if (EditorKeyDown(key->key(), key->modifiers()))
      return true;
    if (!EditorKeyPress(key->text()))
      return true;
    return false;
  }
  return QTableView::eventFilter(watched, event);
}

// ---- sorting and header tracking

void TGrid::SortColumn(int column)
{
  if (column < 0 || column >= m_model->columnCount())
    return;
  ShowCellEditor(false, false);
  m_sortedColumn = column;
  while (m_sortDirections.size() <= column)
    m_sortDirections.append(-1);
  // Each column keeps a direction that flips after every sort: the initial -1 sorts descending
  // (order > 0 first), the next click ascending. Number columns compare numerically through
  // CompareGridCells.
  const bool ascending = m_sortDirections.at(column) > 0;
  const bool numeric = column < GetColumnCount() && GetColumn(column)->Kind == egdNumber;
  // Rows move during the sort, so the check box state no longer matches its cell.
  ForgetCheckCell();
  m_model->Sort([&](const TsGridRow &a, const TsGridRow &b) {
    const QString x = a.Texts.value(column);
    const QString y = b.Texts.value(column);
    const int order = CompareGridCells(x, y, numeric);
    return ascending ? order < 0 : order > 0;
  });
  m_sortDirections[column] = -m_sortDirections.at(column);
  viewport()->update();
}

void TGrid::DoBeginColumnResize(int column, int width)
{
  if (OnBeginColumnResize)
    OnBeginColumnResize(this, column, width);
}

void TGrid::DoColumnResize(int column, int width)
{
  if (OnColumnResize)
    OnColumnResize(this, column, width);
}

void TGrid::DoEndColumnResize(int column, int width)
{
  // At the end of a drag the editor commits, and SetWidth stores the width in the column, which
  // lays the columns out again.
  ShowCellEditor(false, false);
  if (OnEndColumnResize)
    OnEndColumnResize(this, column, width);
  if (TGridColumn *description = GetColumn(column))
    description->SetWidth(width);
  viewport()->update();
}
