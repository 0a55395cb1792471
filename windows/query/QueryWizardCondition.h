#pragma once
// "Query Wizard: Condition": edits one where or join condition of a
// statement model: a left-hand column, an operator, and a right-hand column
// or a value, either side marked outer-joined. Nothing changes in the model
// before OK: with a condition given it is set in place, without one OK adds
// a new condition to the statement. "..." picks the value among the left
// column's distinct values (TfrmStatementBuildDistinctValues).
//
// The statement, the condition and the workspace are the opener's and must
// outlive the dialog; the column parts the lists offer are the dialog's own.
#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TcFormSet;
class TcObject;
class TcStatement;
class TcStatementPart;
class TcStatementPartCondition;

class TfrmStatementBuildCondition final : public QDialog
{
  Q_OBJECT

public:
  explicit TfrmStatementBuildCondition(QWidget *parent = nullptr);
  ~TfrmStatementBuildCondition() override;

  void SetFormSet(TcFormSet *workspace) { m_formSet = workspace; }
  void SetStatement(TcStatement *statement) { m_statement = statement; }
  // None: OK adds a new condition to the statement.
  void SetCondition(TcStatementPartCondition *condition) { m_condition = condition; }
  TcStatementPartCondition *Condition() const { return m_condition; }
  TcStatement *Statement() const { return m_statement; }

  // What showing does: the operator and column lists, then the condition's
  // values when one is given.
  void Prepare();
  void UpdateState();
  void btnOKClick();
  void btnDistinctValuesClick();

  // The selected left- and right-hand column parts; null when none.
  TcStatementPart *LeftColumn() const;
  TcStatementPart *RightColumn() const;
  quint8 SelectedOperator() const;

  QComboBox *LeftColumns() const { return cboConditionLHSColumn; }
  QComboBox *Operators() const { return cboConditionOperator; }
  QComboBox *RightColumns() const { return cboConditionRHSColumn; }
  QCheckBox *LeftOuterJoin() const { return btnLeftOuterJoin; }
  QCheckBox *RightOuterJoin() const { return btnRightOuterJoin; }
  QRadioButton *ColumnChoice() const { return btnConditionRHSColumn; }
  QRadioButton *ValueChoice() const { return btnConditionRHSValue; }
  QLineEdit *ValueEdit() const { return edtConditionRHSValue; }
  QPushButton *DistinctValuesButton() const { return btnConditionRHSDistinctValues; }
  QPushButton *OkButton() const { return btnOK; }
  QPushButton *HelpButton() const { return btnHelp; }

protected:
  void showEvent(QShowEvent *event) override;

private:
  void OuterJoinClicked(QCheckBox *ticked);
  int IndexOfPart(const QComboBox *list, const TcObject *part) const;

  TcFormSet *m_formSet = nullptr;
  TcStatement *m_statement = nullptr;
  TcStatementPartCondition *m_condition = nullptr;
  std::unique_ptr<TcObject> m_columns;
  bool m_updating = false;
  bool m_prepared = false;

  QComboBox *cboConditionLHSColumn = nullptr;
  QCheckBox *btnLeftOuterJoin = nullptr;
  QComboBox *cboConditionOperator = nullptr;
  QRadioButton *btnConditionRHSColumn = nullptr;
  QComboBox *cboConditionRHSColumn = nullptr;
  QCheckBox *btnRightOuterJoin = nullptr;
  QRadioButton *btnConditionRHSValue = nullptr;
  QLineEdit *edtConditionRHSValue = nullptr;
  QPushButton *btnConditionRHSDistinctValues = nullptr;
  QPushButton *btnOK = nullptr;
  QPushButton *btnCancel = nullptr;
  QPushButton *btnHelp = nullptr;
};
