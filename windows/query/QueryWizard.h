#pragma once
// The Query Wizard: builds or changes a SELECT statement model on four
// pages (Objects, Columns, Conditions, Sort). It works on a copy of the
// caller's statement and copies the result back only on Finish; Cancel,
// Escape or closing leave the caller's statement as it was, except that
// "Refresh Schema" binds it again to the reloaded schema cache.
//
// Opened through TcStatement::EditWithWizard (Install), modally, centred on
// the frame's active tool window. The workspace and the caller's statement
// must outlive it. The lists hold pointers into the working statement and a
// scratch object; both are rebuilt on every change (RefreshPages).
#include <QDialog>

#include <array>
#include <memory>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QWidget;
class QsciScintilla;
class TImageListBox;
class TcFormSet;
class TcObject;
class TcStatement;

class TfrmStatementBuild final : public QDialog
{
  Q_OBJECT

public:
  enum TePage { pgObjects, pgColumns, pgConditions, pgSort, PageCount };
  // The buttons of the pages, in page order.
  enum TeButton {
    wbAddObjects,
    wbRemoveObjects,
    wbRemoveAllObjects,
    wbAddColumns,
    wbAddAllColumns,
    wbRemoveColumns,
    wbRemoveAllColumns,
    wbColumnUp,
    wbColumnDown,
    wbEditColumn,
    wbEditCondition,
    wbDeleteCondition,
    wbAddCondition,
    wbAddSort,
    wbAddAllSort,
    wbRemoveSort,
    wbRemoveAllSort,
    wbSortUp,
    wbSortDown,
    wbAscending,
    wbDescending,
    ButtonCount
  };

  explicit TfrmStatementBuild(QWidget *parent = nullptr);
  ~TfrmStatementBuild() override;

  // Makes TcStatement::EditWithWizard show this wizard.
  static void Install();

  // Binds the working statement to the workspace's schema cache (read on
  // first use) and sets up the SQL panel.
  void SetFormSet(TcFormSet *workspace);
  void SetStatement(TcStatement *statement);
  TcStatement *WorkingStatement() const { return m_working.get(); }

  // ---- pages
  void GoToPage(int index);
  int Page() const;
  void FillObjectPool();
  void RefreshPages();
  void UpdateButtons();

  // ---- commands
  void onAddObjects();
  void onRemoveObjects(bool all);
  void onAddColumns(bool all);
  void onRemoveColumns(bool all);
  void onMoveColumns(int step);
  void onEditColumn();
  void onAddCondition();
  void onEditCondition();
  void onDeleteCondition();
  void onAddSort(bool all);
  void onRemoveSort(bool all);
  void onMoveSort(int step);
  void onSortOrder(bool descending);
  void onPrevious();
  void onNext();
  void onShowSQL();
  void onRefreshSchema();

  // ---- controls
  QLabel *Description() const { return lblDescription; }
  QLabel *HeaderImage() const { return imgHeader; }
  QListWidget *Pool() const { return lstPool; }
  QListWidget *Selected() const { return lstSelected; }
  QListWidget *ObjectColumns() const { return lstObjectColumns; }
  TImageListBox *SelectedColumns() const { return lstSelectedColumns; }
  QCheckBox *DistinctBox() const { return chkDistinct; }
  TImageListBox *Conditions() const { return lstConditions; }
  QListWidget *ObjectOrdering() const { return lstObjectOrdering; }
  TImageListBox *SelectedOrdering() const { return lstSelectedOrdering; }
  QsciScintilla *SqlEditor() const { return mmoSQL; }
  QWidget *SqlPanel() const { return m_sqlPanel; }
  QPushButton *Button(TeButton button) const { return m_buttons[button]; }
  QPushButton *PreviousButton() const { return btnPrevious; }
  QPushButton *NextButton() const { return btnNext; }
  QPushButton *CancelButton() const { return btnCancel; }
  QPushButton *HelpButton() const { return btnHelp; }
  QPushButton *ShowSqlButton() const { return btnShowSQL; }
  QPushButton *RefreshSchemaButton() const { return btnRefreshSchema; }

protected:
  void showEvent(QShowEvent *event) override;
  void done(int result) override;

private:
  QWidget *MakeObjectsPage();
  QWidget *MakeColumnsPage();
  QWidget *MakeConditionsPage();
  QWidget *MakeSortPage();
  QPushButton *AddButton(QWidget *page, TeButton button, const QString &caption, const QString &hint);
  QList<TcObject *> SelectedObjects(const QListWidget *list, bool all) const;
  // The steps the Columns and Sort pages share, on their lists.
  void AddParts(const QListWidget *from, bool all, quint8 partType);
  void RemoveParts(const QListWidget *from, bool all);
  void MoveParts(const QListWidget *from, int step);

  std::unique_ptr<TcStatement> m_working;
  TcStatement *m_caller = nullptr;
  std::unique_ptr<TcObject> m_scratch;
  TcFormSet *m_formSet = nullptr;
  bool m_shown = false;

  QLabel *imgHeader = nullptr;
  QLabel *lblDescription = nullptr;
  QStackedWidget *PageControl = nullptr;
  QListWidget *lstPool = nullptr;
  QListWidget *lstSelected = nullptr;
  QListWidget *lstObjectColumns = nullptr;
  TImageListBox *lstSelectedColumns = nullptr;
  QCheckBox *chkDistinct = nullptr;
  TImageListBox *lstConditions = nullptr;
  QListWidget *lstObjectOrdering = nullptr;
  TImageListBox *lstSelectedOrdering = nullptr;
  QPushButton *btnRefreshSchema = nullptr;
  QPushButton *btnPrevious = nullptr;
  QPushButton *btnNext = nullptr;
  QPushButton *btnCancel = nullptr;
  QPushButton *btnHelp = nullptr;
  QPushButton *btnShowSQL = nullptr;
  QWidget *m_sqlPanel = nullptr;
  QsciScintilla *mmoSQL = nullptr;
  std::array<QPushButton *, ButtonCount> m_buttons{};
};
