/*
 * Builds the condition dialog and keeps its controls in step. Every change to a column list, the
 * operator, the Column/Value choice or the value text runs UpdateState, which enables each control
 * from the others and allows OK only for a complete condition. Prepare runs on the first show that
 * finds a statement: it fills the operator list and both column lists with the same parts, then
 * loads the given condition's values. btnOKClick writes the choices into that condition, or adds a
 * new one to the statement, and then sets the column indices and outer-join marks. "..." opens the
 * distinct-values dialog for the left column.
 */
#include "windows/query/QueryWizardCondition.h"

#include "engine/statements/Schema.h"
#include "engine/statements/Statement.h"
#include "engine/statements/StatementBuild.h"
#include "windows/query/QueryWizardDistinctValues.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Returns the part kept as an opaque pointer in the current entry's data. Index -1, as after
// Prepare's reset, gives null instead of reading the data of no entry.
TcStatementPart *PartOf(const QComboBox *list)
{
  return list->currentIndex() < 0 ? nullptr
                                  : static_cast<TcStatementPart *>(list->currentData().value<void *>());
}

// Unticks both radio buttons of an exclusive group.
void ClearChoice(QRadioButton *a, QRadioButton *b)
{
  // An exclusive group won't let both of its buttons be unticked, so exclusivity is turned off for
  // the two unticks and turned back on afterwards; a button with no group is simply unticked.
  QButtonGroup *group = a->group();
  if (group)
    group->setExclusive(false);
  a->setChecked(false);
  b->setChecked(false);
  if (group)
    group->setExclusive(true);
}

} // namespace

// m_columns owns the column parts that the entries of both column lists point to; Prepare refills
// it on every fill.
TfrmStatementBuildCondition::TfrmStatementBuildCondition(QWidget *parent)
    : QDialog(parent), m_columns(std::make_unique<TcObject>())
{
  setObjectName(u"frmStatementBuildCondition"_s);
  setWindowTitle(u"Query Wizard: Condition"_s);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  auto *instruction = new QLabel(
      u"Select a left hand side column, an operator, and either a right hand side column or a value."_s,
      this);
  instruction->setWordWrap(true);
  cboConditionLHSColumn = new QComboBox(this);
  btnLeftOuterJoin = new QCheckBox(u"Outer Join"_s, this);
  cboConditionOperator = new QComboBox(this);
  btnConditionRHSColumn = new QRadioButton(u"Column"_s, this);
  cboConditionRHSColumn = new QComboBox(this);
  btnRightOuterJoin = new QCheckBox(u"Outer Join"_s, this);
  btnConditionRHSValue = new QRadioButton(u"Value"_s, this);
  edtConditionRHSValue = new QLineEdit(this);
  btnConditionRHSDistinctValues = new QPushButton(u"..."_s, this);
  btnConditionRHSDistinctValues->setToolTip(
      u"Click here to select a value from all right-hand column distinct values"_s);
  btnConditionRHSDistinctValues->setFixedWidth(28);
  auto *choice = new QButtonGroup(this);
  choice->addButton(btnConditionRHSColumn);
  choice->addButton(btnConditionRHSValue);
  for (QComboBox *list : {cboConditionLHSColumn, cboConditionRHSColumn})
    list->setMinimumWidth(220);

  btnOK = new QPushButton(u"&OK"_s, this);
  btnOK->setDefault(true);
  // UpdateState is the only place that enables OK; the dialog starts with nothing chosen.
  btnOK->setEnabled(false);
  btnCancel = new QPushButton(u"&Cancel"_s, this);
  btnHelp = new QPushButton(u"&Help"_s, this);
  btnHelp->setEnabled(false);

  auto *grid = new QGridLayout;
  grid->addWidget(new QLabel(u"Column"_s, this), 0, 0);
  grid->addWidget(cboConditionLHSColumn, 0, 1);
  grid->addWidget(btnLeftOuterJoin, 0, 2, 1, 2);
  grid->addWidget(new QLabel(u"Operator"_s, this), 1, 0);
  grid->addWidget(cboConditionOperator, 1, 1);
  grid->addWidget(btnConditionRHSColumn, 2, 0);
  grid->addWidget(cboConditionRHSColumn, 2, 1);
  grid->addWidget(btnRightOuterJoin, 2, 2, 1, 2);
  grid->addWidget(btnConditionRHSValue, 3, 0);
  grid->addWidget(edtConditionRHSValue, 3, 1);
  grid->addWidget(btnConditionRHSDistinctValues, 3, 2);
  grid->setColumnStretch(1, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(instruction);
  layout->addLayout(grid);
  layout->addStretch();
  layout->addLayout(buttons);

  // Each control that affects whether OK is allowed re-runs UpdateState when it changes. The two
  // outer-join boxes are in no button group, so they go through OuterJoinClicked to exclude each
  // other.
  const auto update = [this] { UpdateState(); };
  connect(cboConditionLHSColumn, &QComboBox::currentIndexChanged, this, update);
  connect(cboConditionOperator, &QComboBox::currentIndexChanged, this, update);
  connect(cboConditionRHSColumn, &QComboBox::currentIndexChanged, this, update);
  connect(btnConditionRHSColumn, &QRadioButton::toggled, this, update);
  connect(btnConditionRHSValue, &QRadioButton::toggled, this, update);
  connect(edtConditionRHSValue, &QLineEdit::textChanged, this, update);
  connect(btnLeftOuterJoin, &QCheckBox::toggled, this, [this] { OuterJoinClicked(btnLeftOuterJoin); });
  connect(btnRightOuterJoin, &QCheckBox::toggled, this, [this] { OuterJoinClicked(btnRightOuterJoin); });
  connect(btnOK, &QPushButton::clicked, this, &TfrmStatementBuildCondition::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnConditionRHSDistinctValues, &QPushButton::clicked, this,
          &TfrmStatementBuildCondition::btnDistinctValuesClick);
}

TfrmStatementBuildCondition::~TfrmStatementBuildCondition() = default;

// If no statement is set yet, Prepare returns without setting m_prepared, so the next show tries
// again. Later shows keep what the user chose.
void TfrmStatementBuildCondition::showEvent(QShowEvent *event)
{
  if (!m_prepared)
    Prepare();
  QDialog::showEvent(event);
}

// The list entries are the dialog's own parts, not the condition's, so a match is found by IsEqual
// and not by address. A null part or no match gives -1, which leaves the list with no entry
// current.
int TfrmStatementBuildCondition::IndexOfPart(const QComboBox *list, const TcObject *part) const
{
  for (int i = 0; part && i < list->count(); ++i)
    if (auto *entry = static_cast<TcStatementPart *>(list->itemData(i).value<void *>());
        entry && entry->IsEqual(part))
      return i;
  return -1;
}

// m_updating keeps OuterJoinClicked from unticking boxes while the values are loaded. UpdateState
// still runs on each signal during the fill, and the call at the end settles the final state.
void TfrmStatementBuildCondition::Prepare()
{
  if (!m_statement)
    return;
  m_prepared = true;
  m_updating = true;
  cboConditionOperator->clear();
  // The operator entries run from ecpEqual to ecpIsNotNull, and each entry stores its code as
  // data. SelectedOperator and findData go through that data, not through the row.
  for (quint8 op = ecpEqual; op <= ecpIsNotNull; ++op)
    cboConditionOperator->addItem(ConditionOperatorNames[op], int(op));

  cboConditionLHSColumn->clear();
  cboConditionRHSColumn->clear();
  // Both lists are emptied before m_columns, which their entries point into, is cleared.
  m_columns->Clear();
  // Both lists receive the same parts in the same order, so a given part has the same row in each.
  for (TcStatementPart *part : ObjectColumnParts(*m_statement, *m_columns, false)) {
    const QVariant data = QVariant::fromValue(static_cast<void *>(part));
    cboConditionRHSColumn->addItem(part->GetText(), data);
    cboConditionLHSColumn->addItem(part->GetText(), data);
  }

  // Reset: nothing chosen but the operator "=".
  cboConditionLHSColumn->setCurrentIndex(-1);
  cboConditionOperator->setCurrentIndex(0);
  // With neither Column nor Value ticked, UpdateState keeps the right-hand list and the value edit
  // disabled until the user picks one.
  ClearChoice(btnConditionRHSColumn, btnConditionRHSValue);
  cboConditionRHSColumn->setCurrentIndex(-1);
  edtConditionRHSValue->clear();
  btnLeftOuterJoin->setChecked(false);
  btnRightOuterJoin->setChecked(false);

  if (m_condition) {
    cboConditionLHSColumn->setCurrentIndex(IndexOfPart(cboConditionLHSColumn, m_condition->Left()));
    cboConditionOperator->setCurrentIndex(cboConditionOperator->findData(int(m_condition->Operator())));
    // For "is null" and "is not null" a stored value isn't loaded: Value stays unticked and the
    // edit stays empty. A stored right-hand column is still shown.
    const bool noValue = m_condition->Operator() == ecpIsNull || m_condition->Operator() == ecpIsNotNull;
    if (m_condition->RightKind() == OperandColumn) {
      btnConditionRHSColumn->setChecked(true);
      cboConditionRHSColumn->setCurrentIndex(IndexOfPart(cboConditionRHSColumn, m_condition->Right()));
    } else if (m_condition->RightKind() == OperandValue && !noValue) {
      btnConditionRHSValue->setChecked(true);
      edtConditionRHSValue->setText(m_condition->RightValue());
    }
    // m_updating is still set at this point, so a condition that carries both outer marks shows
    // both boxes ticked.
    btnRightOuterJoin->setChecked(m_condition->Flags() & ConditionRightOuter);
    btnLeftOuterJoin->setChecked(m_condition->Flags() & ConditionLeftOuter);
  }
  m_updating = false;
  UpdateState();
}

// Returns 0 when no operator entry is current; otherwise the code stored in the entry's data.
quint8 TfrmStatementBuildCondition::SelectedOperator() const
{
  return cboConditionOperator->currentIndex() < 0 ? 0 : quint8(cboConditionOperator->currentData().toInt());
}

TcStatementPart *TfrmStatementBuildCondition::LeftColumn() const
{
  return PartOf(cboConditionLHSColumn);
}

TcStatementPart *TfrmStatementBuildCondition::RightColumn() const
{
  return PartOf(cboConditionRHSColumn);
}

// Enabling runs in a chain: the right-hand list needs Column ticked, the right outer box follows
// that list, and "..." needs the value edit enabled plus a left column. Example: with "is null"
// the right side is disabled and OK needs only a left column. With "=" and Value ticked, OK needs
// a left column and non-empty text, and the operator's entry in ConditionOperatorOperands must
// allow a value.
void TfrmStatementBuildCondition::UpdateState()
{
  const quint8 op = SelectedOperator();
  const bool noValue = op == ecpIsNull || op == ecpIsNotNull;
  const bool left = LeftColumn() != nullptr;
  btnConditionRHSColumn->setEnabled(!noValue);
  cboConditionRHSColumn->setEnabled(!noValue && btnConditionRHSColumn->isChecked());
  btnRightOuterJoin->setEnabled(cboConditionRHSColumn->isEnabled());
  btnConditionRHSValue->setEnabled(btnConditionRHSColumn->isEnabled());
  edtConditionRHSValue->setEnabled(btnConditionRHSValue->isEnabled() && btnConditionRHSValue->isChecked());
  btnConditionRHSDistinctValues->setEnabled(edtConditionRHSValue->isEnabled() && left);
  btnLeftOuterJoin->setEnabled(left);
  // An operator code past the end of the table allows neither a column nor a value, so OK stays
  // off unless the operator takes no value.
  const quint8 operands = op < std::size(ConditionOperatorOperands) ? ConditionOperatorOperands[op] : 0;
  const bool byColumn = (operands & OperandColumn) && btnConditionRHSColumn->isChecked() && RightColumn();
  const bool byValue = (operands & OperandValue) && btnConditionRHSValue->isChecked() &&
                       !edtConditionRHSValue->text().isEmpty();
  btnOK->setEnabled(left && (noValue || (op != 0 && (byColumn || byValue))));
}

// Only ticking a box acts: it unticks the other box. Unticking does nothing, and during Prepare
// the call is ignored. The user can therefore mark at most one side as outer.
void TfrmStatementBuildCondition::OuterJoinClicked(QCheckBox *ticked)
{
  if (m_updating || !ticked->isChecked())
    return;
  m_updating = true;
  (ticked == btnLeftOuterJoin ? btnRightOuterJoin : btnLeftOuterJoin)->setChecked(false);
  m_updating = false;
}

// The isEnabled guard makes a direct call with an incomplete condition do nothing. A right-hand
// column is used only when Column is ticked; otherwise the value text is used, which is empty for
// the null operators.
void TfrmStatementBuildCondition::btnOKClick()
{
  if (!m_statement || !btnOK->isEnabled())
    return;
  TcStatementPart *left = LeftColumn();
  const quint8 op = SelectedOperator();
  TcStatementPart *right = btnConditionRHSColumn->isChecked() ? RightColumn() : nullptr;
  const QString value = edtConditionRHSValue->text();
  // An existing condition is changed in place. A new one is added to the statement and kept in
  // m_condition, so Condition() returns it after OK.
  if (m_condition) {
    if (right)
      m_condition->SetColumnCondition(left, op, right);
    else
      m_condition->SetValueCondition(left, op, value);
  } else {
    m_condition = right ? m_statement->AddColumnCondition(left, op, right)
                        : m_statement->AddValueCondition(left, op, value);
  }
  // Column indices are copied only from parts that have a schema object; otherwise the condition's
  // indices are left as they were.
  if (TcSchemaObject *object = left->SchemaObject())
    m_condition->SetLeftColumnIndex(object->GetIndex());
  if (right)
    if (TcSchemaObject *object = right->SchemaObject())
      m_condition->SetRightColumnIndex(object->GetIndex());
  // Only the two outer marks are replaced; any other flag the condition carries is kept.
  TeConditionFlags flags = m_condition->Flags() & ~ConditionOuterMarks;
  if (btnRightOuterJoin->isChecked())
    flags |= ConditionRightOuter;
  if (btnLeftOuterJoin->isChecked())
    flags |= ConditionLeftOuter;
  m_condition->SetFlags(flags);
  accept();
}

void TfrmStatementBuildCondition::btnDistinctValuesClick()
{
  TcStatementPart *left = LeftColumn();
  if (!left)
    return;
  TfrmStatementBuildDistinctValues dialog(this);
  dialog.SetColumn(left);
  dialog.SetFormSet(m_formSet);
  dialog.SetStatement(m_statement);
  dialog.SetValue(edtConditionRHSValue->text());
  // The current text goes in so that the list can preselect it. Cancelling the list changes
  // nothing here. Choosing NULL switches the operator to "is null", which through UpdateState
  // disables the value edit, so focus then goes to OK.
  if (dialog.exec() != QDialog::Accepted)
    return;
  // NULL is no value to compare with: it asks for "is null".
  if (dialog.ValueIsNull())
    cboConditionOperator->setCurrentIndex(cboConditionOperator->findData(int(ecpIsNull)));
  else
    edtConditionRHSValue->setText(dialog.Value());
  // The value is chosen: Enter now means OK, not the list again.
  if (edtConditionRHSValue->isEnabled())
    edtConditionRHSValue->setFocus(Qt::OtherFocusReason);
  else
    btnOK->setFocus(Qt::OtherFocusReason);
}
