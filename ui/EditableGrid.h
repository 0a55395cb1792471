#pragma once
// The editable grid (TGrid): an in-memory grid over a Qt table view whose
// rows are texts, each row optionally carrying an object (as a rule the
// instance, TcData, whose fields the row shows). The grid draws every cell
// itself, keeps a cell cursor, edits the current cell in place with the
// editor of the column's kind (edit box, drop-down value list, check box:
// EditableGridEditors.h), checks required columns before the cursor leaves a
// row, and writes every committed edit into the cell and into the row
// instance's field for the column.
//
// Columns are described by TGridColumn objects owned by the grid; the view's
// columns follow them through LayOutColumns. Row objects are not owned: the
// caller keeps them alive while they are attached.
//
// Commit rule: every path that moves the cursor, sorts, resizes a column,
// deletes rows or leaves the grid first hides the shown editor and writes
// its value. Only a shown editor writes: a cell whose editor was never shown
// is never changed, so editing never touches a row the user did not edit.
//
// Everything runs on the UI thread. Events (OnChangeValue, OnChange, the
// message and resize events) are plain callbacks the owner assigns; a
// callback must not free the grid.
#include "foundation/ObjectLib.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTableView>

#include <functional>

using namespace Qt::StringLiterals;

class QLineEdit;
class TcMetaData;
class TcGridModel;
class TGrid;
class TGridCheckBox;
class TGridComboBox;

// The DATATYPE texts of a grid column and the in-place editor each gets.
enum TeGridDataType : quint8 {
  egdNone,       // text, no editor
  egdString,     // text, edit box
  egdLongString, // text, no editor
  egdNumber,     // text sorted numerically, edit box
  egdBoolean,    // the state image only, check box
  egdDictionary, // text, drop-down value list
};
inline const QString GridDataTypeNames[] = {u""_s,       u"String"_s,  u"longstring"_s,
                                            u"Number"_s, u"boolean"_s, u"dictionary"_s};
// Entries 1 to 5 ignoring case; 0 for anything else.
TeGridDataType GridDataTypeFromName(const QString &name);

// Which rows take editors: every row, only rows of instances in State ADDED,
// none.
enum TeGridReadOnly : quint8 { egrEditable, egrPrevious, egrReadOnly };
inline const QString GridReadOnlyNames[] = {u"FALSE"_s, u"PREVIOUS"_s, u"TRUE"_s};
// "PREVIOUS" and "TRUE" ignoring case; 0 for anything else.
TeGridReadOnly GridReadOnlyModeFromName(const QString &name);

// One column's description; its Name is the caption.
class TGridColumn final : public TcObject
{
public:
  explicit TGridColumn(TcBag *owner = nullptr);
  TC_DECLARE_CREATE(TGridColumn)
  // Width 100, kind String, no values, no state images, no allowed
  // characters, not required.
  void Clear() override;

  int Width() const { return m_width; }
  // Ignored unless positive; lays the grid's columns out again.
  void SetWidth(int width);
  void SetCaption(const QString &caption);
  // state 0 unticked, 1 ticked; -1 for none.
  int StateImage(int state) const { return m_stateImages[state ? 1 : 0]; }
  void SetStateImage(int state, int image);

  TeGridDataType Kind = egdString;
  QStringList Values;
  TGrid *Grid = nullptr;
  bool ReadOnly = false;
  // The definition node of the field the column shows; not owned.
  TcMetaData *MetaData = nullptr;
  int MaxLength = 0;
  // When not empty, the only characters that can be typed (ignoring case).
  QString AllowedChars;
  bool Required = false;
  // 0 normal, 1 upper case, 2 lower case.
  quint8 CharCase = 0;

private:
  void LayOut();

  int m_width = 100;
  int m_stateImages[2] = {-1, -1};
};

class TGrid : public QTableView
{
  Q_OBJECT
public:
  using ResizeEvent = std::function<void(TGrid *sender, int column, int width)>;
  using MessageEvent = std::function<void(TGrid *sender, const QString &text)>;
  using NotifyEvent = std::function<void(TGrid *sender)>;
  using ChangeEvent = std::function<void(TGrid *sender, int row)>;

  explicit TGrid(QWidget *parent = nullptr);
  ~TGrid() override;
  Q_DISABLE_COPY_MOVE(TGrid)

  // The grid of a widget: the grid itself, or the grid whose viewport it is.
  static TGrid *GridOf(QWidget *widget);

  // ---- rows and cells
  int RowCount() const;
  // Appends an empty row; returns its index.
  int AddRow();
  // Both do nothing for a negative row or column; otherwise empty rows are
  // first appended up to the row and empty cells up to the column, so reading
  // a cell beyond the last row adds rows.
  QString GetCellText(int row, int column);
  void SetCellText(int row, int column, const QString &text);
  // Null out of range.
  TcObject *GetRowObject(int row) const;
  // Ignored out of range.
  void SetRowObject(int row, TcObject *object);
  // Removes every row; the cell cursor stays.
  void Clear();
  // Commits the editor, selects the row, puts the cursor on its first column
  // and shows the editor there.
  void SetItemIndex(int index);
  // -1 when none.
  int ItemIndex() const;
  // Commits the editor, then deletes the selected rows.
  void DeleteSelected();
  void MakeVisible(int row);

  // ---- columns
  int GetColumnCount() const;
  // Descriptions up to index are created on demand; null for a negative
  // index.
  TGridColumn *GetColumn(int index);
  void SetColumnValues(int index, const QStringList &values);
  // Adds view columns until there are more than index and at least as many
  // as descriptions; each takes its description's caption and width, and
  // only the last one stretches.
  void LayOutColumns(int index);
  TcObject &Columns() { return m_columns; }

  // ---- settings
  // "true,false": the texts of a ticked and an unticked cell.
  void SetBooleanValues(const QString &pair);
  const QString &TrueText() const { return m_trueText; }
  const QString &FalseText() const { return m_falseText; }
  // [0] unticked, [1] ticked.
  QString BooleanText(bool ticked) const { return ticked ? m_trueText : m_falseText; }
  // The pictures of the check-box states; not owned, may be null.
  void SetImages(const QList<QPixmap> *images);
  const QList<QPixmap> *Images() const { return m_images; }
  TeGridReadOnly ReadOnlyMode() const { return m_readOnlyMode; }
  void SetReadOnlyMode(TeGridReadOnly mode) { m_readOnlyMode = mode; }
  bool ColumnSort() const { return m_columnSort; }
  void SetColumnSort(bool sort) { m_columnSort = sort; }
  QColor BackgroundColor() const { return m_backgroundColor; }
  void SetBackgroundColor(const QColor &color);
  QColor SelectedColumnColor() const { return m_selectedColumnColor; }
  void SetSelectedColumnColor(const QColor &color) { m_selectedColumnColor = color; }
  QColor SelectionColor() const { return m_selectionColor; }
  void SetSelectionColor(const QColor &color) { m_selectionColor = color; }
  QColor CurrentLineColor() const { return m_currentLineColor; }
  void SetCurrentLineColor(const QColor &color) { m_currentLineColor = color; }

  // ---- cursor and editing
  int CurrentColumn() const { return m_currentColumn; }
  int CurrentRow() const { return m_currentRow; }
  int SortedColumn() const { return m_sortedColumn; }
  bool Editing() const { return m_editing; }
  // The largest row pitch drawn so far.
  int RowHeight() const { return m_rowHeight; }

  // Every required cell of the row holds text; row -1 is valid. With
  // showMessage the failure is told in a message box.
  bool ValidateRow(int row, bool showMessage);
  // Every row validates, without messages; an empty grid is valid.
  bool ValidateRows();
  // Shows the editor of the current cell (load: the check box takes its state
  // from the cell), or hides the shown one and writes its value.
  void ShowCellEditor(bool show, bool load);
  // The current cell in viewport coordinates; empty outside the grid.
  QRect GetCellRect() const;
  // (column, row) under a viewport point; (-1, -1) when none.
  QPoint HitTest(int x, int y) const;
  QString GetPositionText() const;
  // The visible rows' rectangle in viewport coordinates.
  QRect GetRowsArea() const;
  void RepositionEditor();
  // Whether the cell of the current column in that row takes an editor.
  bool IsCellEditable(int row) const;
  // The cursor moves as a key does; true when the key was used. The in-place
  // editors pass their navigation keys through here.
  bool EditorKeyDown(int key, Qt::KeyboardModifiers modifiers);
  // False when the typed character must be dropped.
  bool EditorKeyPress(const QString &text);
  // The mouse handling of a click at a viewport point (the check box passes
  // its clicks here).
  void GridMouseDown(Qt::MouseButton button, const QPoint &position);
  // A key pressed on the grid (or on the check box, which never has the
  // focus); true when it was used.
  bool GridKeyDown(int key);
  void SortColumn(int column);

  QLineEdit *EditBox() const { return m_edit; }
  TGridComboBox *ValueList() const { return m_combo; }
  TGridCheckBox *CheckBox() const { return m_check; }

  ResizeEvent OnBeginColumnResize;
  ResizeEvent OnEndColumnResize;
  ResizeEvent OnColumnResize;
  MessageEvent OnDisplayMessage;
  // A committed edit changed a row instance's value.
  NotifyEvent OnChangeValue;
  // The selected row changed.
  ChangeEvent OnChange;

protected:
  virtual void DoBeginColumnResize(int column, int width);
  virtual void DoEndColumnResize(int column, int width);
  virtual void DoColumnResize(int column, int width);

  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;

private:
  friend class TcGridDelegate;

  void FocusChanged(QWidget *old, QWidget *now);
  void RepaintRow(int row);
  int VisibleRowCount() const;
  // The row's instance field for the column, created only when a value must
  // be written into it.
  TcObject *RowField(int row, TGridColumn *column, bool create) const;
  void CommitEditor();
  // Rows moved or went: no cell keeps the check box state loaded.
  void ForgetCheckCell();
  void PlaceEditor(QWidget *editor);
  void ApplyCharCase(QLineEdit *edit, quint8 charCase);
  void ScrollToColumn(int column);

  TcObject m_columns;
  TcGridModel *m_model;
  int m_currentColumn = -1;
  int m_currentRow = -1;
  int m_sortedColumn = 0;
  QList<int> m_sortDirections; // per view column: 1 ascending next, -1 descending next
  QColor m_backgroundColor;
  QColor m_selectedColumnColor;
  QColor m_selectionColor;
  QColor m_currentLineColor;
  TGridComboBox *m_combo = nullptr;
  QLineEdit *m_edit = nullptr;
  TGridCheckBox *m_check = nullptr;
  bool m_columnSort = true;
  const QList<QPixmap> *m_images = nullptr;
  QString m_trueText;
  QString m_falseText;
  bool m_editing = false;
  // The column whose editor is shown.
  int m_editingColumn = -1;
  int m_rowHeight = 0;
  TeGridReadOnly m_readOnlyMode = egrEditable;
  // The cell whose value the check box's state stands for.
  QPoint m_checkCell{-1, -1};
  // The user toggled the check box since it was loaded.
  bool m_checkToggled = false;
  // The text an edit box or value list was loaded with.
  QString m_loadedText;
  // Set while the grid moves the focus between its own widgets.
  bool m_internalFocus = false;
};
