#pragma once
// The connection-string dialog, our stand-in for the Data Link Properties
// dialog: the user picks an installed ODBC driver or a data source
// (unixODBC's lists), edits the attributes as a name/value table or as text,
// and tests the connection. The dialog holds the real values; both views
// show password values masked. Values are quoted by ODBC's rules when the
// string is built, so no value can end early or add an attribute.
//
// Test Connection, here and in the connection wizard, runs on a worker
// thread while the window stays painted but takes no input; it gives up after
// the connection timeout and never shows the connection string or password.
#include <QDialog>
#include <QList>
#include <QString>

#include "engine/running/TestConnection.h"
#include "platform/ado/AdoDataLink.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

class TfrmConnectionString final : public QDialog
{
public:
  enum TeColumn : int { colName, colValue };

  explicit TfrmConnectionString(QWidget *parent = nullptr);

  void SetConnectionString(const QString &text);
  // What the definition of the profile adds to Test Connection.
  void SetConnectionTest(const TsConnectionTest &steps) { m_testSteps = steps; }
  // The string built from the attributes.
  QString ConnectionString() const;
  const QList<AdoConnectionItem> &Items() const { return m_items; }

  // The installed drivers and data sources, as listed when the dialog opened.
  QStringList DriverNames() const;
  QStringList DataSourceNames() const;

  void btnTestConnectionClick();
  void btnOKClick();
  void btnAddClick();
  void btnRemoveClick();

  QRadioButton *DriverButton() const { return m_rbDriver; }
  QRadioButton *DataSourceButton() const { return m_rbDataSource; }
  QComboBox *DriverList() const { return m_cboDrivers; }
  QComboBox *DataSourceList() const { return m_cboDataSources; }
  QTableWidget *AttributeTable() const { return m_table; }
  QPlainTextEdit *TextEdit() const { return m_text; }
  QPushButton *TestButton() const { return m_btnTest; }
  QPushButton *OKButton() const { return m_btnOK; }
  // What the table shows in a value cell: the mask for a password.
  QString ShownValue(int row) const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildSource(class QVBoxLayout *layout);
  void BuildAttributes(QVBoxLayout *layout);
  void BuildButtons(QVBoxLayout *layout);
  void DriverChosen();
  void DataSourceChosen();
  void TableEdited();
  void TextEdited();
  // Brings the views other than the one the user edits in line with m_items.
  void ShowItems(bool table, bool text);
  void ShowSource();
  void SetState();
  // The first attribute that cannot be used, as a message; empty when all can.
  QString Problem() const;

  QList<AdoConnectionItem> m_items;
  TsConnectionTest m_testSteps;
  QList<AdoDriverInfo> m_drivers;
  QList<AdoDataSourceInfo> m_dataSources;
  bool m_updating = false;

  QRadioButton *m_rbDriver = nullptr;
  QRadioButton *m_rbDataSource = nullptr;
  QComboBox *m_cboDrivers = nullptr;
  QComboBox *m_cboDataSources = nullptr;
  QTableWidget *m_table = nullptr;
  QPlainTextEdit *m_text = nullptr;
  QPushButton *m_btnAdd = nullptr;
  QPushButton *m_btnRemove = nullptr;
  QPushButton *m_btnTest = nullptr;
  QPushButton *m_btnOK = nullptr;
  QPushButton *m_btnCancel = nullptr;
};

// Shows the dialog over parent on the string; the edited string when the
// user accepts, the given one unchanged otherwise.
QString PromptConnectionString(QWidget *parent, const QString &connectionString,
                               const TsConnectionTest &testSteps = {});

// Test Connection: opens the string on a connection of its own and says
// "Connection Succeeded." or why it failed. window stays painted and takes no
// input meanwhile. steps: what the profile's definition adds to the test.
void TestConnectionString(QWidget *window, const QString &connectionString,
                          const TsConnectionTest &steps = {});
// Seconds Test Connection waits for a server (ADO's 15 unless set).
int ConnectionTestTimeout();
void SetConnectionTestTimeout(int seconds);
