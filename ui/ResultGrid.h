#pragma once
// The program's result grid: opens a recordset on an ADO connection, shows
// its rows in pages of 200 as the user scrolls, keeps a cell cursor, sorts the
// loaded rows by a clicked header and, when updatable, writes an edited cell
// back through the row's own recordset identity.
#include "engine/running/Execute.h"
#include "ui/ResultGridModel.h"

#include <QColor>
#include <QMetaObject>
#include <QPointer>
#include <QRect>
#include <QTableView>

#include <functional>
#include <memory>

#include "platform/ado/AdoConnection.h"

// CellViewerOptions bits.
enum TeCellViewerOption : quint8 {
  cvoReadOnly = 1,
  cvoFixCRLF = 2,
  cvoHexadecimal = 4,
  cvoWrap = 8,
};

// The cell value dialog as the grid uses it; the windows layer supplies it
// (it lives above this layer), tests supply their own.
class TcCellValueEditor
{
public:
  virtual ~TcCellValueEditor() = default;
  virtual void SetOptions(quint8 options) = 0;
  virtual quint8 Options() const = 0;
  virtual void SetValue(const QString &text) = 0;
  virtual QString GetValue() const = 0;
  virtual void SetCaption(const QString &caption) = 0;
  // Size from bounds; placed at its top-left when place, else centred.
  virtual void SetBounds(const QRect &bounds, bool place) = 0;
  virtual QRect Bounds() const = 0;
  // Modal; true when closed with OK.
  virtual bool Execute() = 0;
};
using TcCellValueEditorFactory = std::function<std::unique_ptr<TcCellValueEditor>(QWidget *parent)>;

class TDBListView final : public QTableView, public TcGridOutput
{
  Q_OBJECT
public:
  using ResizeEvent = std::function<void(TDBListView *sender, int column, int width)>;
  using MessageEvent = std::function<void(TDBListView *sender, const QString &text)>;

  explicit TDBListView(QWidget *parent = nullptr);
  ~TDBListView() override;
  Q_DISABLE_COPY_MOVE(TDBListView)

  // Every grid creates its dialogs through this; set once by the windows layer.
  static void SetCellValueEditorFactory(TcCellValueEditorFactory factory);
  // A factory for this grid only (tests).
  void SetEditorFactory(TcCellValueEditorFactory factory) { m_editorFactory = std::move(factory); }

  void SetConnection(AdoConnection *connection) { m_connection = connection; }
  AdoConnection *Connection() const { return m_connection; }
  const AdoRecordsetPtr &Recordset() const { return m_recordset; }
  TcDBListViewModel *Model() const { return m_model; }

  // TcGridOutput
  void SetIsUpdatable(bool updatable) override { m_isUpdatable = updatable; }
  void SetIsAsynchronous(bool asynchronous) override { m_isAsynchronous = asynchronous; }
  void ClearColumnSettings() override;
  void SetColumnCaption(int index, const QString &caption) override;
  void SetColumnWidthChars(int index, int chars) override;
  void Open(const QString &sql) override;
  void CloseRecordset() override;
  bool StopRequested() const override { return m_stopRequested; }
  void ShowErrors(const QString &text) override;
  qint64 OpenPromptMs() const override { return m_openPromptMs; }

  bool IsUpdatable() const { return m_isUpdatable; }
  // Why the rows shown cannot be changed here: the result's own reason
  // (AdoRecordset::UpdateRefusal); empty when they can, or when the grid was
  // asked for a read-only result and nothing is open.
  QString ReadOnlyReason() const;
  // The cell value dialog of a column lets its value be changed.
  bool ColumnUpdatable(int column) const;
  bool IsAsynchronous() const { return m_isAsynchronous; }
  QString LastSQL() const { return m_lastSql; }
  int SortedColumn() const { return m_sortedColumn; }
  int CellColumn() const { return m_cellColumn; }
  int CellRow() const { return m_cellRow; }
  bool CellClicked() const { return m_cellClicked; }
  void ResetCellClick() { m_cellClicked = false; }
  QRect CellDialogBounds() const { return m_cellDialogBounds; }
  quint8 CellDialogOptions() const { return m_cellDialogOptions; }

  bool FetchPage();
  bool RefreshRows();
  void FetchIfNearEnd();
  void Stop();
  void ExecuteComplete() { m_asyncDone = true; }
  void Clear();
  TcDBListViewColumn *GetColumnSettings(int index);
  int ColumnSettingsCount() const { return m_columnSettings.GetCount(); }

  QString GetCellText() const;
  QString GetTextAtCell() const { return GetCellText(); }
  void SetTextAtCell(const QString &text);
  // Moves the cell cursor as a click would (without setting CellClicked).
  void SetCurrentCell(int column, int row);
  QPoint CellAt(int x, int y) const;
  // The cell value dialog and, after OK on an updatable grid, the write-back.
  // A binary cell is edited as hexadecimal digits and written as bytes; text
  // that is not such digits is refused and the dialog comes back with it.
  void EditCurrentCell();
  // The bytes hexadecimal text gives (two digits a byte; blanks and line
  // breaks between them are passed over); ok is false for anything else.
  static QByteArray ParseHexadecimal(const QString &text, bool *ok);
  void SortColumn(int column);

  QColor BackgroundColor() const { return m_backgroundColor; }
  void SetBackgroundColor(const QColor &color);
  QColor SelectedColumnColor() const { return m_selectedColumnColor; }
  void SetSelectedColumnColor(const QColor &color);
  QColor SelectionColor() const { return m_selectionColor; }
  void SetSelectionColor(const QColor &color);
  QColor CurrentLineColor() const { return m_currentLineColor; }
  void SetCurrentLineColor(const QColor &color);
  // The four colours at once, as the preferences give them; an invalid one
  // keeps the grid's own.
  void SetColors(const QColor &background, const QColor &selectedColumn, const QColor &selection,
                 const QColor &currentLine);
  // The cells' text colour (a preference font's colour); an invalid one keeps
  // the grid's own.
  void SetTextColor(const QColor &color);
  QColor TextColor() const;

  ResizeEvent OnBeginColumnResize;
  ResizeEvent OnEndColumnResize;
  ResizeEvent OnColumnResize;
  MessageEvent OnDisplayMessage;
  std::function<void(TDBListView *sender, int row)> OnChange;

protected:
  virtual void DoBeginColumnResize(int column, int width);
  virtual void DoEndColumnResize(int column, int width);
  virtual void DoColumnResize(int column, int width);

  void keyPressEvent(QKeyEvent *event) override;
  // A new font keeps each column as many characters wide as it was, and the
  // rows as high as the font needs.
  void changeEvent(QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;

private:
  bool HandleKey(int key);
  // False when the value was refused before anything was sent (a binary
  // value that is not hexadecimal); a failed update is reported here.
  bool WriteCell(int row, int column, const QString &edited, bool binary);
  void ShowCellStatus();
  void RepaintRow(int row);
  void ReportOpenFailure(const QString &failure);
  void BuildColumns();
  int CharWidth() const;
  int VisibleRows() const;

  TcDBListViewModel *m_model;
  TcCollection m_columnSettings;
  QPointer<AdoConnection> m_connection;
  AdoRecordsetPtr m_recordset;
  int m_cellColumn = -1;
  int m_cellRow = -1;
  QRect m_cellDialogBounds{0, 0, 400, 300}; // left, top, width, height
  int m_sortedColumn = -1;
  std::vector<int> m_sortTags;
  QColor m_backgroundColor;
  QColor m_selectedColumnColor;
  QColor m_selectionColor;
  QColor m_currentLineColor;
  // The width of a character when the column widths were last set.
  int m_charWidth = 0;
  // Time the last Open spent in its own message boxes.
  qint64 m_openPromptMs = 0;
  bool m_isUpdatable = true;
  QString m_lastSql;
  bool m_isAsynchronous = false;
  bool m_asyncDone = false;
  bool m_stopRequested = false;
  bool m_cellClicked = false;
  quint8 m_cellDialogOptions = cvoWrap;
  TcCellValueEditorFactory m_editorFactory;
};
