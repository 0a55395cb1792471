#pragma once
// The object editor (TfrmEditor): the modal dialog in which the user changes
// an existing database object or defines a new one. Its fields come from an
// EDITOR element of the definition; OK runs the instance's "modify" (editing)
// or "CREATE" (creating) scripts on the workspace connection and closes only
// when every statement succeeded (engine/instances/ObjectEditor.h: in one
// transaction, rolled back on any failure, where the definition declares
// TRANSACTION). Before anything runs, OK refuses a value that could not go
// into the scripts as it is: a field or cell whose FIELD's MODE says "sql"
// and that would add a statement, or says "name" and is longer than the
// definition's "Name Length".
//
// The caller owns the instance and keeps it, the workspace and the EDITOR
// node alive while the dialog lives. Values typed become instance values at
// once (grid rows: ADDED and DELETED States); the caller merges or attaches
// the instance only after OK. The scripts read the fields of the objects
// above the instance ([SCHEMA.NAME]): give the instance an owner link to the
// object it belongs under (TcData(owner) without adding it to the owner's
// items), as the copy of an edited object or a new object.
//
// A value is written only into the field the user edited: nothing is copied
// into sub-objects, and a new row starts empty.
#include "ui/EditableGrid.h"

#include <QColor>
#include <QDialog>
#include <QLineEdit>
#include <QList>
#include <QPixmap>
#include <QWidget>

#include <Qsci/qsciscintilla.h>

#include <array>

class QAction;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;
class TcData;
class TcFormSet;
class TcMetaData;
class TcObject;
class TcEditorPage;

// The instance field an editor control edits and the FIELD node of the
// EDITOR element that describes it.
struct TcEditorField
{
  virtual ~TcEditorField() = default;
  TcObject *Data = nullptr;
  TcMetaData *MetaData = nullptr;
};

class TExtendedEdit final : public QLineEdit, public TcEditorField
{
  Q_OBJECT
public:
  explicit TExtendedEdit(QWidget *parent = nullptr) : QLineEdit(parent) {}
};

class TExtendedMemo final : public QsciScintilla, public TcEditorField
{
  Q_OBJECT
public:
  explicit TExtendedMemo(QWidget *parent = nullptr) : QsciScintilla(parent) {}
  // The text as loaded, to tell an edit from a mere visit.
  QString LoadedText;
};

// A GRID of the EDITOR element: a caption, the grid of the instance's
// sub-objects of one kind, and Add and Delete.
class TExtendedGrid final : public QWidget
{
  Q_OBJECT
public:
  explicit TExtendedGrid(QWidget *parent = nullptr);

  // The GRID node; the caption becomes its DISPLAY attribute.
  void SetDefinition(TcMetaData *gridNode);
  TcMetaData *Definition() const { return m_definition; }
  // The edited object instance; not owned.
  TcData *Data = nullptr;

  // A new row under the instance (State ADDED), when the grid is empty or its
  // last row is complete.
  void AddRow();
  // After the question, the selected row's instance becomes DELETED (it stays
  // in the tree for the scripts) and the row leaves the grid.
  void DeleteRow();
  void UpdateButtons();

  TGrid *Grid() const { return m_grid; }
  QLabel *Caption() const { return m_caption; }
  QPushButton *AddButton() const { return m_btnAdd; }
  QPushButton *DeleteButton() const { return m_btnDelete; }

  // The grid's value changes and row changes; the dialog's SetState.
  std::function<void()> OnValueChange;

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  bool HasMode(const QString &word) const;
  void ValueChanged();

  QFrame *m_bevel;
  QLabel *m_caption;
  TGrid *m_grid;
  QPushButton *m_btnAdd;
  QPushButton *m_btnDelete;
  TcMetaData *m_definition = nullptr;
};

class TfrmEditor final : public QDialog
{
  Q_OBJECT
public:
  enum TeEditorMode { emEdit = 0, emCreate = 1 };

  explicit TfrmEditor(QWidget *parent = nullptr);
  ~TfrmEditor() override;

  void SetFormSet(TcFormSet *workspace) { m_formSet = workspace; }
  TcFormSet *FormSet() const { return m_formSet; }
  void SetEditorNode(TcMetaData *node) { m_editorNode = node; }
  TcMetaData *EditorNode() const { return m_editorNode; }
  void SetInstance(TcData *instance) { m_instance = instance; }
  TcData *Instance() const { return m_instance; }
  void SetMode(int mode) { m_mode = mode == emCreate ? emCreate : emEdit; }
  int Mode() const { return m_mode; }

  // "modify" when editing, "CREATE" when creating: the read-only word and the
  // SCRIPT TYPE run on OK.
  QString ModeWord() const;

  // OK follows the completeness of the fields; the grids' buttons follow
  // their rows.
  void SetState();
  QWidget *FindIncompleteControl() const;
  // The first field control holding a value the scripts cannot take (a SQL
  // piece that would add a statement, a name longer than the product
  // allows), with the message that names the field or cell; none when every
  // value can go.
  QWidget *FindRefusedValue(QString &message) const;
  // Copies an edited value into the instance.
  void ControlChanged(QWidget *control);
  void btnOKClick();

  // Builds the form; the first show does it.
  void FormShow();

  const QList<QWidget *> &FieldControls() const { return m_fieldControls; }
  QPushButton *OKButton() const { return m_btnOK; }
  QPushButton *CancelButton() const { return m_btnCancel; }
  QPushButton *HelpButton() const { return m_btnHelp; }
  QLabel *StatusLabel() const { return m_lblStatus; }
  QLabel *HeaderTitle() const { return m_lblHeaderTitle; }
  QLabel *HeaderDescription() const { return m_lblHeaderDescription; }
  QScrollArea *Page() const { return m_pnlPage; }
  QColor FieldColor(bool required) const { return m_fieldColors[required ? 1 : 0]; }
  // The pictures of the grids' check boxes: 0 cleared, 1 ticked.
  const QList<QPixmap> &CheckImages() const { return m_checkImages; }

protected:
  void showEvent(QShowEvent *event) override;
  void done(int result) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  bool IsEditable(const TcMetaData *field) const;
  bool IsIncomplete(QWidget *control) const;
  void ColorByRule(QWidget *control);
  void AddField(TcMetaData *field, int &y);
  void AddGrid(TcMetaData *gridNode, int &y);
  // The WIDTH and HEIGHT rule: a value below 1 measures from the page's
  // right (bottom) edge.
  QSize RuleSize(const TcMetaData *node, int left, int top, bool applyRule) const;
  void ShowCaretPosition(TExtendedMemo *memo);
  void CommitEditors();
  void SendToFocused(int command);

  TcFormSet *m_formSet = nullptr;
  TcMetaData *m_editorNode = nullptr;
  TcData *m_instance = nullptr;
  TeEditorMode m_mode = emEdit;
  QList<QWidget *> m_fieldControls;
  std::array<QColor, 2> m_fieldColors;
  QList<QPixmap> m_checkImages;
  bool m_built = false;

  QWidget *m_header = nullptr;
  QLabel *m_imgHeader = nullptr;
  QLabel *m_lblHeaderTitle = nullptr;
  QLabel *m_lblHeaderDescription = nullptr;
  QTabWidget *m_pages = nullptr;
  QScrollArea *m_pnlPage = nullptr;
  TcEditorPage *m_content = nullptr;
  QLabel *m_lblStatus = nullptr;
  QPushButton *m_btnOK = nullptr;
  QPushButton *m_btnCancel = nullptr;
  QPushButton *m_btnHelp = nullptr;
  QAction *m_actEditCut = nullptr;
  QAction *m_actEditCopy = nullptr;
  QAction *m_actEditPaste = nullptr;
  QAction *m_actEditUndo = nullptr;
};
