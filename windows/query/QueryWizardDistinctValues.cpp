/*
 * Lists one column's distinct values, read by a TcDistinctValues reader. The first show starts the
 * read, and the reader's completion callback fills the list. m_reading runs from the start of a
 * read until ReadingFinished, and through UpdateState it enables Stop and keeps OK off during that
 * time. Moving among entries updates m_value and m_valueIsNull. Every way of closing passes
 * through done, which discards a reader that is still running and clears the busy cursor.
 */
#include "windows/query/QueryWizardDistinctValues.h"

#include "engine/running/Connection.h"
#include "engine/running/DistinctValues.h"
#include "engine/statements/StatementBuild.h"
#include "ui/FormSet.h"
#include "ui/Prompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// EntryClicked and the preselection in ReadingFinished check this role, not the entry's text, to
// tell the NULL entry from a value.
constexpr int NullRole = Qt::UserRole + 1;
}

TfrmStatementBuildDistinctValues::TfrmStatementBuildDistinctValues(QWidget *parent)
    : QDialog(parent), m_reader(std::make_unique<TcDistinctValues>())
{
  setObjectName(u"frmStatementBuildDistinctValues"_s);
  setWindowTitle(u"Query Wizard: Distinct Values"_s);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  lstDistinctValues = new QListWidget(this);
  lblStatus = new QLabel(this);
  lblStatus->setTextFormat(Qt::PlainText);
  lblStatus->setWordWrap(true);
  btnOK = new QPushButton(u"&OK"_s, this);
  btnOK->setDefault(true);
  btnOK->setEnabled(false);
  btnStop = new QPushButton(u"&Stop"_s, this);
  btnStop->setEnabled(false);
  btnCancel = new QPushButton(u"&Cancel"_s, this);
  btnHelp = new QPushButton(u"&Help"_s, this);
  btnHelp->setEnabled(false);

  auto *buttons = new QHBoxLayout;
  buttons->addWidget(btnOK);
  buttons->addWidget(btnStop);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(lstDistinctValues, 1);
  layout->addWidget(lblStatus);
  layout->addLayout(buttons);
  resize(300, 260);

  connect(lstDistinctValues, &QListWidget::itemClicked, this,
          &TfrmStatementBuildDistinctValues::EntryClicked);
  connect(lstDistinctValues, &QListWidget::currentRowChanged, this,
          &TfrmStatementBuildDistinctValues::EntryClicked);
  // The list makes its first entry current, unselected, when it has the
  // focus as the values arrive; choosing that entry then selects it without
  // changing the current row.
  connect(lstDistinctValues, &QListWidget::itemSelectionChanged, this,
          &TfrmStatementBuildDistinctValues::EntryClicked);
  connect(lstDistinctValues, &QListWidget::itemDoubleClicked, this, [this] {
    if (btnOK->isEnabled())
      accept();
  });
  connect(btnOK, &QPushButton::clicked, this, [this] {
    if (btnOK->isEnabled())
      accept();
  });
  connect(btnStop, &QPushButton::clicked, this, &TfrmStatementBuildDistinctValues::Stop);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmStatementBuildDistinctValues::~TfrmStatementBuildDistinctValues() = default;

// m_started is set only once StartReading has a column and a workspace; a show without them tries
// again next time.
void TfrmStatementBuildDistinctValues::showEvent(QShowEvent *event)
{
  QDialog::showEvent(event);
  if (!m_started)
    StartReading();
}

// Every failure leaves its reason in the status label and returns false with m_reading unset, so
// Stop and OK stay disabled. The busy cursor is held from a successful start until ReadingFinished
// or done.
bool TfrmStatementBuildDistinctValues::StartReading()
{
  if (!m_column || !m_formSet || m_reader->Running())
    return false;
  m_started = true;
  lstDistinctValues->clear();
  // m_statement is optional; empty SQL means either no statement was built or generation failed.
  // The generation error is shown when there is one, otherwise a fixed message.
  const std::unique_ptr<TcStatement> statement = DistinctValuesStatement(m_statement, *m_column);
  m_sql = statement ? statement->GetSQL() : QString();
  if (m_sql.isEmpty()) {
    lblStatus->setText(statement && !statement->GenerationError().isEmpty()
                           ? statement->GenerationError()
                           : u"The column names no table to read its values from."_s);
    UpdateState();
    return false;
  }
  m_cursor = std::make_unique<TcBusyCursor>(TcBusyCursor::Kind::AppStart);
  if (!m_reader->Start(m_formSet->Connection(), m_sql, [this] { ReadingFinished(); })) {
    m_cursor.reset();
    lblStatus->setText(m_reader->ErrorText());
    UpdateState();
    return false;
  }
  m_reading = true;
  lblStatus->setText(u"Reading the distinct values..."_s);
  UpdateState();
  return true;
}

bool TfrmStatementBuildDistinctValues::Reading() const
{
  return m_reading;
}

void TfrmStatementBuildDistinctValues::Stop()
{
  m_reader->Stop();
}

// Whatever the reader holds is listed, even after Stop, with the NULL entry in italics and marked
// by NullRole. The status checks run in order: stopped, error, truncated, count. Three values give
// "3 values."; one gives "1 value.".
void TfrmStatementBuildDistinctValues::ReadingFinished()
{
  m_reading = false;
  m_cursor.reset();
  const QStringList &values = m_reader->Values();
  for (int i = 0; i < values.size(); ++i) {
    auto *entry = new QListWidgetItem(values.at(i), lstDistinctValues);
    if (i == m_reader->NullIndex()) {
      entry->setData(NullRole, true);
      QFont font = entry->font();
      font.setItalic(true);
      entry->setFont(font);
    }
  }
  if (m_reader->Stopped())
    lblStatus->setText(u"Stopped."_s);
  else if (!m_reader->ErrorText().isEmpty())
    lblStatus->setText(m_reader->ErrorText());
  else if (m_reader->Truncated())
    lblStatus->setText(u"The first %1 values."_s.arg(TcDistinctValues::Limit));
  else
    lblStatus->setText(u"%1 value%2."_s.arg(values.size()).arg(values.size() == 1 ? "" : "s"));
  // The NULL entry is never preselected. setCurrentRow fires currentRowChanged, so EntryClicked
  // takes the listed text, in its own case, as the new value.
  if (!m_value.isEmpty())
    for (int i = 0; i < lstDistinctValues->count(); ++i)
      if (!lstDistinctValues->item(i)->data(NullRole).toBool() &&
          lstDistinctValues->item(i)->text().compare(m_value, Qt::CaseInsensitive) == 0) {
        lstDistinctValues->setCurrentRow(i);
        break;
      }
  UpdateState();
}

// Connected to clicks, row changes and selection changes. With no current entry, the previous
// value and NULL flag are kept.
void TfrmStatementBuildDistinctValues::EntryClicked()
{
  if (const QListWidgetItem *entry = lstDistinctValues->currentItem()) {
    m_valueIsNull = entry->data(NullRole).toBool();
    m_value = m_valueIsNull ? QString() : entry->text();
  }
  UpdateState();
}

// OK needs no read in progress and a current entry that is also selected.
void TfrmStatementBuildDistinctValues::UpdateState()
{
  const bool reading = m_reading;
  btnStop->setEnabled(reading);
  btnOK->setEnabled(!reading && lstDistinctValues->currentItem() &&
                    lstDistinctValues->currentItem()->isSelected());
}

// OK, Cancel, Escape and the close button all end here. The reading flag and the cursor are
// cleared as well, so the state is the same as after a finished read.
void TfrmStatementBuildDistinctValues::done(int result)
{
  // A read still going ends with the dialog.
  if (m_reader->Running())
    m_reader.reset(new TcDistinctValues);
  m_reading = false;
  m_cursor.reset();
  QDialog::done(result);
}
