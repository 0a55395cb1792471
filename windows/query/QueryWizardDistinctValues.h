#pragma once
// "Query Wizard: Distinct Values": lists the distinct values of one column,
// read from the database when the dialog shows, so that one can be taken as
// a condition's value. The values are read off the UI thread and at most
// TcDistinctValues::Limit of them: the window stays alive over a huge table,
// and "&Stop" (or Cancel) ends a long read.
//
// The column, the statement and the workspace are the opener's and must
// outlive the dialog.
#include <QDialog>

#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class TcBusyCursor;
class TcDistinctValues;
class TcFormSet;
class TcStatement;
class TcStatementPart;

class TfrmStatementBuildDistinctValues final : public QDialog
{
  Q_OBJECT

public:
  explicit TfrmStatementBuildDistinctValues(QWidget *parent = nullptr);
  ~TfrmStatementBuildDistinctValues() override;

  void SetColumn(TcStatementPart *column) { m_column = column; }
  void SetFormSet(TcFormSet *workspace) { m_formSet = workspace; }
  // Where the column's table is found (by the column's prefix); optional.
  void SetStatement(const TcStatement *statement) { m_statement = statement; }
  // In: the current value, preselected when listed (ignoring case). Out: the
  // value chosen.
  void SetValue(const QString &value) { m_value = value; }
  const QString &Value() const { return m_value; }
  // The entry chosen stands for NULL.
  bool ValueIsNull() const { return m_valueIsNull; }

  // Starts reading the values (what showing does); false when nothing could
  // be read.
  bool StartReading();
  bool Reading() const;
  void Stop();
  void UpdateState();

  QListWidget *List() const { return lstDistinctValues; }
  QLabel *Status() const { return lblStatus; }
  QPushButton *OkButton() const { return btnOK; }
  QPushButton *StopButton() const { return btnStop; }
  QPushButton *CancelButton() const { return btnCancel; }
  QPushButton *HelpButton() const { return btnHelp; }
  // The statement the values are read with; empty before reading.
  const QString &SQL() const { return m_sql; }

protected:
  void showEvent(QShowEvent *event) override;
  void done(int result) override;

private:
  void ReadingFinished();
  void EntryClicked();

  TcStatementPart *m_column = nullptr;
  TcFormSet *m_formSet = nullptr;
  const TcStatement *m_statement = nullptr;
  QString m_value;
  bool m_valueIsNull = false;
  bool m_started = false;
  // From the start of a read until its values are in the list: the reader's
  // worker may be done a moment before its completion reaches this thread.
  bool m_reading = false;
  QString m_sql;
  std::unique_ptr<TcDistinctValues> m_reader;
  std::unique_ptr<TcBusyCursor> m_cursor;

  QListWidget *lstDistinctValues = nullptr;
  QLabel *lblStatus = nullptr;
  QPushButton *btnOK = nullptr;
  QPushButton *btnStop = nullptr;
  QPushButton *btnCancel = nullptr;
  QPushButton *btnHelp = nullptr;
};
