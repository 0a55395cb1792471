/*
 * Shows a query's result in a table and lets the user edit single cells. Open runs a statement or
 * an OPENSCHEMA request on the connection into m_recordset and, for a synchronous or an
 * asynchronous run, builds the columns. FetchPage then reads rows into the model one page at a
 * time, as scrolling or keys come near the end. The grid keeps its own cell cursor (m_cellRow,
 * m_cellColumn), apart from the view's row selection; the delegate colours cells by it, and
 * sorting, keys and clicks move it. EditCurrentCell shows a value editor from a factory and writes
 * accepted text back through WriteCell. Nested event loops and dialogs can destroy the grid, so
 * each method that runs one checks a TcLifeGuard afterwards.
 */
#include "ui/ResultGrid.h"

#include "engine/running/Connection.h"
#include "engine/running/LifeGuard.h"
#include "foundation/DataStream.h"
#include "foundation/TokenStream.h"
#include "platform/Exception.h"
#include "platform/ado/AdoConnection.h"
#include "ui/HeaderTracking.h"
#include "ui/Prompt.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <cmath>
#include <exception>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// One factory is shared by every grid, built on first use. A grid's own m_editorFactory takes
// precedence over it in EditCurrentCell.
TcCellValueEditorFactory &GlobalEditorFactory()
{
  static TcCellValueEditorFactory factory;
  return factory;
}

// Draws every cell of the grid: fill, text and a thin frame, coloured by the
// cell cursor and the sorted column.
class TcDBListViewDelegate final : public QStyledItemDelegate
{
public:
  explicit TcDBListViewDelegate(TDBListView *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

  // A cell lying wholly left of the viewport's origin is not drawn. The current cell gets the
  // selection colour and a grey frame. A cell of the sorted column gets a frame in its own fill
  // colour, so no grid line shows, and its text may reach the frame. Any other cell gets the
  // current-line or the background colour.
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
  {
    const QRect rect = option.rect;
    if (rect.right() <= 0)
      return;
    const bool currentRow = index.row() == m_grid->CellRow();
    const bool currentCell = currentRow && index.column() == m_grid->CellColumn();
    const bool sorted = index.column() == m_grid->SortedColumn();
    QColor fill;
    QColor frame;
    // The clip starts one pixel in, so the text cannot paint over the frame's left and top lines.
    QRect clip = rect.adjusted(1, 1, 0, 0);
    if (currentCell) {
      fill = m_grid->SelectionColor();
      frame = QColor(176, 176, 176);
    } else if (sorted) {
      fill = currentRow ? m_grid->CurrentLineColor() : m_grid->SelectedColumnColor();
      frame = fill;
      clip = rect;
    } else {
      fill = currentRow ? m_grid->CurrentLineColor() : m_grid->BackgroundColor();
      frame = QColor(192, 192, 192);
    }
    painter->save();
    painter->fillRect(rect, fill);
    QString text = index.data(Qt::DisplayRole).toString();
    // NUL characters in a value are drawn as blanks.
    text.replace(QChar(0), QLatin1Char(' '));
    painter->setClipRect(clip);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    // The frame is drawn after the text and without the clip, so it always sits on top.
    painter->setClipping(false);
    painter->setPen(frame);
    painter->drawRect(rect.adjusted(0, 0, 0, 0));
    painter->restore();
  }

private:
  TDBListView *m_grid;
};

// These are the provider's error descriptions, or empty text when there is no connection.
QString ProviderErrorText(AdoConnection *connection)
{
  return connection ? connection->Errors().Descriptions() : QString();
}

} // namespace

// This replaces the shared factory for every grid that has no factory of its own, including grids
// that already exist.
void TDBListView::SetCellValueEditorFactory(TcCellValueEditorFactory factory)
{
  GlobalEditorFactory() = std::move(factory);
}

// The model is a child of the view. Editing goes only through EditCurrentCell's dialog, never the
// view's own editors. The header's clicks sort, and TcHeaderTracking forwards the start, the steps
// and the end of each column resize.
TDBListView::TDBListView(QWidget *parent)
    : QTableView(parent), m_model(new TcDBListViewModel(this)),
      m_backgroundColor(palette().color(QPalette::Base)), m_selectedColumnColor(Qt::white),
      m_selectionColor(192, 192, 192), m_currentLineColor(128, 128, 128)
{
  setModel(m_model);
  setItemDelegate(new TcDBListViewDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  setSortingEnabled(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows have a fixed height of one font line plus 4 pixels, which VisibleRows divides by.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  // The character width is remembered so that a later font change can scale the column widths in
  // proportion (see changeEvent).
  m_charWidth = CharWidth();
  QHeaderView *header = horizontalHeader();
  header->setStretchLastSection(true);
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  connect(header, &QHeaderView::sectionClicked, this, &TDBListView::SortColumn);
  new TcHeaderTracking(
      header, [this](int column, int width) { DoBeginColumnResize(column, width); },
      [this](int column, int width) { DoColumnResize(column, width); },
      [this](int column, int width) { DoEndColumnResize(column, width); });
}

TDBListView::~TDBListView()
{
  // The grid stops taking the connection's signals before the recordset is closed.
  if (m_connection)
    disconnect(m_connection, nullptr, this, nullptr);
  CloseRecordset();
}

void TDBListView::ClearColumnSettings()
{
  m_columnSettings.FreeAll();
}

// The list grows on demand, so any non-negative index is valid. Asking for index 5 in an empty
// list creates entries 0 to 5. A negative index gives null.
TcDBListViewColumn *TDBListView::GetColumnSettings(int index)
{
  if (index < 0)
    return nullptr;
  while (m_columnSettings.GetCount() <= index)
    m_columnSettings.Add(new TcDBListViewColumn());
  return m_columnSettings.ItemAs<TcDBListViewColumn>(index);
}

void TDBListView::SetColumnCaption(int index, const QString &caption)
{
  if (TcDBListViewColumn *settings = GetColumnSettings(index))
    settings->SetName(caption);
}

// The width is stored in pixels. Fixed makes BuildColumns keep the settings' name and data kind,
// as long as the name is not empty.
void TDBListView::SetColumnWidthChars(int index, int chars)
{
  if (TcDBListViewColumn *settings = GetColumnSettings(index)) {
    settings->Width = chars * CharWidth();
    settings->Fixed = true;
  }
}

void TDBListView::SetTextColor(const QColor &color)
{
  if (!color.isValid())
    return;
  QPalette colors = palette();
  colors.setColor(QPalette::Text, color);
  setPalette(colors);
  viewport()->update();
}

QColor TDBListView::TextColor() const
{
  return palette().color(QPalette::Text);
}

void TDBListView::changeEvent(QEvent *event)
{
  QTableView::changeEvent(event);
  if (event->type() != QEvent::FontChange)
    return;
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  const int charWidth = CharWidth();
  // A width that is unknown or unchanged is only recorded, with nothing to scale.
  if (m_charWidth <= 0 || charWidth <= 0 || charWidth == m_charWidth) {
    m_charWidth = charWidth;
    return;
  }
  // For example, a change of character width from 7 to 9 pixels turns a 140 pixel column into
  // lround(140 * 9 / 7) = 180 pixels. Stored widths of -1, which are still unset, are left alone.
  const auto scaled = [&](int width) { return int(std::lround(double(width) * charWidth / m_charWidth)); };
  for (int i = 0; i < m_columnSettings.GetCount(); ++i)
    if (TcDBListViewColumn *settings = GetColumnSettings(i); settings->Width > 0)
      settings->Width = scaled(settings->Width);
  for (int i = 0; i < m_model->columnCount(); ++i)
    setColumnWidth(i, scaled(columnWidth(i)));
  m_charWidth = charWidth;
}

int TDBListView::CharWidth() const
{
  return fontMetrics().horizontalAdvance(QLatin1Char('H'));
}

int TDBListView::VisibleRows() const
{
  const int height = verticalHeader()->defaultSectionSize();
  // The result is never below 1. For example, a 200 pixel viewport with 20 pixel rows gives 10.
  return height > 0 ? std::max(1, viewport()->height() / height) : 1;
}

void TDBListView::CloseRecordset()
{
  if (m_recordset) {
    try {
      // An open or still running recordset is cancelled before it is closed. Any failure is
      // swallowed, so the pointer is always dropped, on reopen as in the destructor.
      if (m_recordset->State() != adStateClosed) {
        m_recordset->Cancel();
        m_recordset->Close();
      }
    } catch (...) {
      // A failing close leaves nothing to do.
    }
  }
  m_recordset.reset();
}

void TDBListView::Clear()
{
  m_model->ClearRows();
  m_cellColumn = m_cellRow = -1;
  CloseRecordset();
}

void TDBListView::ShowErrors(const QString &text)
{
  // Empty text shows nothing. When the connection reports itself lost, the lost-connection message
  // is added on a line of its own.
  if (text.isEmpty())
    return;
  QString message = u"An error occured while executing the SQL Statement:\n"_s + text;
  if (m_connection && m_connection->Lost())
    message += (message.endsWith(u'\n') ? QString() : u"\n"_s) + ConnectionLostMessage;
  TcPrompt::SqlError(message, this);
}

// This shows the provider's errors, or the given failure when the provider has none. It then
// clears the connection's error list, so the next report holds only new errors.
void TDBListView::ReportOpenFailure(const QString &failure)
{
  QString text = ProviderErrorText(m_connection);
  // A failure of our own (no provider error) is shown too, not swallowed.
  if (text.isEmpty() && !failure.isEmpty())
    text = failure + QLatin1Char('\n');
  ShowErrors(text);
  if (m_connection)
    m_connection->Errors().Clear();
}

// Clears the rows and closes the previous result first. Without a connection, that and recording
// sql is all it does.
void TDBListView::Open(const QString &sql)
{
  // self turns false once the grid is gone. Every nested event loop and every prompt below is
  // followed by a test of it and an immediate return, with no member touched.
  const TcLifeGuard self(this);
  // This counts only the time spent inside prompted during this one Open.
  m_openPromptMs = 0;
  // A message box waits for the user; that wait is no part of the run.
  const auto prompted = [this, &self](const std::function<void()> &show) {
    QElapsedTimer waited;
    waited.start();
    show();
    if (self)
      m_openPromptMs += waited.elapsed();
  };
  m_model->ClearRows();
  CloseRecordset();
  if (m_connection) {
    // When the same statement returns as many fields as there are columns, the existing columns
    // and their widths are kept (see below).
    const bool sameSql = sql == m_lastSql;
    m_sortedColumn = -1;
    m_cellColumn = m_cellRow = -1;
    m_asyncDone = false;
    m_stopRequested = false;
    QMetaObject::Connection completion;
    try {
      // A statement starting with OPENSCHEMA opens a read-only schema rowset. Its number is taken
      // from the current token after Match(etkString); a missing or non-integer token opens
      // nothing, and the grid stays empty.
      if (sql.left(10).trimmed().toUpper() == QLatin1String("OPENSCHEMA")) {
        m_isUpdatable = false;
        TcTokenStream tokens(sql);
        int schema = -1;
        if (!tokens.AtEnd()) {
          tokens.Match(etkString);
          if (!tokens.AtEnd()) {
            bool ok = false;
            schema = tokens.Current().Text.toInt(&ok);
            if (!ok)
              schema = -1;
          }
        }
        if (schema != -1)
          m_recordset =
              m_connection->OpenSchema(schema, QVariantList{QVariant(), QVariant(), QVariant(), QVariant()});
      } else {
        m_recordset = std::make_shared<AdoRecordset>();
        m_recordset->SetCursorLocation(adUseClient);
        const int options = adCmdText | (m_isAsynchronous ? adAsyncExecute : 0);
        // The completion is connected before Open, so a completion raised while Open runs still
        // sets m_asyncDone.
        if (m_isAsynchronous)
          completion = connect(m_connection, &AdoConnection::ExecuteComplete, this,
                               [this](qlonglong, int, AdoRecordset *) { m_asyncDone = true; });
        // An updatable grid asks for a dynamic, optimistic cursor; any other grid asks for a
        // static, read-only one.
        if (m_isUpdatable) {
          m_recordset->Open(sql, *m_connection, adOpenDynamic, adLockOptimistic, options);
        } else {
          m_recordset->Open(sql, *m_connection, adOpenStatic, adLockReadOnly, options);
        }
        if (m_isAsynchronous) {
          // The completion wakes the loop at once; the tick at least every 20 ms.
          QTimer tick;
          tick.start(20);
          while (!m_asyncDone && !m_stopRequested) {
            // PumpEvents returning false means the grid is gone, so Open leaves at once.
            if (!self.PumpEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents))
              return;
          }
          disconnect(completion);
          // After Stop the connection has been cancelled, so the run is not waited for.
          if (!m_stopRequested)
            m_recordset->WaitForCompletion();
        }
        // The grid falls back to read-only when the recordset cannot update or give bookmarks;
        // WriteCell needs both. Later Opens then use read-only cursors until the flag is set
        // again.
        if (m_isUpdatable && !m_stopRequested)
          m_isUpdatable = m_recordset->Supports(adUpdate | adBookmark);
      }
      if (m_stopRequested) {
        CloseRecordset();
        prompted([this] {
          TcPrompt::Message(u"Execution stopped by User."_s, TcPrompt::CaptionInformation,
                            TePromptIcon::Warning, this);
        });
        if (!self)
          return;
      } else if (m_recordset && (m_recordset->State() & adStateOpen)) {
        // For example, rerunning the same statement that yields 3 fields on a grid with 3 columns
        // keeps the columns. A different statement, or another field count, rebuilds them.
        if (!(sameSql && m_recordset->Fields().Count() == m_model->columnCount()))
          BuildColumns();
        FetchPage();
      }
    } catch (const std::exception &error) {
      // The completion handler is dropped on failure too, so a later run cannot trigger a stale
      // handler.
      if (completion)
        disconnect(completion);
      if (!self)
        return;
      const auto *own = dynamic_cast<const TcException *>(&error);
      // The message of the code's own exception is used when there is one; otherwise the library's
      // what() text, read as local 8-bit.
      const QString failure = own ? own->Message() : QString::fromLocal8Bit(error.what());
      prompted([this, &failure] { ReportOpenFailure(failure); });
      if (!self)
        return;
    }
  }
  // The statement is recorded even after a failure, because WriteCell reloads with it and the next
  // Open compares against it. The early returns skip this line.
  m_lastSql = sql;
}

void TDBListView::BuildColumns()
{
  AdoFields &fields = m_recordset->Fields();
  QStringList captions;
  std::vector<quint8> kinds;
  const int charWidth = CharWidth();
  for (int i = 0; i < fields.Count(); ++i) {
    AdoField &field = fields.Item(i);
    TcDBListViewColumn *settings = GetColumnSettings(i);
    // A column whose settings are not fixed, or have no name, takes the field's name and data
    // kind.
    if (!settings->Fixed || settings->Name().isEmpty()) {
      settings->SetName(field.Name());
      settings->DataKind = ResultColumnDataKind(field.Type(), field.Precision(), field.NumericScale());
    }
    if (settings->Width == -1) {
      // An unset width (-1) becomes the largest of the type's display width, the defined size, the
      // name's length and the date-time text width, capped at 40 characters. For example, a
      // varchar(100) field gives min(40, 100) * 7 = 280 pixels when a character is 7 pixels wide.
      const qlonglong chars =
          std::max<qlonglong>({qlonglong(AdoTypeDisplayWidth(field.Type())), field.DefinedSize(),
                               qlonglong(field.Name().size()), qlonglong(DateTimeTextWidth(field.Type()))});
      settings->Width = int(std::min<qlonglong>(40, chars)) * charWidth;
    }
    captions.append(settings->Name());
    kinds.push_back(settings->DataKind);
  }
  m_model->SetColumns(captions, kinds);
  // Every column's sort tag starts at 1 again for the new result.
  m_sortTags.assign(size_t(fields.Count()), 1);
  for (int i = 0; i < fields.Count(); ++i)
    setColumnWidth(i, GetColumnSettings(i)->Width);
}

bool TDBListView::FetchPage()
{
  // There is nothing to read without an open result. The return value is the model's; the End key
  // loops while it is true.
  if (!m_recordset || !(m_recordset->State() & adStateOpen))
    return false;
  TcBusyCursor busy(TcBusyCursor::Kind::AppStart);
  try {
    return m_model->FetchPage(m_recordset.get());
  } catch (const std::exception &error) {
    // The rows read so far stay; the result is closed so that scrolling does
    // not ask again.
    busy.Release();
    const auto *own = dynamic_cast<const TcException *>(&error);
    const QString failure = own ? own->Message() : QString::fromLocal8Bit(error.what());
    CloseRecordset();
    ReportOpenFailure(failure);
    return false;
  }
}

bool TDBListView::RefreshRows()
{
  m_model->ClearRows();
  m_cellColumn = m_cellRow = -1;
  return FetchPage();
}

void TDBListView::FetchIfNearEnd()
{
  // A page is read when fewer than PageSize rows remain from the top visible row down. With an
  // empty grid, rowAt gives -1, which is treated as row 0.
  const int top = std::max(0, rowAt(0));
  if (m_model->rowCount() - top < TcDBListViewModel::PageSize)
    FetchPage();
}

void TDBListView::scrollContentsBy(int dx, int dy)
{
  QTableView::scrollContentsBy(dx, dy);
  // Only vertical scrolling can bring the end of the rows near.
  if (dy != 0)
    FetchIfNearEnd();
}

void TDBListView::Stop()
{
  // The flag ends Open's wait loop. The connection is cancelled only for an asynchronous run,
  // because a synchronous Open has already returned.
  m_stopRequested = true;
  if (m_isAsynchronous && m_connection)
    m_connection->Cancel();
}

QString TDBListView::ReadOnlyReason() const
{
  // The text is empty when the grid is updatable or holds no result. Otherwise it is the
  // recordset's reason for refusing updates.
  if (m_isUpdatable || !m_recordset)
    return {};
  try {
    return m_recordset->UpdateRefusal();
  } catch (...) {
    // A failing catalogue read says nothing more than the refusal itself.
    return {};
  }
}

bool TDBListView::ColumnUpdatable(int column) const
{
  if (!m_isUpdatable || !m_recordset)
    return false;
  try {
    return m_recordset->FieldUpdatable(column);
  } catch (...) {
    return false;
  }
}

QString TDBListView::GetCellText() const
{
  if (m_cellRow < 0 || m_cellColumn < 0)
    return {};
  return m_model->Text(m_cellRow, m_cellColumn);
}

void TDBListView::SetTextAtCell(const QString &text)
{
  if (m_cellRow >= 0 && m_cellColumn >= 0)
    m_model->SetText(m_cellRow, m_cellColumn, text);
}

// Note the order of the result: x is the column and y the row. A point outside every cell gives
// (-1, -1).
QPoint TDBListView::CellAt(int x, int y) const
{
  const int row = rowAt(y);
  const int column = columnAt(x);
  if (row < 0 || column < 0)
    return {-1, -1};
  return {column, row};
}

void TDBListView::RepaintRow(int row)
{
  if (row < 0 || row >= m_model->rowCount())
    return;
  viewport()->update(QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)));
}

void TDBListView::ShowCellStatus()
{
  if (OnDisplayMessage)
    OnDisplayMessage(this, QString::asprintf(" Line %d, Column %d", m_cellRow + 1, m_cellColumn + 1));
}

void TDBListView::SetCurrentCell(int column, int row)
{
  // Out-of-range cells are ignored. Only the old and the new row are repainted, since the
  // delegate's colours depend on m_cellRow alone.
  if (column < 0 || row < 0 || row >= m_model->rowCount() || column >= m_model->columnCount())
    return;
  const int previous = m_cellRow;
  m_cellColumn = column;
  m_cellRow = row;
  if (previous != row)
    RepaintRow(previous);
  RepaintRow(row);
  ShowCellStatus();
}

void TDBListView::mousePressEvent(QMouseEvent *event)
{
  const QPoint cell = CellAt(int(event->position().x()), int(event->position().y()));
  if (cell.x() >= 0 && cell.y() >= 0)
    SetCurrentCell(cell.x(), cell.y());
  // m_cellClicked gates EditCurrentCell: a double click or Enter edits only after the user has
  // clicked a cell at least once.
  m_cellClicked = true;
  QTableView::mousePressEvent(event);
}

void TDBListView::contextMenuEvent(QContextMenuEvent *event)
{
  const QPoint cell = CellAt(event->pos().x(), event->pos().y());
  if (cell.x() >= 0 && cell.y() >= 0)
    SetCurrentCell(cell.x(), cell.y());
  m_cellClicked = true;
  QTableView::contextMenuEvent(event);
}

void TDBListView::mouseDoubleClickEvent(QMouseEvent *event)
{
  QTableView::mouseDoubleClickEvent(event);
  EditCurrentCell();
}

void TDBListView::keyPressEvent(QKeyEvent *event)
{
  bool consumed = false;
  try {
    // An unhandled key falls through to the view's own handling.
    consumed = HandleKey(event->key());
  } catch (...) {
    // A key never lets a failure out (a fetch that failed, a closed connection).
  }
  if (consumed)
    event->accept();
  else
    QTableView::keyPressEvent(event);
}

bool TDBListView::HandleKey(int key)
{
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    EditCurrentCell();
    return true;
  }
  int row = m_cellRow;
  int column = m_cellColumn;
  const int lastRow = m_model->rowCount() - 1;
  const int lastColumn = m_model->columnCount() - 1;
  bool vertical = true;
  switch (key) {
  case Qt::Key_Home:
    row = 0;
    break;
  case Qt::Key_End:
    // End first reads every remaining page, so the row it goes to is the real last row of the
    // result.
    while (FetchPage()) {
    }
    row = m_model->rowCount() - 1;
    break;
  case Qt::Key_PageUp:
    row = std::max(row - VisibleRows(), 0);
    break;
  // For example, from row 5 with 10 visible rows and 30 rows, PageDown goes to row 15. From row 25
  // it stops at row 29.
  case Qt::Key_PageDown:
    row = std::min(row + VisibleRows(), lastRow);
    break;
  case Qt::Key_Up:
    if (row > 0)
      --row;
    break;
  // With no current cell (row -1), Down moves to row 0, while Up stays at -1 and the key is then
  // left to the view.
  case Qt::Key_Down:
    if (row < lastRow)
      ++row;
    break;
  case Qt::Key_Right:
    vertical = false;
    if (column < lastColumn)
      ++column;
    break;
  case Qt::Key_Left:
    vertical = false;
    if (column > 0)
      --column;
    break;
  default:
    return false;
  }
  // On an empty grid every key lands here and is not consumed.
  if (row < 0 || row >= m_model->rowCount())
    return false;
  // A horizontal or vertical move starts from column 0 when there was no current column.
  column = std::max(column, 0);
  const int previous = m_cellRow;
  m_cellRow = row;
  m_cellColumn = column;
  if (previous != row)
    RepaintRow(previous);
  RepaintRow(row);
  const QModelIndex index = m_model->index(row, column);
  // Vertical moves select the row and report it through OnChange; horizontal moves only scroll the
  // cell into view.
  if (vertical) {
    selectRow(row);
    scrollTo(index, QAbstractItemView::EnsureVisible);
    if (OnChange)
      OnChange(this, row);
  } else {
    scrollTo(index, QAbstractItemView::EnsureVisible);
  }
  FetchIfNearEnd();
  ShowCellStatus();
  return true;
}

void TDBListView::SortColumn(int column)
{
  if (column < 0 || column >= m_model->columnCount())
    return;
  // The tag alternates between 1 and -1 on each click, so every click on a column reverses the
  // order of the previous click on that same column.
  m_sortTags.resize(size_t(m_model->columnCount()), 1);
  int &tag = m_sortTags[size_t(column)];
  m_sortedColumn = column;
  // The cell cursor follows its row through the sort.
  const qlonglong bookmark = m_cellRow >= 0 ? m_model->Row(m_cellRow).Bookmark : -1;
  m_model->Sort(column, tag >= 1);
  tag = -tag;
  if (bookmark >= 0)
    for (int r = 0; r < m_model->rowCount(); ++r)
      if (m_model->Row(r).Bookmark == bookmark) {
        m_cellRow = r;
        break;
      }
  viewport()->update();
}

// This sets the palette's Base colour too, not only the colour the delegate uses.
void TDBListView::SetBackgroundColor(const QColor &color)
{
  m_backgroundColor = color;
  QPalette p = palette();
  p.setColor(QPalette::Base, color);
  setPalette(p);
  viewport()->update();
}

void TDBListView::SetSelectedColumnColor(const QColor &color)
{
  m_selectedColumnColor = color;
  viewport()->update();
}

void TDBListView::SetSelectionColor(const QColor &color)
{
  m_selectionColor = color;
  viewport()->update();
}

void TDBListView::SetCurrentLineColor(const QColor &color)
{
  m_currentLineColor = color;
  viewport()->update();
}

// An invalid colour leaves that colour as it is. The viewport is repainted once, at the end.
void TDBListView::SetColors(const QColor &background, const QColor &selectedColumn, const QColor &selection,
                            const QColor &currentLine)
{
  if (background.isValid())
    SetBackgroundColor(background);
  if (selectedColumn.isValid())
    m_selectedColumnColor = selectedColumn;
  if (selection.isValid())
    m_selectionColor = selection;
  if (currentLine.isValid())
    m_currentLineColor = currentLine;
  viewport()->update();
}

void TDBListView::DoBeginColumnResize(int column, int width)
{
  if (OnBeginColumnResize)
    OnBeginColumnResize(this, column, width);
}

void TDBListView::DoEndColumnResize(int column, int width)
{
  viewport()->update();
  // After any resize, every column stores its current width and caption as fixed, so BuildColumns
  // keeps them for later results.
  for (int i = 0; i < m_model->columnCount(); ++i) {
    TcDBListViewColumn *settings = GetColumnSettings(i);
    settings->Width = columnWidth(i);
    settings->SetName(m_model->headerData(i, Qt::Horizontal).toString());
    settings->Fixed = true;
  }
  if (OnEndColumnResize)
    OnEndColumnResize(this, column, width);
}

void TDBListView::DoColumnResize(int column, int width)
{
  if (OnColumnResize)
    OnColumnResize(this, column, width);
}

// For example, "0a 1B\nff" gives the digits "0a1Bff" and the 3 bytes 0x0a, 0x1b, 0xff. "abc" has
// an odd number of digits, so ok is false and the result is empty.
QByteArray TDBListView::ParseHexadecimal(const QString &text, bool *ok)
{
  // Blanks and line breaks may separate the digits; anything else, or an odd
  // number of digits, is refused rather than guessed at.
  QByteArray digits;
  digits.reserve(text.size());
  for (const QChar c : text) {
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')
      continue;
    const char16_t u = c.unicode();
    if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F'))) {
      *ok = false;
      return {};
    }
    digits.append(char(c.unicode()));
  }
  *ok = digits.size() % 2 == 0;
  return *ok ? QByteArray::fromHex(digits) : QByteArray();
}

// Returns false only for refused hexadecimal, which makes EditCurrentCell show the dialog again. A
// failed update is reported here, reloads the rows, and still returns true.
bool TDBListView::WriteCell(int row, int column, const QString &edited, bool binary)
{
  const TcLifeGuard self(this);
  // An emptied value of a column that holds no text can only mean NULL.
  const quint8 kind = m_model->ColumnKind(column);
  // For example, clearing an integer cell writes NULL, while clearing a string cell writes an
  // empty string. A NULL value is an empty QVariant.
  const bool writeNull = edited.isEmpty() && kind != edkString && kind != edkText;
  QVariant value;
  if (binary && !writeNull) {
    bool ok = false;
    value = ParseHexadecimal(edited, &ok);
    if (!ok) {
      TcPrompt::Message(u"Update Failed: the value is not hexadecimal. A binary value is given as two "
                        "hexadecimal digits per byte (0-9, a-f); nothing was written."_s,
                        TcPrompt::CaptionInformation, TePromptIcon::Warning, this);
      return false;
    }
  } else if (!writeNull) {
    value = edited;
  }
  // The connection is read before the try block, so the handler can still check whether it was
  // lost.
  AdoConnection *connection = m_recordset->ActiveConnection();
  try {
    if (!connection)
      throw TcException(u"The connection is closed."_s);
    // The row's own bookmark: sorting the grid cannot send the update
    // elsewhere. The recordset writes the row whole or not at all, in a
    // transaction of its own or a savepoint inside the session's.
    m_recordset->SetBookmark(m_model->Row(row).Bookmark);
    m_recordset->Update(column, value);
    // The cell shows what the database stored.
    AdoField &field = m_recordset->Fields().Item(column);
    const bool stored = field.IsNull();
    m_model->SetText(row, column, stored ? QString() : FieldValueText(field), stored);
  } catch (const std::exception &error) {
    const auto *own = dynamic_cast<const TcException *>(&error);
    QString message = own ? own->Message() : QString::fromLocal8Bit(error.what());
    const bool lost = connection && connection->Lost();
    if (lost)
      message += u"\n"_s + ConnectionLostMessage;
    TcPrompt::Message(u"Update Failed: %1"_s.arg(message), TcPrompt::CaptionInformation,
                      TePromptIcon::Warning, this);
    // Reading the rows again needs the connection; without it the grid
    // keeps what it shows.
    if (self && !lost)
      Open(m_lastSql);
  }
  return true;
}

void TDBListView::EditCurrentCell()
{
  if (!m_cellClicked || m_cellRow < 0 || m_cellColumn < 0 || m_cellRow >= m_model->rowCount())
    return;
  // The grid's own factory wins over the shared one. Without either, or when the factory gives no
  // editor, nothing opens.
  const TcCellValueEditorFactory &factory = m_editorFactory ? m_editorFactory : GlobalEditorFactory();
  if (!factory)
    return;
  std::unique_ptr<TcCellValueEditor> editor = factory(this);
  if (!editor)
    return;
  const int row = m_cellRow;
  const int column = m_cellColumn;
  const bool updatable = ColumnUpdatable(column);
  // The read-only flag is added only for this showing. It is stripped again before the options are
  // remembered below.
  editor->SetOptions(quint8(m_cellDialogOptions | (updatable ? 0 : cvoReadOnly)));
  editor->SetCaption(u"Value for %1"_s.arg(QString::asprintf(" Line %d, Column %d", row + 1, column + 1)));
  // The stored bounds' position is applied only when its left or top is not zero.
  editor->SetBounds(m_cellDialogBounds, m_cellDialogBounds.left() != 0 || m_cellDialogBounds.top() != 0);
  const bool wasNull = m_model->IsNull(row, column);
  // A binary value is edited as hexadecimal digits, two per byte: its bytes
  // have no text form that would come back from the editor unchanged.
  const bool binary = updatable && m_model->ColumnKind(column) == edkBinary;
  const QString shown = wasNull ? QString() : m_model->Text(row, column);
  // For example, a binary value shown as "AB" is offered as "4142".
  const QString original = binary ? QString::fromLatin1(shown.toLatin1().toHex()) : shown;
  editor->SetValue(original);
  const TcLifeGuard self(this);
  // Refused text goes back into the dialog: what the user typed is not lost.
  for (bool again = true; again;) {
    again = false;
    const bool accepted = editor->Execute();
    if (!self)
      return;
    if (accepted && updatable && m_recordset) {
      const QString edited = editor->GetValue();
      // Unchanged text writes nothing. Refused text is put back into the editor and the dialog
      // runs again.
      if (edited != original && !WriteCell(row, column, edited, binary)) {
        if (!self)
          return;
        editor->SetValue(edited);
        again = true;
      }
    }
  }
  if (!self)
    return;
  // The dialog's bounds and options are remembered, so the next edit opens it the same way.
  m_cellDialogBounds = editor->Bounds();
  m_cellDialogOptions = quint8(editor->Options() & ~cvoReadOnly);
}
